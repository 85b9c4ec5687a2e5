#pragma once
// The program's own messages, as the user reads them.

#include "core/text/Text.h"

#include <array>
#include <span>

namespace tapdeck::strings {

inline constexpr char16_t kNothingSelected[] = u"선택된 항목이 없습니다.";
// A tap's coordinate field left empty.
inline constexpr char16_t kTapXMissing[] = u"X 좌표를 입력하세요.";
inline constexpr char16_t kTapYMissing[] = u"Y 좌표를 입력하세요.";
inline constexpr char16_t kClipboardNotOpened[] = u"클립보드를 열 수 없습니다.";
inline constexpr char16_t kClipboardRefused[] = u"클립보드 데이터를 설정할 수 없습니다.";
inline constexpr char16_t kAboutItem[] = u"Tapdeck 정보(&A)...";
// In the banner panes' place when the program runs as the administrator
// (root), where the browser engine does not start.
inline constexpr char16_t kBannersOffAsRoot[] =
    u"관리자(root)로 실행하면 배너를 보여 주지 않습니다.";

// The out-of-date warning around the maker's page address.
inline constexpr char16_t kOutdatedBefore[] = u"최신버전이 아닙니다.\n";
// The same when the web host gave no answer that names a version.
inline constexpr char16_t kUncheckedBefore[] = u"최신 버전인지 확인하지 못했습니다.\n";
inline constexpr char16_t kOutdatedAfter[] = u"를 확인하세요.";

// What the user reads when an adb run fails; %1 stands for the detail.
inline constexpr char16_t kToolNotFound[] =
    u"adb를 찾을 수 없습니다.\nadb.exe를 작업 폴더에 두거나 adb를 설치하세요.";
inline constexpr char16_t kToolPlacesSearched[] = u"찾아본 곳:";
inline constexpr char16_t kToolNotStarted[] = u"adb를 실행할 수 없습니다.";
// The About box's line on the adb in use.
inline constexpr char16_t kAboutNoTool[] = u"adb: 찾을 수 없음";
inline constexpr char16_t kAboutToolNotRun[] = u"실행할 수 없음";
inline constexpr char16_t kToolTimedOut[] = u"adb가 제한 시간 안에 끝나지 않아 중지했습니다.";
inline constexpr char16_t kToolError[] = u"adb 오류: %1";
// An action carried straight to adb's server (%1: its address) that broke
// off; the next action starts adb again.
inline constexpr char16_t kServerLost[] =
    u"adb 서버(%1)와의 연결이 작업 도중 끊겼습니다. 다음 작업은 adb를 실행해서 합니다.";
inline constexpr char16_t kServerTimedOut[] =
    u"adb 서버(%1)가 제한 시간 안에 답하지 않아 중지했습니다. 다음 작업은 adb를 실행해서 합니다.";
// What the errors users meet most mean, put above adb's own line.
inline constexpr char16_t kAdbDeviceOffline[] =
    u"기기가 오프라인 상태입니다. 앱플레이어나 기기를 다시 시작하거나 adb 서버를 다시 "
    u"시작하세요(adb kill-server).";
inline constexpr char16_t kAdbDeviceUnauthorized[] =
    u"기기가 이 컴퓨터의 USB 디버깅을 아직 허용하지 않았습니다. 기기 화면의 USB 디버깅 허용 "
    u"창에서 허용을 누르세요.";
inline constexpr char16_t kAdbDeviceNotFound[] =
    u"선택한 기기를 찾을 수 없습니다. 꺼졌거나 연결이 끊겼습니다. 목록 갱신으로 목록을 새로 "
    u"받으세요.";
inline constexpr char16_t kAdbNoDevices[] =
    u"연결된 앱플레이어나 기기가 없습니다. 앱플레이어를 시작하거나 기기를 연결하세요.";
inline constexpr char16_t kAdbMoreThanOneDevice[] =
    u"기기가 여럿 연결되어 있어 어느 기기인지 정할 수 없습니다. 목록에서 기기를 선택하세요.";
inline constexpr char16_t kAdbNoServer[] =
    u"adb 서버에 연결할 수 없습니다. 다른 프로그램이 adb의 포트(5037)를 쓰고 있지 않은지 "
    u"확인하고 adb kill-server 뒤에 다시 해 보세요.";
// The same for a server that the environment names (%1: its address), which
// may be shared by others and so is not to be stopped from here.
inline constexpr char16_t kAdbNoServerAt[] =
    u"adb 서버(%1)에 연결할 수 없습니다. 그 서버가 실행 중인지, ADB_SERVER_SOCKET에 적은 주소가 "
    u"맞는지 확인하세요.";
// Told once, also after a run that worked.
inline constexpr char16_t kAdbServerRestarted[] =
    u"adb 서버의 버전이 이 adb와 달라 서버를 다시 시작했습니다. 자기 adb를 쓰는 앱플레이어는 "
    u"연결이 끊겼을 수 있습니다. 앱플레이어와 같은 adb를 쓰면 이 일이 없습니다.";
inline constexpr char16_t kToolExitCode[] = u"adb가 오류로 끝났습니다. (종료 코드 %1)";
inline constexpr char16_t kToolOutputTooLarge[] = u"adb의 출력이 너무 커서 읽지 않았습니다.";
inline constexpr char16_t kToolOutputNotWritable[] = u"adb의 출력을 파일에 쓸 수 없습니다.";
// A refresh that found no instance ready, or some that adb knows in another
// state; %1 stands for a state or a count.
inline constexpr char16_t kNoInstances[] =
    u"실행 중인 앱플레이어나 연결된 기기가 없습니다.\n앱플레이어를 시작하거나 기기를 연결하고, "
    u"기기에서 USB 디버깅을 허용하세요.";
inline constexpr char16_t kNoneReadyHead[] = u"사용할 수 있는 기기가 없습니다. adb가 아는 기기:";
inline constexpr char16_t kSomeNotReadyHead[] = u"목록에 없는 기기가 있습니다:";
inline constexpr char16_t kStateUnauthorized[] =
    u"허용 대기 중 - 기기 화면에서 USB 디버깅을 허용하세요.";
inline constexpr char16_t kStateOffline[] =
    u"오프라인 - 앱플레이어를 다시 시작하거나 adb 서버를 다시 시작하세요(adb kill-server).";
inline constexpr char16_t kStateNoPermissions[] =
    u"권한 없음 - 이 사용자가 기기에 접근할 수 있도록 udev 규칙을 설정하세요.";
inline constexpr char16_t kStateOther[] = u"상태 %1";
// Ready, but adb's serial for it is empty or no text, so no command can
// name it.
inline constexpr char16_t kStateUnusableSerial[] =
    u"일련번호가 비어 있거나 글자가 아니어서 쓸 수 없습니다.";
inline constexpr char16_t kMoreNotReady[] = u"외 %1개";
// The listing ran but what it wrote is no device list.
inline constexpr char16_t kNotAListing[] = u"adb의 출력이 장치 목록이 아닙니다.";
// %1 stands for the file's name.
inline constexpr char16_t kFileNotWritable[] = u"%1에 쓸 수 없습니다.";
// What the device sent for its screen is no PNG image (an error text, or
// nothing at all).
inline constexpr char16_t kCaptureNotAnImage[] = u"기기가 보낸 화면이 이미지가 아닙니다.";
// It began as a PNG image but is cut short or damaged, or declares a size no
// screen has; the earlier file stays.
inline constexpr char16_t kCaptureNotWhole[] =
    u"기기가 보낸 화면이 온전한 이미지가 아닙니다. 이전 파일은 그대로 둡니다.";
// The serial makes a file name longer than the system allows.
inline constexpr char16_t kCaptureNameTooLong[] =
    u"일련번호가 너무 길어 화면 파일 이름을 만들 수 없습니다.";
// An action on several instances at once: the head of the one box that
// lists each instance it failed on, a line each ("serial: reason").
inline constexpr char16_t kSomeInstancesFailed[] = u"다음 앱플레이어에서 실패했습니다:";

// The screen preview: its window-menu item, what its title ends with, the
// line under the image while the pointer is off it, and what stands in the
// image's place when the file (%1) cannot be shown.
inline constexpr char16_t kPreviewItem[] = u"화면 보기";
inline constexpr char16_t kPreviewTitleSuffix[] = u" - 화면";
inline constexpr char16_t kPreviewHint[] = u"클릭: X, Y에 넣기 · 두 번 클릭: 그곳을 클릭";
inline constexpr char16_t kPreviewUnreadable[] =
    u"%1 파일을 그림으로 읽을 수 없습니다. 캡쳐를 다시 해 보세요.";
// In the image's place when the file is not there at all.
inline constexpr char16_t kPreviewNothingCaptured[] =
    u"아직 캡쳐한 화면이 없습니다. 캡쳐를 누르면 여기에 보입니다.";
// A click on the preview while another action waits for adb: not done.
inline constexpr char16_t kPreviewBusy[] = u"다른 작업 중이라 하지 않았습니다.";
// The status line's count of selected instances, when there are several.
inline constexpr char16_t kSelectedCount[] = u"%1대 선택";
// The 입력 field's text, sent with 보내기: nothing typed, or characters a
// device cannot type (%1 lists them, see untypableTextMessage).
inline constexpr char16_t kTextNothingToSend[] = u"보낼 글자를 입력하세요.";
inline constexpr char16_t kTextUntypable[] =
    u"기기에서 입력할 수 없는 글자가 있어 보내지 않았습니다: %1\n영문, 숫자, 기호와 공백만 "
    u"보낼 수 있습니다.";

// The screen window's row of controls, left to right: the live screen, the
// three keys, the text to type and its button, then the macro's record,
// stop, play and its rounds (on Linux the accessible names are the same).
inline constexpr char16_t kLiveToggle[] = u"실시간";
inline constexpr char16_t kBackKey[] = u"뒤로";
inline constexpr char16_t kHomeKey[] = u"홈";
inline constexpr char16_t kRecentsKey[] = u"최근 앱";
inline constexpr char16_t kTextField[] = u"입력";
inline constexpr char16_t kSendText[] = u"보내기";
inline constexpr char16_t kRecordMacro[] = u"녹화";
inline constexpr char16_t kStopMacro[] = u"정지";
inline constexpr char16_t kPlayMacro[] = u"재생";
inline constexpr char16_t kMacroRounds[] = u"반복";
// The screen window's status line: the live frame rate (%1) with the
// instance's size (%2); gestures sent to instances of other sizes; one
// that failed on an instance ("serial: reason").
inline constexpr char16_t kLiveRate[] = u"%1 fps, %2";
inline constexpr char16_t kScaledToEach[] =
    u"크기가 다른 앱플레이어에는 화면의 같은 비율 위치로 보냈습니다.";
inline constexpr char16_t kSentFailed[] = u"%1에서 실패: %2";
// The live screen of an instance that did not send one ("serial: reason").
inline constexpr char16_t kLiveFailed[] = u"%1의 화면을 받지 못했습니다: %2";
// Macros: the status line while recording (%1 actions so far), after it,
// and when playing ends; what stops a file from playing (%1 the file, %2
// the fault); the head of the box listing the instances it failed on.
inline constexpr char16_t kRecordingCount[] = u"녹화 중: 동작 %1개";
inline constexpr char16_t kNothingRecorded[] = u"녹화한 동작이 없습니다.";
inline constexpr char16_t kRecordNeedsScreen[] =
    u"녹화하려면 먼저 화면을 보이세요. (실시간 또는 캡쳐)";
inline constexpr char16_t kRecordingSaved[] = u"%1에 저장했습니다.";
inline constexpr char16_t kRecordingNotSaved[] =
    u"저장하지 않았습니다. 재생을 누르면 방금 녹화한 동작을 재생합니다.";
inline constexpr char16_t kRoundsOutOfRange[] =
    u"반복 횟수는 0(멈출 때까지)부터 9999까지의 숫자로 적습니다.";
inline constexpr char16_t kMacroUnreadable[] =
    u"%1 파일을 읽을 수 없습니다. 1 MiB 이하의 매크로 파일을 고르세요.";
inline constexpr char16_t kMacroNotPlayed[] = u"%1 파일을 재생하지 않았습니다.\n%2";
inline constexpr char16_t kPlaybackDone[] = u"매크로 재생을 마쳤습니다.";
inline constexpr char16_t kPlaybackStopped[] = u"매크로 재생을 멈췄습니다.";
inline constexpr char16_t kPlaybackFailedOn[] = u"매크로 재생이 다음 앱플레이어에서 실패했습니다:";
// The file dialogs' name for macro files, with their pattern.
inline constexpr char16_t kMacroFileKind[] = u"매크로 파일";
inline constexpr char16_t kMacroFilePattern[] = u"*.txt";

// Why a macro file is not played. A fault on one line reads "%1번째 줄: %2"
// with the line's number and the fault; a fault of the whole file stands
// alone.
inline constexpr char16_t kMacroLine[] = u"%1번째 줄: %2";
inline constexpr char16_t kMacroNotUtf8[] = u"UTF-8 텍스트가 아닙니다.";
inline constexpr char16_t kMacroFileTooLarge[] = u"매크로 파일이 너무 큽니다. (최대 1 MiB)";
inline constexpr char16_t kMacroTooManyActions[] = u"동작이 너무 많습니다. (최대 100000개)";
inline constexpr char16_t kMacroUnknownAction[] =
    u"알 수 없는 동작입니다. (screen, tap, swipe, press, key, text, wait 중 하나)";
inline constexpr char16_t kMacroMissingArgument[] = u"값이 모자랍니다.";
inline constexpr char16_t kMacroExtraArgument[] = u"필요 없는 값이 뒤에 더 있습니다.";
inline constexpr char16_t kMacroNotANumber[] = u"숫자(0-9)가 아닌 값이 있습니다.";
inline constexpr char16_t kMacroOutsideScreen[] = u"좌표가 화면 크기를 벗어났습니다.";
inline constexpr char16_t kMacroDurationOutOfRange[] =
    u"시간이 범위를 벗어났습니다. (swipe, press는 1-60000ms, wait는 0-86400000ms)";
inline constexpr char16_t kMacroBadScreenSize[] =
    u"화면 크기는 가로x세로(예: 1080x2400)로 적고 가로, 세로는 1-20000입니다.";
inline constexpr char16_t kMacroUnknownKey[] =
    u"알 수 없는 키입니다. (BACK, HOME, APP_SWITCH 또는 0-999의 키 코드)";
inline constexpr char16_t kMacroBadQuoting[] = u"글은 큰따옴표로 감싸서 적습니다. (예: \"안녕\")";
inline constexpr char16_t kMacroBadEscape[] = u"따옴표 안의 \\ 뒤에는 \" 또는 \\만 올 수 있습니다.";
inline constexpr char16_t kMacroEmptyText[] = u"보낼 글이 비어 있습니다.";
inline constexpr char16_t kMacroControlCharacter[] = u"글에 제어 문자가 있습니다.";
inline constexpr char16_t kMacroScreenMissing[] = u"화면 크기 줄(screen 가로x세로)이 없습니다.";
inline constexpr char16_t kMacroScreenNotFirst[] =
    u"첫 동작은 화면 크기(screen 가로x세로)여야 합니다.";
inline constexpr char16_t kMacroScreenRepeated[] = u"화면 크기(screen)는 한 번만 적습니다.";
// A macro playing: the action (%1 of %2) and the round (%3 of %4) of the
// instance furthest behind; without a round count when it repeats until
// stopped.
inline constexpr char16_t kMacroProgress[] = u"동작 %1/%2, %3/%4회";
inline constexpr char16_t kMacroProgressEndless[] = u"동작 %1/%2, %3회";
// An instance whose screen size is unknown, so no point can be scaled to it.
inline constexpr char16_t kMacroNoScreenSize[] = u"화면 크기를 알 수 없어 재생하지 않았습니다.";

// text with each "%1" replaced by argument.
[[nodiscard]] Text format(TextView text, TextView argument);
// text with each "%N" (N from 1 to 9) replaced by arguments[N - 1]; a "%N"
// past the arguments stays. Replaced once: an argument's own "%2" stays.
[[nodiscard]] Text formatArguments(TextView text, std::span<const TextView> arguments);
template <typename... More>
[[nodiscard]] Text format(TextView text, TextView first, TextView second, const More&... more) {
    const std::array<TextView, 2 + sizeof...(More)> arguments{first, second, TextView(more)...};
    return formatArguments(text, arguments);
}

// kTextUntypable naming characters, separated by commas: each as itself
// where it shows as a glyph, otherwise (controls, line breaks, blanks other
// than the space, invisible marks, unpaired surrogates) as U+XXXX.
[[nodiscard]] Text untypableTextMessage(std::u32string_view characters);

} // namespace tapdeck::strings
