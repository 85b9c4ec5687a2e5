#include "platform/LocaleText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

QString fromLocaleEncoding(QByteArrayView bytes) {
    QStringDecoder decode(QStringDecoder::System, QStringDecoder::Flag::ConvertInitialBom);
    return decode(bytes);
}

QByteArray toLocaleEncoding(const QString& text) {
    QStringEncoder encode(QStringEncoder::System);
    return encode(text);
}

} // namespace platform
