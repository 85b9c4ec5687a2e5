#include "platform/LocaleText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

QString fromLocaleEncoding(QByteArrayView bytes) {
    // Stateless: an incomplete sequence at the end becomes U+FFFD instead of
    // being held back for input that never comes (and so silently dropped).
    QStringDecoder decode(QStringDecoder::System, QStringDecoder::Flag::ConvertInitialBom |
                                                      QStringDecoder::Flag::Stateless);
    return decode(bytes);
}

QByteArray toLocaleEncoding(const QString& text) {
    QStringEncoder encode(QStringEncoder::System);
    return encode(text);
}

} // namespace platform
