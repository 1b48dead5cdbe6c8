#pragma once

#include "core/http_client.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace norvellix::test {

// An HTTPS client scripted per address. Each request is logged with its headers; the answer
// follows the route's redirect hops, then sends its status, headers and chunks as the real
// client would (an error status fails before the head, chunks longer than max_chunk_size are
// split). An address without a route fails like an unknown host.
class FakeHttpClient final : public HttpClient {
public:
    struct Route {
        int status = 200;
        QString reason; // empty: the standard phrase
        std::vector<std::pair<QByteArray, QByteArray>> headers;
        QList<QByteArray> chunks;
        // Fails before any response (no connection, TLS, time-out).
        std::optional<QString> connect_error;
        // The transfer breaks off with this text after the chunks.
        std::optional<QString> error_after_chunks;
        // Answered by the route of this address instead.
        QString redirect_to;
    };
    struct Request {
        QString url;
        HttpHeaders headers;
        int timeout_s = 0;
    };

    // A 200 answer with `body` in one chunk and its Content-Length.
    static Route body(const QByteArray &content);

    void get(const QString &url, const HttpHeaders &headers, int timeout_s, const HttpHeadHandler &on_head,
        const HttpChunkHandler &on_chunk) override;

    // The value of a header of the request, absent when it was not sent.
    static std::optional<QString> header(const Request &request, const QString &name);

    QMap<QString, Route> routes;
    QList<Request> requests;
};

} // namespace norvellix::test
