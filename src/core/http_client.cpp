#include "core/http_client.h"

#include "platform/quit_signals.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

namespace norvellix {

namespace {

constexpr long kMaxRedirects = 30;

struct CurlHandleDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct CurlListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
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
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        head.status = static_cast<int>(status);
        head.reason = head.status == line_status ? line_reason : QString();
        if (head.reason.isEmpty())
            head.reason = standard_reason_phrase(head.status);
        char *effective_url = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective_url);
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
    curl_off_t now_us = 0;
    if (curl_easy_getinfo(transfer->handle, CURLINFO_TOTAL_TIME_T, &now_us) != CURLE_OK)
        return 0;
    if (received != transfer->last_received) {
        transfer->last_received = received;
        transfer->last_activity_us = now_us;
        return 0;
    }
    if (now_us - transfer->last_activity_us <= transfer->idle_limit_us)
        return 0;
    try {
        throw HttpError("Operation timed out: no data arrived for "
            + std::to_string(transfer->idle_limit_us / 1000000) + " seconds");
    } catch (...) {
        transfer->failure = std::current_exception();
    }
    return 1;
}

void set_option(CURL *handle, CURLoption option, long value)
{
    if (curl_easy_setopt(handle, option, value) != CURLE_OK)
        throw HttpError("the HTTPS client could not be set up");
}

void set_option(CURL *handle, CURLoption option, const void *value)
{
    if (curl_easy_setopt(handle, option, value) != CURLE_OK)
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
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty())
        throw HttpError(("only https addresses are accepted: " + address.toString(QUrl::RemoveUserInfo)).toStdString());

    const std::unique_ptr<CURL, CurlHandleDeleter> handle(curl_easy_init());
    if (!handle)
        throw HttpError("the HTTPS client could not be set up");
    std::unique_ptr<curl_slist, CurlListDeleter> header_list;
    for (const auto &[name, value] : headers) {
        // A line break would start a header of its own; the text is not repeated here, since a
        // value may be a secret.
        if (has_control_character(name) || has_control_character(value))
            throw HttpError(("the request header \"" + name.toStdString() + "\" holds a control character"));
        const QByteArray line = name.toUtf8() + ": " + value.toUtf8();
        curl_slist *appended = curl_slist_append(header_list.get(), line.constData());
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
    // The time-out bounds the connection and every wait for data, never the whole transfer: an
    // average below one byte a second over that many seconds ends it.
    set_option(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_s));
    set_option(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    set_option(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeout_s));
    set_option(h, CURLOPT_BUFFERSIZE, static_cast<long>(max_chunk_size));
    set_option(h, CURLOPT_HTTPHEADER, header_list.get());
    if (curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header_line) != CURLE_OK
        || curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer) != CURLE_OK
        || curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body_data) != CURLE_OK
        || curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer) != CURLE_OK
        || curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress) != CURLE_OK
        || curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) != CURLE_OK
        || curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) != CURLE_OK)
        throw HttpError("the HTTPS client could not be set up");
    if (!ca_file.isEmpty()) {
        set_option(h, CURLOPT_CAINFO, ca_file.constData());
        set_option(h, CURLOPT_CAPATH, static_cast<const void *>(nullptr));
    }

    const CURLcode result = curl_easy_perform(h);
    if (transfer.failure)
        std::rethrow_exception(transfer.failure);
    if (result != CURLE_OK) {
        const QString text = error_buffer[0] != '\0' ? QString::fromUtf8(error_buffer).trimmed()
                                                     : QString::fromUtf8(curl_easy_strerror(result));
        throw HttpError(text.toStdString());
    }
    // An empty body: no chunk came, but the head still counts.
    transfer.deliver_head();
}

HttpLibraryScope::HttpLibraryScope()
{
    ignore_broken_pipes();
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw HttpError("the HTTPS library could not be initialised");
}

HttpLibraryScope::~HttpLibraryScope()
{
    curl_global_cleanup();
}

QString standard_reason_phrase(int status)
{
    switch (status) {
    case 100: return QStringLiteral("Continue");
    case 101: return QStringLiteral("Switching Protocols");
    case 200: return QStringLiteral("OK");
    case 201: return QStringLiteral("Created");
    case 202: return QStringLiteral("Accepted");
    case 203: return QStringLiteral("Non-Authoritative Information");
    case 204: return QStringLiteral("No Content");
    case 205: return QStringLiteral("Reset Content");
    case 206: return QStringLiteral("Partial Content");
    case 300: return QStringLiteral("Multiple Choices");
    case 301: return QStringLiteral("Moved Permanently");
    case 302: return QStringLiteral("Found");
    case 303: return QStringLiteral("See Other");
    case 304: return QStringLiteral("Not Modified");
    case 307: return QStringLiteral("Temporary Redirect");
    case 308: return QStringLiteral("Permanent Redirect");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 402: return QStringLiteral("Payment Required");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 406: return QStringLiteral("Not Acceptable");
    case 407: return QStringLiteral("Proxy Authentication Required");
    case 408: return QStringLiteral("Request Timeout");
    case 409: return QStringLiteral("Conflict");
    case 410: return QStringLiteral("Gone");
    case 411: return QStringLiteral("Length Required");
    case 412: return QStringLiteral("Precondition Failed");
    case 413: return QStringLiteral("Content Too Large");
    case 414: return QStringLiteral("URI Too Long");
    case 415: return QStringLiteral("Unsupported Media Type");
    case 416: return QStringLiteral("Range Not Satisfiable");
    case 417: return QStringLiteral("Expectation Failed");
    case 418: return QStringLiteral("I'm a Teapot");
    case 421: return QStringLiteral("Misdirected Request");
    case 422: return QStringLiteral("Unprocessable Content");
    case 423: return QStringLiteral("Locked");
    case 424: return QStringLiteral("Failed Dependency");
    case 425: return QStringLiteral("Too Early");
    case 426: return QStringLiteral("Upgrade Required");
    case 428: return QStringLiteral("Precondition Required");
    case 429: return QStringLiteral("Too Many Requests");
    case 431: return QStringLiteral("Request Header Fields Too Large");
    case 451: return QStringLiteral("Unavailable For Legal Reasons");
    case 500: return QStringLiteral("Internal Server Error");
    case 501: return QStringLiteral("Not Implemented");
    case 502: return QStringLiteral("Bad Gateway");
    case 503: return QStringLiteral("Service Unavailable");
    case 504: return QStringLiteral("Gateway Timeout");
    case 505: return QStringLiteral("HTTP Version Not Supported");
    case 506: return QStringLiteral("Variant Also Negotiates");
    case 507: return QStringLiteral("Insufficient Storage");
    case 508: return QStringLiteral("Loop Detected");
    case 510: return QStringLiteral("Not Extended");
    case 511: return QStringLiteral("Network Authentication Required");
    default: return QString();
    }
}

QString http_status_error_text(int status, const QString &reason, const QString &url)
{
    const QString kind = status < 500 ? QStringLiteral(" Client Error: ") : QStringLiteral(" Server Error: ");
    return QString::number(status) + kind + reason + QStringLiteral(" for url: ") + url;
}

} // namespace norvellix
