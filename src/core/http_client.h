#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norvellix {

// A request that failed: no connection, TLS, a time-out, a refused address, a final status from
// 400 to 599, or a callback that threw (its text). The text never holds a request header.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Header names and values in the order they are sent.
using HttpHeaders = std::vector<std::pair<QString, QString>>;

// The final response of a request, after every redirect.
struct HttpResponseHead {
    int status = 0;
    QString reason; // the status line's phrase, or the standard one when the server sent none
    QString url; // the address that answered
    std::vector<std::pair<QByteArray, QByteArray>> headers; // as received

    // The value of the first header of that name (compared without regard to case).
    std::optional<QByteArray> header(QByteArrayView name) const;
};

using HttpHeadHandler = std::function<void(const HttpResponseHead &head)>;
using HttpChunkHandler = std::function<void(QByteArrayView chunk)>;

// Blocking HTTPS GET. The calling thread waits for the whole exchange and no Qt event is
// processed meanwhile.
class HttpClient {
public:
    // Largest piece of the body handed to a chunk handler.
    static constexpr qsizetype max_chunk_size = 262144;

    virtual ~HttpClient() = default;

    // The program is quitting: a transfer in progress ends at its next progress report (libcurl
    // makes one at least once a second) and every later request fails at once, with HttpError
    // kTransfersStopped. Safe from any thread.
    void stop_transfers() { stopped_.store(true); }
    bool transfers_stopped() const { return stopped_.load(); }
    static constexpr const char *kTransfersStopped = "the transfer was stopped because Norvellix is quitting";

    // GETs `url` (https only, redirects followed) with `headers`. `timeout_s` bounds the
    // connection and every wait for data, never the whole transfer. `on_head` (may be empty) is
    // called once, for the final response, before any chunk; `on_chunk` with each non-empty piece
    // of the body, at most max_chunk_size bytes. Throws HttpError; an exception thrown by a
    // handler ends the transfer and reaches the caller as it was thrown.
    virtual void get(const QString &url, const HttpHeaders &headers, int timeout_s, const HttpHeadHandler &on_head,
        const HttpChunkHandler &on_chunk)
        = 0;

protected:
    std::atomic<bool> stopped_ { false };
};

// libcurl with certificate verification, https for the address and every redirect (at most
// 30), HTTP/1.1 and no total time-out. A custom Authorization header is not carried to
// another host, port or scheme after a redirect.
class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient() = default;
    // Trusts only the certificates in `ca_file` (PEM) instead of the system's; for tests.
    explicit CurlHttpClient(QString ca_file);

    void get(const QString &url, const HttpHeaders &headers, int timeout_s, const HttpHeadHandler &on_head,
        const HttpChunkHandler &on_chunk) override;

private:
    QString ca_file_;
};

// The library's process-wide scope: SIGPIPE ignored at once; libcurl, which the first transfer
// loads and initialises (curl_api), released when the scope ends. Made once in main and kept for
// the life of the process.
class HttpLibraryScope {
public:
    HttpLibraryScope();
    ~HttpLibraryScope();
    HttpLibraryScope(const HttpLibraryScope &) = delete;
    HttpLibraryScope &operator=(const HttpLibraryScope &) = delete;
};

// The standard reason phrase of a status code ("Not Found"), empty for an unknown code.
QString standard_reason_phrase(int status);
// The failure text of an error status: "404 Client Error: Not Found for url: <url>" (400 to
// 499) or "503 Server Error: ..." (500 to 599).
QString http_status_error_text(int status, const QString &reason, const QString &url);

} // namespace norvellix
