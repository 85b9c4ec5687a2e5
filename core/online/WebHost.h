#pragma once
// The addresses on the maker's web host: the version endpoint, the two banner
// pages and the page named in the out-of-date warning.

#include "core/text/Text.h"

namespace tapdeck {

struct WebHostAddresses {
    Text versionUrl;
    Text upperBannerUrl;
    Text lowerBannerUrl;
    Text makerPageUrl;

    // All four on one host, given as "http://host[:port]".
    [[nodiscard]] static WebHostAddresses forHost(TextView base);
    // The host this build was configured with.
    [[nodiscard]] static WebHostAddresses fromBuild();
};

} // namespace tapdeck
