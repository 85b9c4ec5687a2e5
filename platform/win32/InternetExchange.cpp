#include "platform/win32/InternetExchange.h"

#include "core/online/HeaderValue.h"
#include "platform/win32/RedirectTarget.h"
#include "platform/win32/WideText.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <optional>

namespace tapdeck::win32 {

namespace {

// A few hops, as a browser would take for a moved page; a loop ends here.
constexpr int kMostRedirects = 3;
// Nothing from or into the cache, no cookies, no dialog; redirects are
// followed here, where the scheme is checked.
constexpr DWORD kRequestFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_RELOAD |
                                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT |
                                INTERNET_FLAG_NO_UI;
constexpr DWORD kPieceBytes = 16 * 1024;

class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : m_handle(handle) {}
    ~InternetHandle() {
        if (m_handle)
            InternetCloseHandle(m_handle);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    [[nodiscard]] HINTERNET get() const { return m_handle; }
    [[nodiscard]] explicit operator bool() const { return m_handle != nullptr; }

private:
    HINTERNET m_handle;
};

std::wstring widen(std::string_view utf8) {
    return toWideString(decodeUtf8Lossy(utf8));
}

DWORD milliseconds(std::chrono::milliseconds duration) {
    return static_cast<DWORD>(std::clamp<long long>(duration.count(), 1, 0x7FFFFFFF));
}

// Every step that waits on the network is bounded, so that an exchange the
// asker gave up on ends by itself.
void setTimeLimits(HINTERNET handle, HttpTimeLimits limits) {
    DWORD connect = milliseconds(std::min(limits.connect, limits.total));
    DWORD total = milliseconds(limits.total);
    InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof(connect));
    InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &total, sizeof(total));
    InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &total, sizeof(total));
}

std::optional<DWORD> numberInfo(HINTERNET request, DWORD query) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (!HttpQueryInfoW(request, query | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr))
        return std::nullopt;
    return value;
}

std::optional<std::wstring> textInfo(HINTERNET request, DWORD query) {
    DWORD size = 0;
    if (HttpQueryInfoW(request, query, nullptr, &size, nullptr) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(request, query, text.data(), &size, nullptr))
        return std::nullopt;
    text.resize(size / sizeof(wchar_t));
    return text;
}

bool isRedirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::wstring headerBlock(const std::vector<std::string>& lines) {
    std::wstring block;
    for (const std::string& line : lines) {
        if (!block.empty())
            block += L"\r\n";
        block += widen(headerValue(line));
    }
    return block;
}

// The body into the queue, piece by piece as it comes; true when it came
// whole (a body shorter than its stated length was cut).
bool readBody(HINTERNET request, ReplyQueue& queue) {
    const std::optional<DWORD> length = numberInfo(request, HTTP_QUERY_CONTENT_LENGTH);
    std::string piece(kPieceBytes, '\0');
    unsigned long long received = 0;
    while (true) {
        DWORD available = 0;
        if (!InternetQueryDataAvailable(request, &available, 0, 0))
            return false;
        if (available == 0)
            break;
        DWORD count = 0;
        if (!InternetReadFile(request, piece.data(), std::min(available, kPieceBytes), &count))
            return false;
        if (count == 0)
            break;
        received += count;
        if (!queue.put(ReplyBytes{piece.substr(0, count)}))
            return false;
    }
    return !length || received >= *length;
}

} // namespace

void exchange(const std::shared_ptr<ReplyQueue>& queue, const HttpPost& request,
              const std::wstring& userAgent, HttpTimeLimits limits) {
    const auto failed = [&queue] { queue->put(ReplyEnd{false}); };
    const InternetHandle session(
        InternetOpenW(userAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session)
        return failed();
    setTimeLimits(session.get(), limits);

    HttpAddress address{request.host, request.port, request.path};
    std::wstring method = L"POST";
    std::string body = request.body;
    const std::wstring headers = headerBlock(request.headerLines);
    for (int redirects = 0;; ++redirects) {
        if (queue->givenUp())
            return;
        // One connection per request, and the session closed at the end: no
        // connection is kept.
        const InternetHandle connection(InternetConnectW(session.get(), widen(address.host).c_str(),
                                                         address.port, nullptr, nullptr,
                                                         INTERNET_SERVICE_HTTP, 0, 0));
        if (!connection)
            return failed();
        // No accept types and no referrer; "HTTP/1.0" as the protocol.
        const InternetHandle http(HttpOpenRequestW(connection.get(), method.c_str(),
                                                   widen(address.path).c_str(), L"HTTP/1.0",
                                                   nullptr, nullptr, kRequestFlags, 0));
        if (!http)
            return failed();
        setTimeLimits(http.get(), limits);
        if (!HttpSendRequestW(http.get(), headers.empty() ? nullptr : headers.c_str(),
                              static_cast<DWORD>(headers.size()), body.data(),
                              static_cast<DWORD>(body.size())))
            return failed();
        // A reply without a status line (HTTP/0.9) is no answer.
        const std::optional<DWORD> status = numberInfo(http.get(), HTTP_QUERY_STATUS_CODE);
        if (!status || *status < 100 || *status > 599)
            return failed();

        if (isRedirect(*status)) {
            if (const auto location = textInfo(http.get(), HTTP_QUERY_LOCATION)) {
                const auto next = redirectTarget(address, fromWideString(*location));
                if (!next || redirects == kMostRedirects)
                    return failed();
                address = *next;
                // As browsers do: 303, and 301 or 302 after a POST, go on as
                // GET without the body; 307 and 308 repeat the request.
                if (*status == 303 || ((*status == 301 || *status == 302) && method == L"POST")) {
                    method = L"GET";
                    body.clear();
                }
                continue;
            }
        }

        if (!queue->put(ReplyStatus{static_cast<int>(*status)}))
            return;
        const bool whole = readBody(http.get(), *queue);
        queue->put(ReplyEnd{whole});
        return;
    }
}

} // namespace tapdeck::win32
