#include "app/frmMain.h"

namespace qel {

// Placeholder until this command lands.
void frmMain::cmdGrab_Click() {}
void frmMain::startCamera() {}
void frmMain::closeCamera() {}

} // namespace qel
