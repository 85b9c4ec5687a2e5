#pragma once
// The files the program itself writes into the working folder, and the
// capture's part files that adb writes beside them.

#include "core/text/Text.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tapdeck {

enum class FileKind {
    Missing,
    Regular, // a plain file, not a link to one
    Other,   // a folder, a link, a pipe, a device: never read, replaced or removed
};

// A file being written, closed when it goes.
class NewFile {
public:
    virtual ~NewFile() = default;
    // Appends bytes whole; false when that failed.
    virtual bool write(std::string_view bytes) = 0;
};

class FileStore {
public:
    virtual ~FileStore() = default;
    // Puts bytes under name: written whole into a new file beside it, then
    // renamed over it. Whatever name was before (a link, a folder's entry
    // shared with another name) is replaced, never written through, and a
    // write that fails leaves it as it was. False when that failed.
    virtual bool replace(TextView name, std::string_view bytes) = 0;
    // What is under name, links not followed.
    [[nodiscard]] virtual FileKind kind(TextView name) const = 0;
    // A regular file's bytes; nullopt for anything else, an error, or a file
    // longer than maxBytes. Opening never waits (a pipe under the name).
    [[nodiscard]] virtual std::optional<std::string> read(TextView name,
                                                          std::size_t maxBytes) const = 0;
    // Renames a regular file over to, replacing what was there.
    virtual bool rename(TextView from, TextView to) = 0;
    // Removes a regular file; true when none is left under the name.
    virtual bool remove(TextView name) = 0;
    // Makes name anew and opens it for writing, as adb does with a capture's
    // part file; others may read it and rename or remove it meanwhile.
    // nullptr when anything is already under the name (a link above all:
    // never written through) or it cannot be made.
    [[nodiscard]] virtual std::unique_ptr<NewFile> createNew(TextView name) = 0;
};

} // namespace tapdeck
