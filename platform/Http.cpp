/*
 * Splits addresses with libcurl's URL parser and sends one POST per call through a libcurl easy
 * handle. parseUrl checks that the address is absolute, then reads scheme, host, path, query and
 * port from a URL handle. HttpRequest builds an http address and an easy handle when constructed;
 * send sets the handle's options, runs the transfer and resets the handle before returning.
 * onHeaderLine and onBodyBytes share one Transfer record, which passes the final status to the
 * ReplyHandler once, before any body bytes, and keeps a handler's exception until the transfer has
 * ended. libcurl's process-wide set-up is made on first use.
 */
#include "platform/Http.h"

#include "platform/Application.h"

#include <QRegularExpression>
#include <curl/curl.h>
#include <exception>

#ifndef CURL_WRITEFUNC_ERROR
// Any return other than the byte count handed to a callback makes libcurl end the transfer with
// CURLE_WRITE_ERROR, which outcomeOf then reads.
#define CURL_WRITEFUNC_ERROR 0xFFFFFFFF
#endif

namespace platform {

namespace {

// libcurl's process-wide set-up, made once on first use and undone at exit.
class CurlLibrary {
public:
    // Records whether the global set-up succeeded, so that cleanup runs only after a successful
    // init.
    CurlLibrary() : m_ready(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
    ~CurlLibrary() {
        if (m_ready)
            curl_global_cleanup();
    }
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;
    [[nodiscard]] bool ready() const { return m_ready; }

private:
    bool m_ready;
};

bool curlReady() {
    // A function-local static is built once, even across threads, and destroyed at exit; a failed
    // init is not tried again.
    static const CurlLibrary library;
    return library.ready();
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Yields nullopt when libcurl cannot give the part; otherwise the libcurl-allocated text is copied
// and then freed through CurlFree.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK)
        return std::nullopt;
    const std::unique_ptr<char, CurlFree> text(raw);
    return std::string(text.get());
}

// What one transfer needs inside libcurl's callbacks.
struct Transfer {
    // A reference to the caller's handler, which must outlive the transfer; send keeps both on its
    // own stack.
    const ReplyHandler& handler;
    CURL* easy;
    // Makes onStatus run at most once per transfer, whether it is first reached at the end of the
    // header or at the first body bytes.
    bool statusTold = false;
    bool stopped = false;
    std::exception_ptr error{};

    [[nodiscard]] long responseCode() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    // Later calls return true without calling the handler again; a missing onStatus accepts any
    // status.
    bool tellStatus() {
        if (statusTold)
            return true;
        statusTold = true;
        return !handler.onStatus || handler.onStatus(static_cast<int>(responseCode()));
    }

    // Runs one step of the handler; an exception must not cross libcurl.
    template <typename Step> bool guard(Step&& step) {
        // A false result or a caught exception sets stopped, so the write error that follows is
        // mapped to Stopped rather than Failed.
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

size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line(data, length);
    // Only the blank line that ends a header block is acted on; every other header line is
    // accepted unread.
    if (line != "\r\n" && line != "\n")
        return length;
    // An interim reply (1xx) is followed by another header.
    const long code = transfer.responseCode();
    // For "100 Continue" followed by "200 OK", the first blank line is passed over and the second
    // reports 200.
    if (code >= 100 && code < 200)
        return length;
    return transfer.guard([&] { return transfer.tellStatus(); }) ? length : CURL_WRITEFUNC_ERROR;
}

size_t onBodyBytes(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // tellStatus does nothing once the header end has already reported; if it returns false,
    // onBody never sees these bytes.
    const bool more = transfer.guard([&] {
        return transfer.tellStatus() && (!transfer.handler.onBody ||
                                         transfer.handler.onBody(std::string_view(data, length)));
    });
    return more ? length : CURL_WRITEFUNC_ERROR;
}

HttpOutcome outcomeOf(CURLcode code, bool stopped) {
    switch (code) {
    case CURLE_OK:
        return HttpOutcome::Completed;
    case CURLE_WRITE_ERROR:
        // A write error without stopped set did not come from the handler, so it counts as a plain
        // failure.
        return stopped ? HttpOutcome::Stopped : HttpOutcome::Failed;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpOutcome::CouldNotResolve;
    case CURLE_COULDNT_CONNECT:
        return HttpOutcome::CouldNotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpOutcome::TimedOut;
    case CURLE_SEND_ERROR:
        return HttpOutcome::SendFailed;
    case CURLE_RECV_ERROR:
        return HttpOutcome::ReceiveFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_PARTIAL_FILE:
    case CURLE_BAD_CONTENT_ENCODING:
        return HttpOutcome::BadReply;
    default:
        return HttpOutcome::Failed;
    }
}

} // namespace

std::optional<UrlParts> parseUrl(const QString& url) {
    const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle)
        return std::nullopt;
    // libcurl also takes "http:/host" and "http:host"; an address here names
    // its scheme and then "//".
    static const QRegularExpression absolute(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    // "http:host" fails this check and yields nullopt before libcurl sees it.
    if (!absolute.match(url).hasMatch())
        return std::nullopt;
    const QByteArray text = url.toUtf8();
    // CURLU_NON_SUPPORT_SCHEME lets schemes that libcurl was not built for still parse, so they
    // come back as kServiceOther.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.constData(), CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK)
        return std::nullopt;

    const auto scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    const auto host = urlPart(handle.get(), CURLUPART_HOST);
    const auto path = urlPart(handle.get(), CURLUPART_PATH);
    if (!scheme || !host || host->empty() || !path)
        return std::nullopt;

    UrlParts parts;
    parts.serviceType = *scheme == "http" ? kServiceHttp : kServiceOther;
    parts.server = QString::fromStdString(*host);
    parts.object = QString::fromStdString(*path);
    if (const auto query = urlPart(handle.get(), CURLUPART_QUERY))
        parts.object += u'?' + QString::fromStdString(*query);
    // A scheme that libcurl does not know has no usual port: 0 then.
    if (const auto port = urlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
        const int number = QString::fromStdString(*port).toInt();
        if (number < 0 || number > 0xFFFF)
            return std::nullopt;
        parts.port = static_cast<std::uint16_t>(number);
    }
    return parts;
}

void HttpRequest::EasyDeleter::operator()(void* easy) const {
    curl_easy_cleanup(easy);
}

HttpRequest::HttpRequest(const QString& server, std::uint16_t port, const QString& object,
                         HttpLimits limits)
    : m_limits(limits) {
    const QString path = object.startsWith(u'/') ? object : u'/' + object;
    m_url = "http://" + server.toStdString() + ':' + std::to_string(port) + path.toStdString();
    // When the global set-up failed, m_easy stays null and each send returns CouldNotStart.
    if (curlReady())
        m_easy.reset(curl_easy_init());
}

HttpRequest::~HttpRequest() = default;

HttpResult HttpRequest::send(const std::vector<std::string>& headerLines, std::string_view body,
                             const ReplyHandler& handler) {
    CURL* const easy = m_easy.get();
    if (!easy)
        return {HttpOutcome::CouldNotStart, 0};

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    // An empty "Accept:" keeps libcurl from naming accept types of its own.
    std::vector<std::string> lines = headerLines;
    lines.emplace_back("Accept:");
    for (const std::string& line : lines) {
        // curl_slist_append returns the head of the longer list, which is the same head once one
        // exists, so the old pointer is released rather than freed; on null, the list built so far
        // stays owned and is freed on return.
        curl_slist* const longer = curl_slist_append(headers.get(), line.c_str());
        if (!longer)
            return {HttpOutcome::CouldNotStart, 0};
        (void)headers.release();
        headers.reset(longer);
    }

    // Transfer's address goes into HEADERDATA and WRITEDATA, which is why the handle is reset
    // before this frame ends.
    Transfer transfer{handler, easy};
    // libcurl reads the body from elsewhere when the data pointer is null.
    const char* const bodyData = body.empty() ? "" : body.data();
    const QByteArray agent = applicationTitle().toUtf8();
    // The && chain stops at the first option that fails, leaving result as CouldNotStart; the body
    // size is set explicitly, so bytes after a NUL in the body are sent too.
    const bool prepared =
        curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0}) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTP09_ALLOWED, 0L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size())) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodyData) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.constData()) == CURLE_OK &&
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

    HttpResult result{HttpOutcome::CouldNotStart, 0};
    if (prepared) {
        const CURLcode code = curl_easy_perform(easy);
        // The status is read after the transfer, so it is 0 when no status line arrived.
        result = {outcomeOf(code, transfer.stopped), static_cast<int>(transfer.responseCode())};
    }
    // The handle must not keep pointers to this call's locals.
    curl_easy_reset(easy);
    // A handler's exception is rethrown only after the reset, so the handle stays usable for a
    // later send.
    if (transfer.error)
        std::rethrow_exception(transfer.error);
    return result;
}

} // namespace platform
