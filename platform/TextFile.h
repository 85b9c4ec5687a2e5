#pragma once
// Reading a text file line by line: LF ends a line, a CR just before it is
// dropped, a last line without LF still counts, and a line may be any length.

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <memory>

namespace platform {

enum class FileErrorCause {
    None,
    NotFound,
    AccessDenied,
    Other,     // opening failed for another reason
    ReadError, // the file opened but reading it failed
};

class TextFileReader {
public:
    // Opens path for reading; on failure cause says why and the reader is
    // not open.
    static TextFileReader open(const QString& path, FileErrorCause& cause);
    // Reads from an already open stream, which the reader then owns.
    explicit TextFileReader(std::FILE* stream);

    [[nodiscard]] bool isOpen() const { return m_stream != nullptr; }

    // The next line without its line end. False at the end of the file, or
    // on a read error (then cause is ReadError).
    bool ReadString(QByteArray& line, FileErrorCause& cause);

private:
    struct CloseFile {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    struct FreeBuffer {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<std::FILE, CloseFile> m_stream;
    std::unique_ptr<char, FreeBuffer> m_buffer;
    size_t m_capacity = 0;
};

// The text of the standard file-error box for a cause, naming fileName.
[[nodiscard]] QString fileErrorText(FileErrorCause cause, const QString& fileName);

// Field index of line, fields separated by separator; empty when the line
// has fewer fields.
[[nodiscard]] QByteArrayView AfxExtractSubString(QByteArrayView line, int index, char separator);

} // namespace platform
