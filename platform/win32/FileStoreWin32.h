#pragma once
// The program's own files on Windows: a new file made beside the name (never
// opening what is already there), written, then moved over it; and a file
// made anew under the name itself for a capture to be written into.

#include "core/ports/FileStore.h"

namespace tapdeck::win32 {

class FileStoreWin32 final : public FileStore {
public:
    bool replace(TextView name, std::string_view bytes) override;
    [[nodiscard]] FileKind kind(TextView name) const override;
    [[nodiscard]] std::optional<std::string> read(TextView name,
                                                  std::size_t maxBytes) const override;
    bool rename(TextView from, TextView to) override;
    bool remove(TextView name) override;
    [[nodiscard]] std::unique_ptr<NewFile> createNew(TextView name) override;
};

} // namespace tapdeck::win32
