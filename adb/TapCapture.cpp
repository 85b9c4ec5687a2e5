// "클릭" and "캡쳐".

#include "app/TapdeckDlg.h"
#include "platform/MessageBox.h"
#include "platform/Wtoi.h"

namespace {
const QString kNothingSelected = QStringLiteral("선택된 항목이 없습니다.");
}

void CTapdeckDlg::OnTap() {
    // Both actions refuse to run without a chosen serial, so no command is composed with an empty
    // "-s".
    if (m_strSerial.isEmpty()) {
        platform::AfxMessageBox(kNothingSelected);
        return;
    }
    // Fields holding 100 and 200 give " 100 200"; since the tap tail already ends with a blank,
    // the line ends "shell input tap  100 200".
    const std::int32_t x = platform::wtoi(m_editX.GetWindowText());
    const std::int32_t y = platform::wtoi(m_editY.GetWindowText());
    composeCommand(CMD_TAP, QStringLiteral(" %1 %2").arg(x).arg(y));
    RunAdbCommand();
}

void CTapdeckDlg::OnCapture() {
    if (m_strSerial.isEmpty()) {
        platform::AfxMessageBox(kNothingSelected);
        return;
    }
    // Each step runs whether the one before worked or not.
    for (const CommandIndex step : {CMD_SCREENCAP, CMD_PULL, CMD_REMOVE}) {
        // Screencap on the device, pull into screen.bmp in the current directory, then remove the
        // device copy, all with the chosen serial.
        composeCommand(step);
        RunAdbCommand();
    }
}
