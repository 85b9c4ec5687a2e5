// Feeds arbitrary bytes, as a hostile device might send for its screen,
// through the capture's image check: it must end, read nothing outside the
// bytes, and call whole only what starts as a PNG and ends with its end chunk.

#include "core/capture/PngCheck.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (tapdeck::checkPng(bytes) == tapdeck::PngVerdict::Whole &&
        (!bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)) ||
         !bytes.ends_with(std::string_view("IEND\xae\x42\x60\x82", 8))))
        std::abort();
    return 0;
}
