// The start-up version check: one POST to the version endpoint, whose reply
// must be exactly the program's version string.

#include "app/TapdeckDlg.h"
#include "online/VersionReply.h"
#include "platform/Http.h"

#include <QScopeGuard>

namespace {
constexpr int kCurrent = 1;
constexpr int kNotCurrent = 0;
constexpr int kNotCheckable = 300;
constexpr int kHttpOk = 200;
} // namespace

int CTapdeckDlg::CheckVersion() {
    m_strVersionUrl = m_options.webHost.versionUrl;
    m_strServer.clear();
    m_strObject.clear();
    m_dwServiceType = 0;
    m_nPort = 0;

    const std::optional<platform::UrlParts> parts = platform::parseUrl(m_strVersionUrl);
    if (!parts)
        return kNotCheckable;
    m_dwServiceType = parts->serviceType;
    m_strServer = parts->server;
    m_strObject = parts->object;
    m_nPort = parts->port;
    if (m_dwServiceType != platform::kServiceHttp)
        return kNotCheckable;

    VersionReply reply(m_strVersion);
    const platform::ReplyHandler handler{
        [](int status) { return status == kHttpOk; },
        [&reply](std::string_view bytes) { return reply.append(bytes); },
    };
    const platform::HttpResult result = [&] {
        m_pHttpFile = std::make_unique<platform::HttpRequest>(m_strServer, m_nPort, m_strObject);
        // Closed on every way out, before the reply is judged.
        const auto closeRequest = qScopeGuard([this] { m_pHttpFile.reset(); });
        return m_pHttpFile->send({"Content-Type: application/x-www-form-urlencoded"}, {}, handler);
    }();

    if (result.outcome != platform::HttpOutcome::Completed || result.status != kHttpOk)
        return kNotCurrent;
    return reply.matches() ? kCurrent : kNotCurrent;
}
