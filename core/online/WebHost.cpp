#include "core/online/WebHost.h"

#include "core/online/WebHostConfig.h"

namespace tapdeck {

WebHostAddresses WebHostAddresses::forHost(TextView base) {
    Text host(base);
    while (!host.empty() && host.back() == u'/')
        host.pop_back();
    return {host + u"/version_tapdeck.php", host + u"/banner_select_ar1.php",
            host + u"/banner_select_ar2.php", host + u"/"};
}

WebHostAddresses WebHostAddresses::fromBuild() {
    return forHost(fromAscii(kConfiguredWebHost));
}

} // namespace tapdeck
