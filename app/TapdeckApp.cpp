#include "app/TapdeckApp.h"

#include "app/TapdeckDlg.h"
#include "online/WebBrowser2.h"

CTapdeckApp theApp;

// No name is passed on: the title is the executable's own name. Restart
// registration with the session manager has no counterpart worth having.
CTapdeckApp::CTapdeckApp() = default;

bool CTapdeckApp::InitInstance() {
    // Common controls, the base initialisation, the visual and shell
    // managers: Qt's widgets and style need no set-up of ours.
    // The control container: dialogs may now create web panes by class id.
    CWebBrowser2::registerControlClass();
    SetRegistryKey(QStringLiteral("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램"));

    CTapdeckDlg dlg;
    setMainWindow(&dlg);
    dlg.DoModal();
    setMainWindow(nullptr);
    // Control-bar clean-up: nothing of the kind is held here.
    return false;
}
