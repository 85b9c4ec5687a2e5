#include "platform/qt/BrowserEngine.h"

#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace tapdeck::qt {

bool browserEngineMayStart(bool root, const char* disableSandbox, const char* chromiumFlags) {
    if (!root)
        return true;
    if (disableSandbox && *disableSandbox)
        return true;
    return chromiumFlags &&
           std::string_view(chromiumFlags).find("--no-sandbox") != std::string_view::npos;
}

bool browserEngineMayStart() {
    return browserEngineMayStart(::geteuid() == 0, std::getenv("QTWEBENGINE_DISABLE_SANDBOX"),
                                 std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"));
}

} // namespace tapdeck::qt
