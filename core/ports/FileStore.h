#pragma once
// The files the program itself writes into the working folder.

#include "core/text/Text.h"

#include <string_view>

namespace tapdeck {

class FileStore {
public:
    virtual ~FileStore() = default;
    // Puts bytes under name: written whole into a new file beside it, then
    // renamed over it. Whatever name was before (a link, a folder's entry
    // shared with another name) is replaced, never written through, and a
    // write that fails leaves it as it was. False when that failed.
    virtual bool replace(TextView name, std::string_view bytes) = 0;
};

} // namespace tapdeck
