#include "core/adb/DeviceListing.h"

#include "core/dialogs/Strings.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <system_error>

namespace tapdeck {

namespace {

// Far beyond any real listing (a million instances take some 30 MB), and
// small enough that a file that never ends cannot eat the machine.
constexpr std::uintmax_t kMaxListingBytes = 256u << 20;

// A serial is offered only when it reaches adb and the clipboard byte for
// byte as adb listed it: not empty, no NUL (which would cut it short on a
// command line) and text in the narrow encoding that encodes back to the
// same bytes.
std::optional<Text> offeredSerial(std::string_view line, const NarrowEncoding& encoding) {
    const auto bytes = readySerialBytes(line);
    if (!bytes || bytes->empty() || bytes->find('\0') != std::string_view::npos)
        return std::nullopt;
    auto text = encoding.decode(*bytes);
    if (!text)
        return std::nullopt;
    const auto back = encoding.encode(*text);
    if (!back || *back != *bytes)
        return std::nullopt;
    return text;
}

} // namespace

std::string_view listingField(std::string_view line, int index) {
    std::size_t start = 0;
    for (int field = 0; field < index; ++field) {
        const std::size_t next = line.find('\t', start);
        if (next == std::string_view::npos)
            return {};
        start = next + 1;
    }
    const std::size_t end = line.find('\t', start);
    return line.substr(start, end == std::string_view::npos ? line.size() - start : end - start);
}

std::optional<std::string_view> readySerialBytes(std::string_view line) {
    if (listingField(line, 1) != "device")
        return std::nullopt;
    return listingField(line, 0);
}

std::vector<Text> parseDeviceListing(std::string_view bytes, const NarrowEncoding& encoding) {
    std::vector<Text> serials;
    const auto take = [&](std::string_view line) {
        if (auto serial = offeredSerial(line, encoding))
            serials.push_back(std::move(*serial));
    };
    ListingLineSplitter lines;
    lines.feed(bytes, take);
    lines.finish(take);
    return serials;
}

DeviceListing readDeviceListing(const std::filesystem::path& file, const NarrowEncoding& encoding) {
    DeviceListing listing;
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        listing.problem = FileProblem::NotFound;
        return listing;
    }
    // A FIFO would hang the reader and a device never end: only a regular
    // file is a listing.
    if (!error && status.type() != std::filesystem::file_type::regular) {
        listing.problem = FileProblem::OpenFailed;
        return listing;
    }
    errno = 0;
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        listing.problem = errno == EACCES || errno == EPERM ? FileProblem::AccessDenied
                          : errno == ENOENT                 ? FileProblem::NotFound
                                                            : FileProblem::OpenFailed;
        return listing;
    }

    const auto take = [&](std::string_view line) {
        if (auto serial = offeredSerial(line, encoding))
            listing.serials.push_back(std::move(*serial));
    };
    ListingLineSplitter lines;
    std::array<char, 64 * 1024> chunk{};
    std::uintmax_t total = 0;
    while (stream) {
        stream.read(chunk.data(), chunk.size());
        const auto count = static_cast<std::size_t>(stream.gcount());
        total += count;
        if (total > kMaxListingBytes) {
            listing.problem = FileProblem::ReadFailed;
            return listing;
        }
        lines.feed(std::string_view(chunk.data(), count), take);
    }
    if (stream.bad()) {
        listing.problem = FileProblem::ReadFailed;
        return listing;
    }
    lines.finish(take);
    return listing;
}

Text fileProblemText(FileProblem problem, TextView fileName) {
    switch (problem) {
    case FileProblem::NotFound:
        return strings::format(strings::kFileNotFound, fileName);
    case FileProblem::AccessDenied:
        return strings::format(strings::kFileAccessDenied, fileName);
    case FileProblem::ReadFailed:
        return strings::format(strings::kFileReadFailed, fileName);
    case FileProblem::OpenFailed:
    case FileProblem::None:
        break;
    }
    return strings::format(strings::kFileNotOpened, fileName);
}

} // namespace tapdeck
