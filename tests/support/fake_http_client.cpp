#include "support/fake_http_client.h"

#include <QUrl>

#include <algorithm>

namespace norvellix::test {

FakeHttpClient::Route FakeHttpClient::body(const QByteArray &content)
{
    Route route;
    route.headers = { { "Content-Length", QByteArray::number(content.size()) } };
    route.chunks = { content };
    return route;
}

std::optional<QString> FakeHttpClient::header(const Request &request, const QString &name)
{
    for (const auto &[key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

void FakeHttpClient::get(const QString &url, const HttpHeaders &headers, int timeout_s, const HttpHeadHandler &on_head,
    const HttpChunkHandler &on_chunk)
{
    requests.append({ url, headers, timeout_s });
    if (QUrl(url).scheme() != QLatin1String("https"))
        throw HttpError(("only https addresses are accepted: " + url).toStdString());
    QString current = url;
    for (int hops = 0;; ++hops) {
        if (!routes.contains(current))
            throw HttpError(("Could not resolve host: " + QUrl(current).host()).toStdString());
        const Route &route = routes[current];
        if (route.connect_error)
            throw HttpError(route.connect_error->toStdString());
        if (route.redirect_to.isEmpty())
            break;
        if (hops == 30)
            throw HttpError("Maximum (30) redirects followed");
        current = route.redirect_to;
    }
    const Route &route = routes[current];
    HttpResponseHead head;
    head.status = route.status;
    head.reason = route.reason.isEmpty() ? standard_reason_phrase(route.status) : route.reason;
    head.url = current;
    head.headers = route.headers;
    if (head.status >= 400 && head.status <= 599)
        throw HttpError(http_status_error_text(head.status, head.reason, head.url).toStdString());
    if (on_head)
        on_head(head);
    for (const QByteArray &chunk : route.chunks) {
        for (qsizetype offset = 0; offset < chunk.size(); offset += max_chunk_size) {
            if (on_chunk)
                on_chunk(QByteArrayView(chunk).sliced(offset, std::min(max_chunk_size, chunk.size() - offset)));
        }
    }
    if (route.error_after_chunks)
        throw HttpError(route.error_after_chunks->toStdString());
}

} // namespace norvellix::test
