#pragma once
// adb's device listing, as it lands in result.txt: one line per instance,
// "serial<TAB>state[<TAB>...]". Only instances in the state "device" are
// offered.

#include "core/text/NarrowEncoding.h"
#include "core/text/Text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tapdeck {

// Field index of a line whose fields are separated by TAB; empty when the
// line has fewer fields.
[[nodiscard]] std::string_view listingField(std::string_view line, int index);

// The serial's bytes of a line whose state is exactly "device".
[[nodiscard]] std::optional<std::string_view> readySerialBytes(std::string_view line);

// Splits bytes into lines: LF ends a line, a CR just before it is dropped,
// and a last line without LF still counts. Hands each line to take.
class ListingLineSplitter {
public:
    template <typename Take> void feed(std::string_view bytes, Take&& take);
    template <typename Take> void finish(Take&& take);

private:
    std::string m_partial;
};

enum class FileProblem {
    None,
    NotFound,
    AccessDenied,
    OpenFailed,
    ReadFailed,
};

struct DeviceListing {
    std::vector<Text> serials; // in file order; those read before a failure
    FileProblem problem = FileProblem::None;
};

// Reads a listing file and collects the serials of ready instances, decoded
// from the narrow encoding.
[[nodiscard]] DeviceListing readDeviceListing(const std::filesystem::path& file,
                                              const NarrowEncoding& encoding);

// The same over bytes already in memory.
[[nodiscard]] std::vector<Text> parseDeviceListing(std::string_view bytes,
                                                   const NarrowEncoding& encoding);

// What the user reads for a file problem, naming the file.
[[nodiscard]] Text fileProblemText(FileProblem problem, TextView fileName);

template <typename Take> void ListingLineSplitter::feed(std::string_view bytes, Take&& take) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            m_partial.append(bytes);
            return;
        }
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end + 1);
        if (!m_partial.empty()) {
            m_partial.append(line);
            line = m_partial;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        take(line);
        m_partial.clear();
    }
}

template <typename Take> void ListingLineSplitter::finish(Take&& take) {
    if (!m_partial.empty())
        take(std::string_view(m_partial));
    m_partial.clear();
}

} // namespace tapdeck
