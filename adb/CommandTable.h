#pragma once
// The adb command lines: the tool name, the five command tails and the rule
// that puts a line together.

#include <QString>
#include <chrono>
#include <optional>

enum CommandIndex : int {
    CMD_DEVICES = 0,
    CMD_SCREENCAP = 1,
    CMD_PULL = 2,
    CMD_REMOVE = 3,
    CMD_TAP = 4,
};

inline constexpr const char16_t* kAdbToolName = u"adb.exe";
inline constexpr const char16_t* kProgramVersion = u"1.0.0";

// The command tails in table order; each begins with a blank.
inline constexpr const char16_t* kCommandTails[] = {
    u" devices > result.txt",
    u" shell screencap -p /sdcard/screen.bmp",
    u" pull /sdcard/screen.bmp screen.bmp",
    u" shell rm /sdcard/screen.bmp",
    u" shell input tap ",
};

// Every adb command the program runs ends within seconds; even a first
// "devices" that starts adb's server, or a pull of a full-size screen image
// over a slow link, stays well below a minute. Two minutes therefore only
// ever catches a hung tool or a device that stopped answering.
inline constexpr std::chrono::milliseconds kAdbCommandTimeLimit{120'000};

// tool, then " -s " and the serial (quoted when needed) unless serial is
// empty-optional, then the tail and the argument text.
[[nodiscard]] QString composeCommandLine(const QString& tool, const std::optional<QString>& serial,
                                         const QString& tail, const QString& argumentText = {});
