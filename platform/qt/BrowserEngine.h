#pragma once
// Whether the browser engine behind the banner panes may be started. As
// root it refuses to run with its sandbox on and ends the whole program; the
// program never turns the sandbox off by itself, so as root the engine runs
// only when the user has turned the sandbox off.

namespace tapdeck::qt {

// disableSandbox and chromiumFlags: the values of QTWEBENGINE_DISABLE_SANDBOX
// and QTWEBENGINE_CHROMIUM_FLAGS, or null where unset.
[[nodiscard]] bool browserEngineMayStart(bool root, const char* disableSandbox,
                                         const char* chromiumFlags);

// The same for this process and its environment.
[[nodiscard]] bool browserEngineMayStart();

} // namespace tapdeck::qt
