#pragma once
// One web banner pane: told once which page to show; the page loads by itself.

#include "core/text/Text.h"

namespace tapdeck {

class BannerPane {
public:
    virtual ~BannerPane() = default;
    // Does not wait for the page.
    virtual void navigate(TextView url) = 0;
};

} // namespace tapdeck
