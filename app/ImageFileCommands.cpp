#include "app/frmMain.h"

namespace qel {

// Placeholder until this command lands.
void frmMain::cmdLoadImage_Click() {}
void frmMain::cmdSaveImage_Click() {}

} // namespace qel
