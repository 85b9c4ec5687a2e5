/*
 * Sets up the main dialog: its options, the mapping of each button and list notice to a handler,
 * the binding of controls to their dialog items, and the start-up steps. OnInitDialog adds the
 * About item to the window menu, sets the icon and white background, fills the command table,
 * checks the version and loads the banners; InitCommands must run there before any handler
 * composes a command, because composeCommand indexes the table with at(). The window menu opens
 * the About box, and painting draws the centred icon when minimised.
 */
#include "app/TapdeckDlg.h"

#include "app/AboutDlg.h"
#include "app/IconPosition.h"
#include "platform/Http.h"
#include "platform/MessageBox.h"
#include "res/Resource.h"
#include "res/Resources.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

CTapdeckDlg::CTapdeckDlg(QWidget* parent, TapdeckDlgOptions options)
    : platform::Dialog(res::mainDialogTemplate(), parent), m_hIcon(res::mainIcon()),
      m_options(std::move(options)) {
    // An empty clipboard option falls back to the system clipboard, which CopyToClipboard
    // dereferences.
    if (!m_options.clipboard)
        m_options.clipboard = platform::systemClipboard();

    using platform::Notification;
    // The OK button refreshes the device list, while the cancel button goes to OnExit.
    mapCommand(Notification::Clicked, platform::IDOK, [this] { OnRefreshList(); });
    mapCommand(Notification::SelectionChange, IDC_DEVICE_LIST, [this] { OnSelchangeDevices(); });
    mapCommand(Notification::Clicked, IDC_COPY, [this] { OnCopySerial(); });
    mapCommand(Notification::Clicked, IDC_TAP, [this] { OnTap(); });
    mapCommand(Notification::Clicked, IDC_CAPTURE, [this] { OnCapture(); });
    mapCommand(Notification::Clicked, platform::IDCANCEL, [this] { OnExit(); });
}

CTapdeckDlg::~CTapdeckDlg() = default;

// Binds each member control to its dialog item by id; the handlers read these controls, so this
// must come before they are used.
void CTapdeckDlg::DoDataExchange() {
    m_listDevices.Attach(GetDlgItem(IDC_DEVICE_LIST));
    m_editX.Attach(GetDlgItem(IDC_TAP_X));
    m_editY.Attach(GetDlgItem(IDC_TAP_Y));
    m_banner1.Attach(GetDlgItem(IDC_BANNER1));
    m_banner2.Attach(GetDlgItem(IDC_BANNER2));
    m_staticVersion.Attach(GetDlgItem(IDC_VERSION));
}

bool CTapdeckDlg::OnInitDialog() {
    platform::Dialog::OnInitDialog();

    if (platform::SystemMenu* systemMenu = GetSystemMenu(false)) {
        const QString aboutText = res::loadString(IDS_ABOUTBOX);
        // The About item and its separator are added only when the string resource loads
        // non-empty.
        if (!aboutText.isEmpty()) {
            systemMenu->AppendSeparator();
            systemMenu->AppendItem(IDM_ABOUTBOX, aboutText);
        }
    }

    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    SetBackgroundColor(QColor(255, 255, 255), true);

    InitCommands();

    // A result of 0 from CheckVersion counts as outdated, and the notice names the maker page from
    // the web host addresses.
    if (CheckVersion() == 0) {
        platform::AfxMessageBox(QStringLiteral("최신버전이 아닙니다.\n") +
                                m_options.webHost.makerPageUrl + QStringLiteral("를 확인하세요."));
    }

    navigateBanners();
    return true;
}

void CTapdeckDlg::OnSysCommand(unsigned nID, long lParam) {
    // The low four bits of nID are ignored in the comparison; every other system command goes to
    // the base dialog.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout(this);
        dlgAbout.DoModal();
    } else {
        platform::Dialog::OnSysCommand(nID, lParam);
    }
}

void CTapdeckDlg::OnPaint() {
    if (IsIconic()) {
        QPainter painter(this);
        const int iconExtent = QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
        const QSize iconSize(iconExtent, iconExtent);
        // With a 100 by 60 client area and 32-pixel icons the icon is drawn at (34, 14): (100 - 32
        // + 1) / 2 and (60 - 32 + 1) / 2.
        const QPoint at = iconPosition(rect().size(), iconSize);
        painter.drawPixmap(at, m_hIcon.pixmap(iconSize));
    } else {
        paintFace();
    }
}

QIcon CTapdeckDlg::OnQueryDragIcon() const {
    return m_hIcon;
}

// Exit and the cancel button both end the dialog through the base cancel handling.
void CTapdeckDlg::OnExit() {
    OnCancel();
}
