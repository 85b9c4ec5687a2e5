#include "app/TapdeckApp.h"

#include "app/TapdeckDlg.h"
#include "online/WebBrowser2.h"

CTapdeckApp theApp;

// No name is passed on: the title is the executable's own name. Restart
// registration with a session manager is left out: an X session restarts
// programs by its own rules, and this one keeps no state worth restoring.
CTapdeckApp::CTapdeckApp() = default;

bool CTapdeckApp::InitInstance() {
    // Common controls and the base initialisation: QApplication, built by the
    // entry code, has done both.
    // The control container: dialogs may now create web panes by class id.
    CWebBrowser2::registerControlClass();
    // Shell and visual managers: nothing to do; Qt's style follows the
    // desktop's theme by itself.
    // The settings key: the organisation name. Nothing is stored under it.
    SetRegistryKey(QStringLiteral("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램"));

    CTapdeckDlg dlg;
    setMainWindow(&dlg);
    dlg.DoModal();
    setMainWindow(nullptr);
    // Control-bar clean-up: no such globals exist here.
    // False: no message loop follows; the process ends with the dialog.
    return false;
}
