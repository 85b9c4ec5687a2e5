// "복사": the selected serial onto the clipboard as narrow text.

#include "app/TapdeckDlg.h"
#include "platform/LocaleText.h"
#include "platform/MessageBox.h"

#include <algorithm>

void CTapdeckDlg::OnCopySerial() {
    if (m_strSerial.isEmpty()) {
        platform::AfxMessageBox(QStringLiteral("선택된 항목이 없습니다."));
        return;
    }
    CopyToClipboard(m_strSerial);
}

void CTapdeckDlg::CopyToClipboard(QString text) {
    platform::Clipboard& clipboard = *m_options.clipboard;
    if (!clipboard.Open()) {
        platform::AfxMessageBox(QStringLiteral("클립보드를 열 수 없습니다."));
        return;
    }
    clipboard.Empty();
    // Two bytes per UTF-16 unit and a terminator, or more when the locale's
    // encoding needs it (UTF-8 takes three bytes for a Korean character), so
    // the text is never cut short.
    const QByteArray encoded = platform::toLocaleEncoding(text);
    const qsizetype blockSize = std::max<qsizetype>(2 * text.size() + 2, encoded.size() + 1);
    QByteArray block(blockSize, '\0');
    std::copy(encoded.begin(), encoded.end(), block.begin());
    if (!clipboard.SetText(block))
        platform::AfxMessageBox(QStringLiteral("클립보드 데이터를 설정할 수 없습니다."));
    clipboard.Close();
}
