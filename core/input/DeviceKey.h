#pragma once
// The device keys the screen window has buttons for, and the key codes that
// "input keyevent" takes for them.

namespace tapdeck {

enum class DeviceKey {
    Back,    // 뒤로
    Home,    // 홈
    Recents, // 최근 앱
};

[[nodiscard]] constexpr int keyCode(DeviceKey key) {
    switch (key) {
    case DeviceKey::Back:
        return 4;
    case DeviceKey::Home:
        return 3;
    case DeviceKey::Recents:
        return 187;
    }
    return 0;
}

} // namespace tapdeck
