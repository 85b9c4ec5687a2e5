#include "CommandLineSplit.h"

namespace tapdeck::test {

namespace {

bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

} // namespace

std::vector<Text> splitCommandLine(TextView line) {
    std::vector<Text> arguments;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && isBlank(line[i]))
        ++i;
    if (i >= n)
        return arguments;

    // The program name: quoted up to the next quote, or up to the first blank.
    Text program;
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
    arguments.push_back(std::move(program));

    while (true) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        Text argument;
        bool inQuotes = false;
        while (i < n && (inQuotes || !isBlank(line[i]))) {
            std::size_t backslashes = 0;
            while (i < n && line[i] == u'\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && line[i] == u'"') {
                argument.append(backslashes / 2, u'\\');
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
                argument.append(backslashes, u'\\');
                if (i < n && (inQuotes || !isBlank(line[i])))
                    argument += line[i++];
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

} // namespace tapdeck::test
