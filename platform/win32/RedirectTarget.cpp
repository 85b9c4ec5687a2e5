#include "platform/win32/RedirectTarget.h"

#include "core/online/Url.h"

namespace tapdeck::win32 {

namespace {

std::string authority(const HttpAddress& address) {
    return address.host + ':' + std::to_string(address.port);
}

std::optional<HttpAddress> absolute(TextView url) {
    const auto parts = parseUrl(url);
    if (!parts || !parts->isHttp())
        return std::nullopt;
    return HttpAddress{parts->host, parts->port, parts->path};
}

bool hasScheme(TextView location) {
    const std::size_t colon = location.find(u':');
    const std::size_t slash = location.find_first_of(u"/?#");
    return colon != TextView::npos && colon > 0 && (slash == TextView::npos || colon < slash);
}

} // namespace

std::optional<HttpAddress> redirectTarget(const HttpAddress& from, TextView location) {
    if (location.empty())
        return std::nullopt;
    if (hasScheme(location))
        return absolute(location);
    if (location.starts_with(u"//"))
        return absolute(Text(u"http:") + Text(location));
    // A path: the same host and port, the path taken as it stands or, when
    // relative, beside the current one. parseUrl checks it as it would the
    // rest of an address.
    std::string base = from.path.substr(0, from.path.find_first_of("?#"));
    if (location.front() == u'/')
        base.clear();
    else if (location.front() != u'?')
        base.erase(base.find_last_of('/') + 1);
    return absolute(fromAscii("http://" + authority(from) + base) + Text(location));
}

} // namespace tapdeck::win32
