#include "core/http_client.h"

#include "core/curl_library.h"
#include "platform/quit_signals.h"

#include <QUrl>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

namespace norvellix {

namespace {

constexpr long kMaxRedirects = 30;

// libcurl, loaded by the first request.
const CurlApi &curl()
{
    QString error;
    const CurlApi *api = curl_api(&error);
    if (!api)
        throw HttpError(error.toStdString());
    return *api;
}

struct CurlHandleDeleter {
    void operator()(CURL *handle) const { curl().easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist *list) const { curl().slist_free_all(list); }
};

// The state of one transfer, shared with libcurl's callbacks. No exception may cross libcurl's
// C frames: a callback stores what was thrown and asks libcurl to stop.
struct Transfer {
    CURL *handle = nullptr;
    const HttpHeadHandler *on_head = nullptr;
    const HttpChunkHandler *on_chunk = nullptr;

    // The response being received; reset by every status line, so after redirects it is the
    // final one.
    int line_status = 0;
    QString line_reason;
    std::vector<std::pair<QByteArray, QByteArray>> headers;

    bool head_delivered = false;
    std::exception_ptr failure;
    const std::atomic<bool> *stopped = nullptr;

    // The inactivity limit, on libcurl's own transfer clock.
    curl_off_t idle_limit_us = 0;
    curl_off_t last_received = -1;
    curl_off_t last_activity_us = 0;

    // Hands the final response's head over once; an error status ends the request here.
    void deliver_head()
    {
        if (head_delivered)
            return;
        head_delivered = true;
        HttpResponseHead head;
        long status = 0;
        curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        head.status = static_cast<int>(status);
        head.reason = head.status == line_status ? line_reason : QString();
        if (head.reason.isEmpty())
            head.reason = standard_reason_phrase(head.status);
        char *effective_url = nullptr;
        curl().easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective_url);
        head.url = effective_url ? QString::fromUtf8(effective_url) : QString();
        head.headers = headers;
        if (head.status >= 400 && head.status <= 599)
            throw HttpError(http_status_error_text(head.status, head.reason, head.url).toStdString());
        if (on_head && *on_head)
            (*on_head)(head);
    }
};

size_t on_header_line(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t length = size * count;
    try {
        QByteArray line(data, static_cast<qsizetype>(length));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("HTTP/")) {
            // "HTTP/1.1 404 Not Found": a new response begins (a redirect hop or a 1xx).
            const QList<QByteArray> parts = line.split(' ');
            transfer->line_status = parts.size() > 1 ? parts[1].toInt() : 0;
            const qsizetype reason_start = parts.size() > 2 ? parts[0].size() + parts[1].size() + 2 : line.size();
            transfer->line_reason = QString::fromLatin1(line.mid(reason_start).trimmed());
            transfer->headers.clear();
            return length;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            transfer->headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0;
    }
    return length;
}

size_t on_body_data(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t length = size * count;
    try {
        transfer->deliver_head();
        for (size_t offset = 0; offset < length;) {
            const size_t piece = std::min(length - offset, static_cast<size_t>(HttpClient::max_chunk_size));
            if (transfer->on_chunk && *transfer->on_chunk)
                (*transfer->on_chunk)(QByteArrayView(data + offset, static_cast<qsizetype>(piece)));
            offset += piece;
        }
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0; // not the length given: libcurl ends the transfer
    }
    return length;
}

// libcurl's low-speed check averages over several seconds, so a stall would be noticed late;
// this ends a transfer once nothing has arrived for the whole limit.
int on_progress(void *user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(user);
    // A quit ends the transfer here, whether data flows or not.
    if (transfer->stopped && transfer->stopped->load()) {
        try {
            throw HttpError(HttpClient::kTransfersStopped);
        } catch (...) {
            transfer->failure = std::current_exception();
        }
        return 1;
    }
    curl_off_t now_us = 0;
    if (curl().easy_getinfo(transfer->handle, CURLINFO_TOTAL_TIME_T, &now_us) != CURLE_OK)
        return 0;
    if (received != transfer->last_received) {
        transfer->last_received = received;
        transfer->last_activity_us = now_us;
        return 0;
    }
    if (now_us - transfer->last_activity_us <= transfer->idle_limit_us)
        return 0;
    try {
        throw HttpError("Operation timed out: no data arrived for " + std::to_string(transfer->idle_limit_us / 1000000)
            + " seconds");
    } catch (...) {
        transfer->failure = std::current_exception();
    }
    return 1;
}

void set_option(CURL *handle, CURLoption option, long value)
{
    if (curl().easy_setopt(handle, option, value) != CURLE_OK)
        throw HttpError("the HTTPS client could not be set up");
}

void set_option(CURL *handle, CURLoption option, const void *value)
{
    if (curl().easy_setopt(handle, option, value) != CURLE_OK)
        throw HttpError("the HTTPS client could not be set up");
}

bool has_control_character(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace

std::optional<QByteArray> HttpResponseHead::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

CurlHttpClient::CurlHttpClient(QString ca_file)
    : ca_file_(std::move(ca_file))
{
}

void CurlHttpClient::get(const QString &url, const HttpHeaders &headers, int timeout_s, const HttpHeadHandler &on_head,
    const HttpChunkHandler &on_chunk)
{
    if (transfers_stopped())
        throw HttpError(kTransfersStopped);
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        throw HttpError(("only https addresses are accepted: " + address.toString(QUrl::RemoveUserInfo)).toStdString());

    const std::unique_ptr<CURL, CurlHandleDeleter> handle(curl().easy_init());
    if (!handle)
        throw HttpError("the HTTPS client could not be set up");
    std::unique_ptr<curl_slist, CurlListDeleter> header_list;
    for (const auto &[name, value] : headers) {
        // A line break would start a header of its own; the text is not repeated here, since a
        // value may be a secret.
        if (has_control_character(name) || has_control_character(value))
            throw HttpError(("the request header \"" + name.toStdString() + "\" holds a control character"));
        const QByteArray line = name.toUtf8() + ": " + value.toUtf8();
        curl_slist *appended = curl().slist_append(header_list.get(), line.constData());
        if (!appended)
            throw HttpError("the HTTPS client could not be set up");
        header_list.release();
        header_list.reset(appended);
    }

    char error_buffer[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.handle = handle.get();
    transfer.on_head = &on_head;
    transfer.on_chunk = &on_chunk;
    transfer.stopped = &stopped_;
    transfer.idle_limit_us = static_cast<curl_off_t>(timeout_s) * 1000000;
    const QByteArray url_bytes = address.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray ca_file = ca_file_.toLocal8Bit();
    CURL *h = handle.get();

    set_option(h, CURLOPT_URL, url_bytes.constData());
    set_option(h, CURLOPT_ERRORBUFFER, error_buffer);
    set_option(h, CURLOPT_NOSIGNAL, 1L);
    set_option(h, CURLOPT_PROTOCOLS_STR, "https");
    set_option(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set_option(h, CURLOPT_FOLLOWLOCATION, 1L);
    set_option(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    set_option(h, CURLOPT_SSL_VERIFYPEER, 1L);
    set_option(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // HTTP/2 has no reason phrases, and the status texts carry them.
    set_option(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The time-out bounds the connection and every wait for data, never the whole transfer:
    // on_progress ends a transfer that received nothing for that long, libcurl's low-speed
    // check (an average below one byte a second) stays as a backstop.
    set_option(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_s));
    set_option(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set_option(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeout_s));
    set_option(h, CURLOPT_BUFFERSIZE, static_cast<long>(max_chunk_size));
    set_option(h, CURLOPT_HTTPHEADER, header_list.get());
    if (curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header_line) != CURLE_OK
        || curl().easy_setopt(h, CURLOPT_HEADERDATA, &transfer) != CURLE_OK
        || curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body_data) != CURLE_OK
        || curl().easy_setopt(h, CURLOPT_WRITEDATA, &transfer) != CURLE_OK
        || curl().easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress) != CURLE_OK
        || curl().easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) != CURLE_OK
        || curl().easy_setopt(h, CURLOPT_NOPROGRESS, 0L) != CURLE_OK)
        throw HttpError("the HTTPS client could not be set up");
    if (!ca_file.isEmpty()) {
        set_option(h, CURLOPT_CAINFO, ca_file.constData());
        set_option(h, CURLOPT_CAPATH, static_cast<const void *>(nullptr));
    }

    const CURLcode result = curl().easy_perform(h);
    if (transfer.failure)
        std::rethrow_exception(transfer.failure);
    if (result != CURLE_OK) {
        const QString text = error_buffer[0] != '\0' ? QString::fromUtf8(error_buffer).trimmed()
                                                     : QString::fromUtf8(curl().easy_strerror(result));
        throw HttpError(text.toStdString());
    }
    // An empty body: no chunk came, but the head still counts.
    transfer.deliver_head();
}

HttpLibraryScope::HttpLibraryScope()
{
    ignore_broken_pipes();
}

HttpLibraryScope::~HttpLibraryScope()
{
    release_curl_api();
}

QString standard_reason_phrase(int status)
{
    struct Phrase {
        int status;
        const char *text;
    };
    static constexpr Phrase kPhrases[] = {
        { 100, "Continue" },
        { 101, "Switching Protocols" },
        { 200, "OK" },
        { 201, "Created" },
        { 202, "Accepted" },
        { 203, "Non-Authoritative Information" },
        { 204, "No Content" },
        { 205, "Reset Content" },
        { 206, "Partial Content" },
        { 300, "Multiple Choices" },
        { 301, "Moved Permanently" },
        { 302, "Found" },
        { 303, "See Other" },
        { 304, "Not Modified" },
        { 307, "Temporary Redirect" },
        { 308, "Permanent Redirect" },
        { 400, "Bad Request" },
        { 401, "Unauthorized" },
        { 402, "Payment Required" },
        { 403, "Forbidden" },
        { 404, "Not Found" },
        { 405, "Method Not Allowed" },
        { 406, "Not Acceptable" },
        { 407, "Proxy Authentication Required" },
        { 408, "Request Timeout" },
        { 409, "Conflict" },
        { 410, "Gone" },
        { 411, "Length Required" },
        { 412, "Precondition Failed" },
        { 413, "Content Too Large" },
        { 414, "URI Too Long" },
        { 415, "Unsupported Media Type" },
        { 416, "Range Not Satisfiable" },
        { 417, "Expectation Failed" },
        { 418, "I'm a Teapot" },
        { 421, "Misdirected Request" },
        { 422, "Unprocessable Content" },
        { 423, "Locked" },
        { 424, "Failed Dependency" },
        { 425, "Too Early" },
        { 426, "Upgrade Required" },
        { 428, "Precondition Required" },
        { 429, "Too Many Requests" },
        { 431, "Request Header Fields Too Large" },
        { 451, "Unavailable For Legal Reasons" },
        { 500, "Internal Server Error" },
        { 501, "Not Implemented" },
        { 502, "Bad Gateway" },
        { 503, "Service Unavailable" },
        { 504, "Gateway Timeout" },
        { 505, "HTTP Version Not Supported" },
        { 506, "Variant Also Negotiates" },
        { 507, "Insufficient Storage" },
        { 508, "Loop Detected" },
        { 510, "Not Extended" },
        { 511, "Network Authentication Required" },
    };
    for (const Phrase &phrase : kPhrases) {
        if (phrase.status == status)
            return QString::fromLatin1(phrase.text);
    }
    return QString();
}

QString http_status_error_text(int status, const QString &reason, const QString &url)
{
    const QString kind = status < 500 ? QStringLiteral(" Client Error: ") : QStringLiteral(" Server Error: ");
    return QString::number(status) + kind + reason + QStringLiteral(" for url: ") + url;
}

} // namespace norvellix
