#include "core/preview/PreviewTexts.h"

#include "core/dialogs/Strings.h"

#include <string>

namespace tapdeck {

namespace {

Text number(int value) {
    return fromAscii(std::to_string(value));
}

} // namespace

Text previewTitle(TextView applicationTitle, TextView serial) {
    Text title = Text(applicationTitle) + strings::kPreviewTitleSuffix;
    if (!serial.empty())
        title += u" (" + Text(serial) + u")";
    return title;
}

Text pointerLine(std::optional<PixelPoint> pixel, PixelSize image) {
    if (!pixel)
        return strings::kPreviewHint;
    return u"X " + number(pixel->x) + u", Y " + number(pixel->y) + u"  (" + number(image.width) +
           u" × " + number(image.height) + u")";
}

Text unreadableImageLine(TextView imageFile) {
    return strings::format(strings::kPreviewUnreadable, imageFile);
}

} // namespace tapdeck
