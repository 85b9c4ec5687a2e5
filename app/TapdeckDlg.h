#pragma once
// The main dialog: the program's only main window. It holds all state and
// receives every user action.

#include "adb/CommandTable.h"
#include "online/WebBrowser2.h"
#include "online/WebHost.h"
#include "platform/Clipboard.h"
#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Http.h"

#include <QIcon>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// What a dialog is built against; tests build their own.
struct TapdeckDlgOptions {
    WebHostAddresses webHost = WebHostAddresses::fromBuild();
    // Longer than any normal adb command takes; see adb/CommandTable.h.
    std::chrono::milliseconds commandTimeLimit = kAdbCommandTimeLimit;
    // Where "복사" puts the serial; the system clipboard when empty.
    std::shared_ptr<platform::Clipboard> clipboard;
};

class CTapdeckDlg : public platform::Dialog {
    Q_OBJECT
public:
    explicit CTapdeckDlg(QWidget* parent = nullptr, TapdeckDlgOptions options = {});
    ~CTapdeckDlg() override;

    // System commands from the window menu (the About item among them).
    void OnSysCommand(unsigned nID, long lParam) override;

    // Message-map handlers.
    void OnRefreshList();
    void OnSelchangeDevices();
    void OnCopySerial();
    void OnTap();
    void OnCapture();
    void OnExit();

    void InitCommands();
    void RunShellCommand();
    void RunAdbCommand();
    void CopyToClipboard(QString text);
    int CheckVersion();

    // Read-only views for tests and tools.
    [[nodiscard]] const QString& command() const { return m_strCommand; }
    [[nodiscard]] const QString& serial() const { return m_strSerial; }
    [[nodiscard]] const std::vector<QString>& commands() const { return m_commands; }
    [[nodiscard]] const QString& version() const { return m_strVersion; }

protected:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnPaint() override;
    QIcon OnQueryDragIcon() const;

private:
    void composeCommand(CommandIndex index, const QString& argumentText = {});
    void navigateBanners();

    QIcon m_hIcon;
    QString m_strVersionUrl;
    QString m_strServer;
    QString m_strObject;
    std::uint32_t m_dwServiceType = 0;
    std::uint16_t m_nPort = 0;
    std::unique_ptr<platform::HttpRequest> m_pHttpFile;
    QString m_strAdb;
    QString m_strCommand;
    QString m_strSerial;
    std::vector<QString> m_commands;
    platform::ListBox m_listDevices;
    platform::Edit m_editX;
    platform::Edit m_editY;
    CWebBrowser2 m_banner1;
    QString m_strVersion;
    CWebBrowser2 m_banner2;
    platform::Static m_staticVersion;

    TapdeckDlgOptions m_options;
};
