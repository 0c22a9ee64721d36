#include "app/frmMain.h"

namespace qel {

// Placeholder until this command lands.
void frmMain::cmdExecute_Click() {}
void frmMain::cmdClear_Click() {}

} // namespace qel
