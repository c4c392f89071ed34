#include "app/MainWindow.h"

namespace kestran {

// The start-up and exit steps that call into the other subsystems. The order of the steps is
// kept in CZOL_ZUroroDlg::Initialise and CZOL_ZUroroDlg::ExitDriver.
void CZOL_ZUroroDlg::ClearDeviceEventState() {}
void CZOL_ZUroroDlg::StartDeviceThreads() {}
void CZOL_ZUroroDlg::LoadLayouts() {}
void CZOL_ZUroroDlg::CreateMacroControls() {}
void CZOL_ZUroroDlg::LoadWarningLayout() {}
void CZOL_ZUroroDlg::BuildWindowShape() {}
void CZOL_ZUroroDlg::LoadMacroFiles() {}
void CZOL_ZUroroDlg::ResetEditorState() {}
void CZOL_ZUroroDlg::BuildMenus() {}
bool CZOL_ZUroroDlg::FindDevice() {
  return false;
}
void CZOL_ZUroroDlg::UploadSettings() {}
void CZOL_ZUroroDlg::AddTrayIcon() {}
void CZOL_ZUroroDlg::RemoveTrayIcon() {}
void CZOL_ZUroroDlg::SendDriverExit() {}
void CZOL_ZUroroDlg::ResetSystemPointerSpeed() {}

}  // namespace kestran
