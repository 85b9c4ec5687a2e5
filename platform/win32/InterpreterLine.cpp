#include "platform/win32/InterpreterLine.h"

namespace tapdeck::win32 {

namespace {

// Expanded (%NAME%) or ending a quoted stretch or the line itself, whether
// quoted or not.
bool isUnquotable(TextView text) {
    for (const char16_t c : text) {
        if (c < 0x20 || c == 0x7F || c == u'%' || c == u'"')
            return true;
    }
    return false;
}

// Splits words or starts another command, redirection or escape unless
// quoted. "!" only matters with delayed expansion, which /v:off turns off.
bool needsQuotes(TextView word) {
    return word.empty() || word.find_first_of(u" \t&|<>^(),;=!") != TextView::npos;
}

// Quoted for both readers: the interpreter sees one quoted stretch, and the
// tool's C run time reads backslashes literally except those before the
// closing quote, which are doubled.
Text quoteWord(TextView word) {
    if (!needsQuotes(word))
        return Text(word);
    std::size_t trailing = 0;
    while (trailing < word.size() && word[word.size() - 1 - trailing] == u'\\')
        ++trailing;
    Text quoted = u"\"";
    quoted += word;
    quoted.append(trailing, u'\\');
    quoted += u'"';
    return quoted;
}

} // namespace

std::optional<Text> interpreterLine(const std::vector<Text>& words, TextView outputFile) {
    if (words.empty() || outputFile.empty() || isUnquotable(outputFile))
        return std::nullopt;
    // /d: no AutoRun commands from the registry; /s: the outer quotes are
    // taken off and the rest is the command as it stands.
    Text line = u"cmd.exe /d /v:off /s /c \"";
    for (const Text& word : words) {
        if (isUnquotable(word))
            return std::nullopt;
        line += quoteWord(word);
        line += u' ';
    }
    // The interpreter takes a quoted file name literally: no escapes.
    line += u"> \"";
    line += outputFile;
    line += u"\"\"";
    return line;
}

} // namespace tapdeck::win32
