#include "support/local_smtp_server.h"

#include "support/local_https_server.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <mutex>

namespace norvellix::test {

namespace {

constexpr int kWaitMs = 30000;

} // namespace

// Lives on the server's thread; only the recorded sessions are shared.
class LocalSmtpServer::Worker : public QObject {
public:
    Worker(QSslConfiguration configuration, Mode mode, QByteArray user, QByteArray password)
        : configuration_(std::move(configuration))
        , mode_(mode)
        , user_(std::move(user))
        , password_(std::move(password))
    {
    }

    QString listen()
    {
        server_ = new Listener(this);
        if (!server_->listen(QHostAddress::LocalHost, 0))
            return server_->errorString();
        port_ = server_->serverPort();
        return QString();
    }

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
    QList<Session> sessions_;

private:
    class Listener : public QTcpServer {
    public:
        explicit Listener(Worker *worker)
            : QTcpServer(worker)
            , worker_(worker)
        {
        }

    protected:
        void incomingConnection(qintptr handle) override { worker_->accept(handle); }

    private:
        Worker *worker_;
    };

    enum class State { command, auth_plain, login_user, login_password, data };
    struct Connection {
        int index = 0; // into sessions_
        QByteArray buffer;
        State state = State::command;
        bool tls = false;
        bool authenticated = false;
    };

    void accept(qintptr handle)
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        sockets_.append(socket);
        socket->setSslConfiguration(configuration_);
        auto connection = std::make_shared<Connection>();
        {
            std::lock_guard lock(mutex_);
            connection->index = static_cast<int>(sessions_.size());
            sessions_.append(Session {});
        }
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        if (mode_ == Mode::silent)
            return;
        connect(socket, &QIODevice::readyRead, socket, [this, socket, connection] { read(socket, *connection); });
        connect(socket, &QSslSocket::encrypted, socket, [this, socket, connection] {
            const bool implicit = !connection->tls && mode_ == Mode::implicit_tls;
            connection->tls = true;
            if (implicit)
                socket->write("220 localhost ESMTP ready\r\n");
        });
        if (mode_ == Mode::implicit_tls)
            socket->startServerEncryption();
        else
            socket->write("220 localhost ESMTP ready\r\n");
    }

    void record(const Connection &connection, const std::function<void(Session &)> &change)
    {
        std::lock_guard lock(mutex_);
        change(sessions_[connection.index]);
    }

    void read(QSslSocket *socket, Connection &connection)
    {
        connection.buffer += socket->readAll();
        qsizetype end = 0;
        while ((end = connection.buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = connection.buffer.left(end);
            connection.buffer.remove(0, end + 2);
            handle(socket, connection, line);
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void check_login(QSslSocket *socket, Connection &connection, const QByteArray &user, const QByteArray &password)
    {
        connection.state = State::command;
        connection.authenticated = user == user_ && password == password_;
        record(connection, [&](Session &session) {
            session.auth_user = user;
            session.auth_password = password;
            session.authenticated = connection.authenticated;
        });
        socket->write(connection.authenticated ? "235 2.7.0 Authentication successful\r\n"
                                               : "535 5.7.8 Authentication credentials invalid\r\n");
    }

    void handle(QSslSocket *socket, Connection &connection, const QByteArray &line)
    {
        switch (connection.state) {
        case State::data:
            if (line == ".") {
                connection.state = State::command;
                socket->write("250 2.0.0 Queued\r\n");
                return;
            }
            record(connection,
                [&](Session &session) { session.data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n"; });
            return;
        case State::auth_plain: {
            const QList<QByteArray> parts = QByteArray::fromBase64(line).split('\0');
            check_login(socket, connection, parts.value(1), parts.value(2));
            return;
        }
        case State::login_user:
            login_user_ = QByteArray::fromBase64(line);
            connection.state = State::login_password;
            socket->write("334 UGFzc3dvcmQ6\r\n");
            return;
        case State::login_password:
            check_login(socket, connection, login_user_, QByteArray::fromBase64(line));
            return;
        case State::command:
            break;
        }

        const QByteArray verb = line.split(' ').value(0).toUpper();
        const QByteArray argument = line.mid(verb.size()).trimmed();
        record(connection, [&](Session &session) { session.commands.append(verb); });
        const bool tls_missing = mode_ == Mode::starttls && !connection.tls;
        if (verb == "EHLO" || verb == "HELO") {
            QByteArray reply = "250-localhost\r\n";
            if (tls_missing)
                reply += "250-STARTTLS\r\n";
            reply += "250 AUTH PLAIN LOGIN\r\n";
            socket->write(reply);
        } else if (verb == "STARTTLS" && tls_missing) {
            socket->write("220 2.0.0 Ready to start TLS\r\n");
            socket->flush();
            socket->startServerEncryption();
        } else if (verb == "AUTH" && tls_missing) {
            socket->write("530 5.7.0 Must issue a STARTTLS command first\r\n");
        } else if (verb == "AUTH") {
            const QList<QByteArray> words = argument.split(' ');
            const QByteArray mechanism = words.value(0).toUpper();
            if (mechanism == "PLAIN" && words.size() > 1) {
                const QList<QByteArray> parts = QByteArray::fromBase64(words[1]).split('\0');
                check_login(socket, connection, parts.value(1), parts.value(2));
            } else if (mechanism == "PLAIN") {
                connection.state = State::auth_plain;
                socket->write("334 \r\n");
            } else if (mechanism == "LOGIN") {
                connection.state = State::login_user;
                socket->write("334 VXNlcm5hbWU6\r\n");
            } else {
                socket->write("504 5.5.4 Unrecognized authentication type\r\n");
            }
        } else if (verb == "MAIL") {
            if (!connection.authenticated) {
                socket->write("530 5.7.0 Authentication required\r\n");
                return;
            }
            const QByteArray address = argument.mid(argument.indexOf('<') + 1).split('>').value(0);
            const bool tls = connection.tls;
            record(connection, [&](Session &session) {
                session.mail_from = address;
                session.tls = tls;
            });
            socket->write("250 2.1.0 Ok\r\n");
        } else if (verb == "RCPT") {
            const QByteArray address = argument.mid(argument.indexOf('<') + 1).split('>').value(0);
            record(connection, [&](Session &session) { session.recipients.append(address); });
            socket->write("250 2.1.5 Ok\r\n");
        } else if (verb == "DATA") {
            connection.state = State::data;
            socket->write("354 End data with <CR><LF>.<CR><LF>\r\n");
        } else if (verb == "QUIT") {
            socket->write("221 2.0.0 Bye\r\n");
            socket->disconnectFromHost();
        } else if (verb == "RSET" || verb == "NOOP") {
            socket->write("250 2.0.0 Ok\r\n");
        } else {
            socket->write("502 5.5.2 Command not recognized\r\n");
        }
    }

    QSslConfiguration configuration_;
    Mode mode_;
    QByteArray user_;
    QByteArray password_;
    QByteArray login_user_;
    QTcpServer *server_ = nullptr;
    QList<QPointer<QSslSocket>> sockets_;
};

LocalSmtpServer::LocalSmtpServer(const TestCertificate &certificate, Mode mode, QByteArray user, QByteArray password)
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
    worker_ = new Worker(configuration, mode, std::move(user), std::move(password));
    worker_->moveToThread(thread_.get());
}

LocalSmtpServer::~LocalSmtpServer()
{
    if (thread_->isRunning()) {
        QMetaObject::invokeMethod(
            worker_, [this] { worker_->shut_down(); }, Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait(kWaitMs);
    }
    delete worker_;
}

QString LocalSmtpServer::start()
{
    thread_->start();
    QString error;
    QMetaObject::invokeMethod(
        worker_, [this, &error] { error = worker_->listen(); }, Qt::BlockingQueuedConnection);
    return error;
}

quint16 LocalSmtpServer::port() const
{
    return worker_->port_;
}

QList<LocalSmtpServer::Session> LocalSmtpServer::sessions() const
{
    std::lock_guard lock(worker_->mutex_);
    return worker_->sessions_;
}

} // namespace norvellix::test
