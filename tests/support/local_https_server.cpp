#include "support/local_https_server.h"

#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>

namespace norvellix::test {

namespace {

constexpr qint64 kWriteAhead = 256 * 1024; // what the server keeps queued on a socket
constexpr qint64 kWritePiece = 64 * 1024;
constexpr int kWaitMs = 30000;

} // namespace

TestCertificate::TestCertificate()
{
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder for the certificate");
        return;
    }
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), key_path(), QStringLiteral("-out"), certificate_path(), QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost") });
    if (!openssl.waitForStarted(kWaitMs)) {
        error_ = QStringLiteral("the openssl command could not be started: ") + openssl.errorString();
        return;
    }
    if (!openssl.waitForFinished(kWaitMs) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        error_ = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
        return;
    }
    if (!QFile::exists(certificate_path()) || !QFile::exists(key_path()))
        error_ = QStringLiteral("openssl made no certificate");
}

std::optional<QByteArray> LocalHttpsServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

LocalHttpsServer::Response LocalHttpsServer::ok(const QByteArray &body)
{
    Response response;
    response.body = body;
    return response;
}

LocalHttpsServer::Response LocalHttpsServer::redirect(const QString &location, int status)
{
    Response response;
    response.status = status;
    response.reason = "Found";
    response.headers = { { "Location", location.toUtf8() } };
    response.body = "moved";
    return response;
}

QByteArray LocalHttpsServer::generated_bytes(qint64 offset, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    char *data = bytes.data();
    for (qint64 i = 0; i < size; ++i) {
        const quint64 position = static_cast<quint64>(offset + i);
        data[i] = static_cast<char>((position * 131u + (position >> 11)) & 0xffu);
    }
    return bytes;
}

// Lives on the server's thread; everything but the shared state runs there.
class LocalHttpsServer::Worker : public QObject {
public:
    explicit Worker(QSslConfiguration configuration)
        : configuration_(std::move(configuration))
    {
    }

    // On the server's thread.
    QString listen()
    {
        server_ = new CountingServer(this);
        server_->setSslConfiguration(configuration_);
        connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (server_->hasPendingConnections()) {
                auto *socket = qobject_cast<QSslSocket *>(server_->nextPendingConnection());
                if (socket)
                    serve(socket);
            }
        });
        if (!server_->listen(QHostAddress::LocalHost, 0))
            return server_->errorString();
        port_ = server_->serverPort();
        return QString();
    }

    // On the server's thread: ends every connection and the listener.
    void shut_down()
    {
        for (const QPointer<QSslSocket> &socket : std::as_const(sockets_)) {
            if (socket)
                socket->abort();
        }
        delete server_;
        server_ = nullptr;
    }

    quint16 port_ = 0;
    mutable std::mutex mutex_;
    QMap<QString, Response> routes_;
    QList<Request> requests_;
    int connections_ = 0;

private:
    class CountingServer : public QSslServer {
    public:
        CountingServer(Worker *worker)
            : QSslServer(worker)
            , worker_(worker)
        {
        }

    protected:
        void incomingConnection(qintptr handle) override
        {
            {
                std::lock_guard lock(worker_->mutex_);
                ++worker_->connections_;
            }
            QSslServer::incomingConnection(handle);
        }

    private:
        Worker *worker_;
    };

    // One answer per connection.
    struct Exchange {
        QByteArray received;
        bool answered = false;
        Response response;
        qint64 body_size = 0;
        qint64 limit = 0; // body bytes to send before stalling, dropping or finishing
        qint64 sent = 0;
        bool closing = false;
    };

    void serve(QSslSocket *socket)
    {
        sockets_.append(socket);
        auto exchange = std::make_shared<Exchange>();
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QIODevice::readyRead, socket, [this, socket, exchange] {
            exchange->received += socket->readAll();
            if (exchange->answered || !exchange->received.contains("\r\n\r\n"))
                return;
            exchange->answered = true;
            answer(socket, exchange);
        });
        // Encrypted data waits in a buffer of its own: both signals may free room.
        const auto resume = [this, socket, exchange] {
            if (exchange->answered && exchange->response.interval_ms <= 0)
                pump(socket, *exchange);
        };
        connect(socket, &QIODevice::bytesWritten, socket, resume);
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, resume);
        if (socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(socket, &QIODevice::readyRead, Qt::QueuedConnection);
    }

    void answer(QSslSocket *socket, const std::shared_ptr<Exchange> &exchange)
    {
        Request request;
        const QList<QByteArray> lines = exchange->received.left(exchange->received.indexOf("\r\n\r\n")).split('\n');
        const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
        request.method = request_line.value(0);
        request.path = request_line.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.emplace_back(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        Response response;
        {
            std::lock_guard lock(mutex_);
            requests_.append(request);
            const QString path = QString::fromUtf8(request.path);
            if (routes_.contains(path)) {
                response = routes_.value(path);
            } else {
                response.status = 404;
                response.reason = "Not Found";
                response.body = "no such route";
            }
        }
        exchange->response = response;
        exchange->body_size = response.generated_size ? *response.generated_size : response.body.size();
        exchange->limit = exchange->body_size;
        if (response.stall_after)
            exchange->limit = std::min(exchange->limit, *response.stall_after);
        if (response.drop_after)
            exchange->limit = std::min(exchange->limit, *response.drop_after);

        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
        for (const auto &[name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        if (response.content_length)
            head += "Content-Length: " + QByteArray::number(exchange->body_size) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);

        if (response.interval_ms > 0 && response.piece_size > 0) {
            auto *timer = new QTimer(socket);
            timer->setInterval(response.interval_ms);
            connect(timer, &QTimer::timeout, socket, [this, socket, exchange, timer] {
                const qint64 piece = std::min(exchange->response.piece_size, exchange->limit - exchange->sent);
                if (piece > 0) {
                    socket->write(body_bytes(*exchange, exchange->sent, piece));
                    exchange->sent += piece;
                }
                if (exchange->sent >= exchange->limit) {
                    timer->stop();
                    finish(socket, *exchange);
                }
            });
            timer->start();
            return;
        }
        pump(socket, *exchange);
    }

    static QByteArray body_bytes(const Exchange &exchange, qint64 offset, qint64 size)
    {
        if (exchange.response.generated_size)
            return generated_bytes(offset, size);
        return exchange.response.body.mid(offset, size);
    }

    // Keeps a bounded amount queued, so a large body is never held whole.
    void pump(QSslSocket *socket, Exchange &exchange)
    {
        while (
            exchange.sent < exchange.limit && socket->bytesToWrite() + socket->encryptedBytesToWrite() < kWriteAhead) {
            const qint64 piece = std::min(kWritePiece, exchange.limit - exchange.sent);
            socket->write(body_bytes(exchange, exchange.sent, piece));
            exchange.sent += piece;
        }
        if (exchange.sent >= exchange.limit)
            finish(socket, exchange);
    }

    void finish(QSslSocket *socket, Exchange &exchange)
    {
        if (exchange.closing)
            return;
        const bool stalled = exchange.response.stall_after && exchange.sent == *exchange.response.stall_after
            && exchange.sent < exchange.body_size;
        if (stalled)
            return;
        exchange.closing = true;
        socket->disconnectFromHost(); // after what is queued has gone out
    }

    QSslConfiguration configuration_;
    QSslServer *server_ = nullptr;
    QList<QPointer<QSslSocket>> sockets_;
};

LocalHttpsServer::LocalHttpsServer(const TestCertificate &certificate)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QFile certificate_file(certificate.certificate_path());
    QFile key_file(certificate.key_path());
    if (certificate_file.open(QIODevice::ReadOnly) && key_file.open(QIODevice::ReadOnly)) {
        configuration.setLocalCertificate(QSslCertificate(certificate_file.readAll(), QSsl::Pem));
        configuration.setPrivateKey(QSslKey(key_file.readAll(), QSsl::Ec, QSsl::Pem));
    }
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    thread_ = std::make_unique<QThread>();
    worker_ = new Worker(configuration);
    worker_->moveToThread(thread_.get());
}

LocalHttpsServer::~LocalHttpsServer()
{
    if (thread_->isRunning()) {
        QMetaObject::invokeMethod(
            worker_, [this] { worker_->shut_down(); }, Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait(kWaitMs);
    }
    delete worker_;
}

QString LocalHttpsServer::start()
{
    thread_->start();
    QString error;
    QMetaObject::invokeMethod(
        worker_, [this, &error] { error = worker_->listen(); }, Qt::BlockingQueuedConnection);
    return error;
}

quint16 LocalHttpsServer::port() const
{
    return worker_->port_;
}

QString LocalHttpsServer::url(const QString &path, const QString &host) const
{
    return QStringLiteral("https://%1:%2%3").arg(host).arg(port()).arg(path);
}

void LocalHttpsServer::route(const QString &path, const Response &response)
{
    std::lock_guard lock(worker_->mutex_);
    worker_->routes_.insert(path, response);
}

QList<LocalHttpsServer::Request> LocalHttpsServer::requests() const
{
    std::lock_guard lock(worker_->mutex_);
    return worker_->requests_;
}

QList<LocalHttpsServer::Request> LocalHttpsServer::requests_for(const QString &path) const
{
    QList<Request> found;
    for (const Request &request : requests()) {
        if (request.path == path.toUtf8())
            found.append(request);
    }
    return found;
}

int LocalHttpsServer::connections() const
{
    std::lock_guard lock(worker_->mutex_);
    return worker_->connections_;
}

} // namespace norvellix::test
