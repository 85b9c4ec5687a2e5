#include "core/ui/NotReadyReport.h"

#include "core/dialogs/Strings.h"
#include "core/ui/SerialText.h"

#include <string>

namespace tapdeck {

namespace {

// A box stays readable: the rest is counted.
constexpr std::size_t kMostNamed = 10;

Text hintFor(TextView state) {
    if (state == u"unauthorized")
        return Text(strings::kStateUnauthorized);
    if (state == u"offline")
        return Text(strings::kStateOffline);
    if (state.starts_with(u"no permissions"))
        return Text(strings::kStateNoPermissions);
    if (state == u"device")
        return Text(strings::kStateUnusableSerial);
    return strings::format(strings::kStateOther, state);
}

} // namespace

Text notReadyText(const std::vector<NotReadyInstance>& notReady, bool noneReady) {
    if (notReady.empty())
        return noneReady ? Text(strings::kNoInstances) : Text();
    Text text(noneReady ? strings::kNoneReadyHead : strings::kSomeNotReadyHead);
    for (std::size_t i = 0; i < notReady.size() && i < kMostNamed; ++i)
        text += u"\n" +
                (notReady[i].serial.empty() ? Text(u"\"\"") : shownSerial(notReady[i].serial)) +
                u": " + hintFor(notReady[i].state);
    if (notReady.size() > kMostNamed)
        text += u"\n" + strings::format(strings::kMoreNotReady,
                                        fromAscii(std::to_string(notReady.size() - kMostNamed)));
    return text;
}

} // namespace tapdeck
