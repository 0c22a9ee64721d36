#include "app/frmMain.h"

namespace qel {

// Placeholder until this command lands.
void frmMain::cmdApplyBinLevel_Click() {}

} // namespace qel
