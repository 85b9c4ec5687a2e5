#include "core/online/VersionCheck.h"

#include "core/online/Url.h"
#include "core/online/VersionReply.h"

namespace tapdeck {

namespace {
constexpr int kHttpOk = 200;
}

VersionStatus checkVersion(HttpClient& http, TextView endpoint, TextView version,
                           const NarrowEncoding& encoding) {
    const auto url = parseUrl(endpoint);
    if (!url || !url->isHttp())
        return VersionStatus::NotCheckable;

    VersionReply reply(Text(version), encoding);
    const HttpReplyHandler handler{
        [](int status) { return status == kHttpOk; },
        [&reply](std::string_view bytes) { return reply.append(bytes); },
    };
    const HttpResult result = http.post(
        {url->host, url->port, url->path, {"Content-Type: application/x-www-form-urlencoded"}, {}},
        handler);
    if (result.outcome != HttpOutcome::Completed || result.status != kHttpOk)
        return VersionStatus::NoAnswer;
    if (reply.matches())
        return VersionStatus::Current;
    return reply.namesAVersion() ? VersionStatus::NotCurrent : VersionStatus::NoAnswer;
}

} // namespace tapdeck
