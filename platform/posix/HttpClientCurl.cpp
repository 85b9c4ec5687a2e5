#include "platform/posix/HttpClientCurl.h"

#include "core/online/HeaderValue.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <exception>
#include <memory>

#ifndef CURL_WRITEFUNC_ERROR
#define CURL_WRITEFUNC_ERROR 0xFFFFFFFF
#endif

namespace tapdeck::posix {

namespace {

// A few hops, as a browser would take for a moved page; a loop ends here.
constexpr long kMaxRedirects = 3;

// libcurl's process-wide set-up, made once on first use and undone at exit.
bool curlReady() {
    struct Library {
        Library() : ready(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
        ~Library() {
            if (ready)
                curl_global_cleanup();
        }
        bool ready;
    };
    static const Library library;
    return library.ready;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one transfer needs inside libcurl's callbacks.
struct Transfer {
    const HttpReplyHandler& handler;
    CURL* easy;
    bool statusTold = false;
    bool stopped = false;
    // The reply being read names a Location.
    bool hasLocation = false;
    std::exception_ptr error{};

    [[nodiscard]] long responseCode() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    bool tellStatus() {
        if (statusTold)
            return true;
        statusTold = true;
        return !handler.onStatus || handler.onStatus(static_cast<int>(responseCode()));
    }

    // Runs one step of the handler; an exception must not cross libcurl.
    template <typename Step> bool guard(Step&& step) {
        try {
            if (step())
                return true;
        } catch (...) {
            error = std::current_exception();
        }
        stopped = true;
        return false;
    }
};

// The replies libcurl follows when they name a Location. (Its
// CURLINFO_REDIRECT_URL is only filled in when it does not follow.)
bool isFollowedRedirect(long code, bool hasLocation) {
    return hasLocation && (code == 301 || code == 302 || code == 303 || code == 307 || code == 308);
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/"))
        transfer.hasLocation = false;
    else if (startsWithNoCase(line, "location:"))
        transfer.hasLocation = true;
    if (line != "\r\n" && line != "\n")
        return length;
    // An interim reply (1xx) and a redirect that libcurl follows are followed
    // by another header: the status told is the last one's.
    const long code = transfer.responseCode();
    if ((code >= 100 && code < 200) || isFollowedRedirect(code, transfer.hasLocation))
        return length;
    return transfer.guard([&] { return transfer.tellStatus(); }) ? length : CURL_WRITEFUNC_ERROR;
}

size_t onBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const bool more = transfer.guard([&] {
        return transfer.tellStatus() && (!transfer.handler.onBody ||
                                         transfer.handler.onBody(std::string_view(data, length)));
    });
    return more ? length : CURL_WRITEFUNC_ERROR;
}

} // namespace

HttpClientCurl::HttpClientCurl(std::string userAgent, HttpTimeLimits limits)
    : m_userAgent(headerValue(userAgent)), m_limits(limits) {}

HttpResult HttpClientCurl::post(const HttpPost& request, const HttpReplyHandler& handler) {
    if (!curlReady())
        return {};
    const std::unique_ptr<CURL, EasyDeleter> easyHandle(curl_easy_init());
    CURL* const easy = easyHandle.get();
    if (!easy)
        return {};

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    std::vector<std::string> lines = request.headerLines;
    // An empty "Accept:" keeps libcurl from naming accept types of its own.
    lines.emplace_back("Accept:");
    for (const std::string& line : lines) {
        curl_slist* const longer = curl_slist_append(headers.get(), headerValue(line).c_str());
        if (!longer)
            return {};
        (void)headers.release();
        headers.reset(longer);
    }

    const std::string url =
        "http://" + request.host + ':' + std::to_string(request.port) + request.path;
    Transfer transfer{handler, easy};
    // libcurl reads the body from elsewhere when the data pointer is null.
    const char* const bodyData = request.body.empty() ? "" : request.body.data();
    const bool prepared =
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0}) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 0L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size())) ==
            CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyData) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_USERAGENT, m_userAgent.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_limits.connect.count())) ==
            CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(m_limits.total.count())) == CURLE_OK &&
        // Time-outs without signals: the program has other threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
        // A name look-up that hangs is abandoned rather than waited for, so
        // the total time-out holds; its thread ends and cleans up by itself.
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeaderLine) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBodyBytes) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    if (!prepared)
        return {};

    const CURLcode code = curl_easy_perform(easy);
    if (transfer.error)
        std::rethrow_exception(transfer.error);
    const int status = static_cast<int>(transfer.responseCode());
    if (code == CURLE_OK)
        return {HttpOutcome::Completed, status};
    if (code == CURLE_WRITE_ERROR && transfer.stopped)
        return {HttpOutcome::Stopped, status};
    return {HttpOutcome::Failed, status};
}

} // namespace tapdeck::posix
