#include "app/frmMain.h"

namespace qel {

// Placeholder until this command lands.
void frmMain::cmdExeRegion_Click() {}

} // namespace qel
