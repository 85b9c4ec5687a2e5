#pragma once
// The program's own messages, as the user reads them.

#include "core/text/Text.h"

namespace tapdeck::strings {

inline constexpr char16_t kNothingSelected[] = u"선택된 항목이 없습니다.";
inline constexpr char16_t kClipboardNotOpened[] = u"클립보드를 열 수 없습니다.";
inline constexpr char16_t kClipboardRefused[] = u"클립보드 데이터를 설정할 수 없습니다.";
inline constexpr char16_t kAboutItem[] = u"Tapdeck 정보(&A)...";

// The out-of-date warning around the maker's page address.
inline constexpr char16_t kOutdatedBefore[] = u"최신버전이 아닙니다.\n";
inline constexpr char16_t kOutdatedAfter[] = u"를 확인하세요.";

// What the user reads when an adb run fails; %1 stands for the detail.
inline constexpr char16_t kToolNotFound[] =
    u"adb를 찾을 수 없습니다.\nadb.exe를 작업 폴더에 두거나 adb를 설치하세요.";
inline constexpr char16_t kToolNotStarted[] = u"adb를 실행할 수 없습니다.";
inline constexpr char16_t kToolTimedOut[] = u"adb가 제한 시간 안에 끝나지 않아 중지했습니다.";
inline constexpr char16_t kToolError[] = u"adb 오류: %1";
inline constexpr char16_t kToolExitCode[] = u"adb가 오류로 끝났습니다. (종료 코드 %1)";
inline constexpr char16_t kToolOutputTooLarge[] = u"adb의 출력이 너무 커서 읽지 않았습니다.";
// The listing ran but what it wrote is no device list.
inline constexpr char16_t kNotAListing[] = u"adb의 출력이 장치 목록이 아닙니다.";
// %1 stands for the file's name.
inline constexpr char16_t kFileNotWritable[] = u"%1에 쓸 수 없습니다.";

// text with every "%1" replaced by argument.
[[nodiscard]] Text format(TextView text, TextView argument);

} // namespace tapdeck::strings
