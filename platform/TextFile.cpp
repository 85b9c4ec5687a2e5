#include "platform/TextFile.h"

#include "platform/LocaleText.h"

#include <cerrno>
#include <cstdlib>
#include <sys/types.h>

namespace platform {

TextFileReader TextFileReader::open(const QString& path, FileErrorCause& cause) {
    errno = 0;
    std::FILE* stream = std::fopen(toLocaleEncoding(path).constData(), "rb");
    if (stream) {
        cause = FileErrorCause::None;
    } else if (errno == ENOENT || errno == ENOTDIR) {
        cause = FileErrorCause::NotFound;
    } else if (errno == EACCES || errno == EPERM) {
        cause = FileErrorCause::AccessDenied;
    } else {
        cause = FileErrorCause::Other;
    }
    return TextFileReader(stream);
}

TextFileReader::TextFileReader(std::FILE* stream) : m_stream(stream) {}

bool TextFileReader::ReadString(QByteArray& line, FileErrorCause& cause) {
    cause = FileErrorCause::None;
    if (!m_stream)
        return false;
    char* raw = m_buffer.release();
    const ssize_t length = ::getline(&raw, &m_capacity, m_stream.get());
    m_buffer.reset(raw);
    if (length < 0) {
        if (std::ferror(m_stream.get()))
            cause = FileErrorCause::ReadError;
        return false;
    }
    qsizetype end = length;
    if (end > 0 && raw[end - 1] == '\n') {
        --end;
        if (end > 0 && raw[end - 1] == '\r')
            --end;
    }
    line = QByteArray(raw, end);
    return true;
}

QString fileErrorText(FileErrorCause cause, const QString& fileName) {
    switch (cause) {
    case FileErrorCause::NotFound:
        return QStringLiteral("%1을(를) 찾을 수 없습니다.").arg(fileName);
    case FileErrorCause::AccessDenied:
        return QStringLiteral("%1 액세스가 거부되었습니다.").arg(fileName);
    case FileErrorCause::ReadError:
        return QStringLiteral("%1을(를) 읽는 중 오류가 발생했습니다.").arg(fileName);
    case FileErrorCause::Other:
    case FileErrorCause::None:
        break;
    }
    return QStringLiteral("%1을(를) 열 수 없습니다.").arg(fileName);
}

QByteArrayView AfxExtractSubString(QByteArrayView line, int index, char separator) {
    qsizetype start = 0;
    for (int field = 0; field < index; ++field) {
        const qsizetype next = line.indexOf(separator, start);
        if (next < 0)
            return {};
        start = next + 1;
    }
    const qsizetype end = line.indexOf(separator, start);
    return line.sliced(start, (end < 0 ? line.size() : end) - start);
}

} // namespace platform
