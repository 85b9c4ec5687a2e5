/*
 * Picks the serial out of one tab-separated adb listing line: field 1 must equal "device", and
 * field 0 is decoded from the locale encoding.
 */
#include "adb/DeviceListing.h"

#include "platform/LocaleText.h"
#include "platform/TextFile.h"

std::optional<QString> readyDeviceSerial(QByteArrayView line) {
    const QByteArrayView state = platform::AfxExtractSubString(line, 1, '\t');
    if (state != QByteArrayView("device"))
        return std::nullopt;
    return platform::fromLocaleEncoding(platform::AfxExtractSubString(line, 0, '\t'));
}
