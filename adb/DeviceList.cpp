// "목록 갱신" and the choice of a device.

#include "adb/DeviceListing.h"
#include "app/TapdeckDlg.h"
#include "platform/MessageBox.h"
#include "platform/TextFile.h"

namespace {
const QString kListingFile = QStringLiteral("result.txt");
}

// Empties the list and the chosen serial first, so a failed listing leaves nothing selected; the
// listing runs without a serial and writes result.txt, which is then read line by line.
void CTapdeckDlg::OnRefreshList() {
    m_listDevices.ResetContent();
    m_strSerial.clear();
    composeCommand(CMD_DEVICES);
    RunShellCommand();

    // The cause starts as None and is filled in by the open and then by each read.
    platform::FileErrorCause cause = platform::FileErrorCause::None;
    platform::TextFileReader file = platform::TextFileReader::open(kListingFile, cause);
    if (!file.isOpen()) {
        platform::AfxMessageBox(platform::fileErrorText(cause, kListingFile));
        return;
    }
    QByteArray line;
    // Only lines whose second tab-separated field is exactly "device" add their serial; every
    // other line is skipped.
    while (file.ReadString(line, cause)) {
        if (const auto serial = readyDeviceSerial(line))
            m_listDevices.AddString(*serial);
    }
    // Only a ReadError cause is reported, with a stop icon; any other end of the loop is silent.
    if (cause == platform::FileErrorCause::ReadError)
        platform::AfxMessageBox(platform::fileErrorText(cause, kListingFile),
                                platform::MessageIcon::Stop);
}

void CTapdeckDlg::OnSelchangeDevices() {
    // A notice without a chosen entry leaves no serial behind.
    const int index = m_listDevices.GetCurSel();
    m_strSerial = index < 0 ? QString() : m_listDevices.GetText(index);
}
