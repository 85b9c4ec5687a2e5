#include "platform/CommandLine.h"

namespace platform {

namespace {
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}
} // namespace

QString quoteArgument(const QString& text) {
    // An empty argument needs its quotes to survive as an argument at all.
    const bool needsQuotes =
        text.isEmpty() || text.contains(u' ') || text.contains(u'\t') || text.contains(u'"');
    if (!needsQuotes)
        return text;
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them.
        if (c == u'"')
            quoted += QString(backslashes * 2 + 1, u'\\');
        else
            quoted += QString(backslashes, u'\\');
        quoted += c;
        backslashes = 0;
    }
    // The closing quote must not be escaped by trailing backslashes.
    quoted += QString(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

QStringList splitCommandLine(const QString& line) {
    QStringList arguments;
    qsizetype i = 0;
    const qsizetype n = line.size();

    // The program name takes no escapes: quoted up to the next quote, or up
    // to the first blank.
    while (i < n && isBlank(line[i]))
        ++i;
    if (i >= n)
        return arguments;
    QString program;
    if (line[i] == u'"') {
        ++i;
        while (i < n && line[i] != u'"')
            program += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && !isBlank(line[i]))
            program += line[i++];
    }
    arguments << program;

    while (true) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        QString argument;
        bool inQuotes = false;
        while (i < n && (inQuotes || !isBlank(line[i]))) {
            qsizetype backslashes = 0;
            while (i < n && line[i] == u'\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && line[i] == u'"') {
                argument += QString(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    argument += u'"';
                } else if (inQuotes && i + 1 < n && line[i + 1] == u'"') {
                    argument += u'"'; // "" inside quotes is one literal quote
                    ++i;
                } else {
                    inQuotes = !inQuotes;
                }
                ++i;
            } else {
                argument += QString(backslashes, u'\\');
                if (i < n && (inQuotes || !isBlank(line[i])))
                    argument += line[i++];
            }
        }
        arguments << argument;
    }
    return arguments;
}

} // namespace platform
