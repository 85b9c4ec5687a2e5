#include "core/preview/PreviewTexts.h"

#include "core/dialogs/Strings.h"

#include <string>
#include <vector>

namespace tapdeck {

namespace {

Text number(std::size_t value) {
    return fromAscii(std::to_string(value));
}

} // namespace

Text previewTitle(TextView applicationTitle, TextView serial) {
    Text title = Text(applicationTitle) + strings::kPreviewTitleSuffix;
    if (!serial.empty())
        title += u" (" + Text(serial) + u")";
    return title;
}

Text statusLine(const PreviewStatus& status) {
    std::vector<Text> parts;
    const PixelSize image = status.image;
    if (image.width > 0 && image.height > 0) {
        if (const auto pixel = status.pixel)
            parts.push_back(u"X " + number(std::size_t(pixel->x)) + u", Y " +
                            number(std::size_t(pixel->y)) + u"  (" +
                            number(std::size_t(image.width)) + u" × " +
                            number(std::size_t(image.height)) + u")");
        else
            parts.emplace_back(strings::kPreviewHint);
    }
    if (status.selectedCount > 1)
        parts.push_back(strings::format(strings::kSelectedCount, number(status.selectedCount)));
    if (!status.liveStatus.empty())
        parts.emplace_back(status.liveStatus);
    if (!status.notice.empty())
        parts.emplace_back(status.notice);
    Text line;
    for (const Text& part : parts)
        line += (line.empty() ? Text() : Text(u" · ")) + part;
    return line;
}

Text unreadableImageLine(TextView imageFile) {
    return strings::format(strings::kPreviewUnreadable, imageFile);
}

Text nothingCapturedLine() {
    return Text(strings::kPreviewNothingCaptured);
}

} // namespace tapdeck
