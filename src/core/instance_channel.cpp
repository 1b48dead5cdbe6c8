#include "core/instance_channel.h"

#include "base/diag.h"
#include "platform/local_peer.h"
#include "platform/private_folder.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace norvellix {

namespace {

constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";
// A peer that sends nothing useful is dropped after this long.
constexpr int kPeerTimeoutMs = 2000;

} // namespace

InstanceChannel::InstanceChannel(const QString &socket_path, QObject *parent)
    : QObject(parent)
    , socket_path_(socket_path)
{
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!is_own_private_folder(QFileInfo(socket_path_).absolutePath()))
        return fail(QStringLiteral("the data folder is not private to this user"));
    if (!server_) {
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::accept_pending);
    }
    // This process holds the instance lock, so a socket file at the path is a stale one.
    QLocalServer::removeServer(socket_path_);
    if (!server_->listen(socket_path_))
        return fail(server_->errorString());
    return true;
}

bool InstanceChannel::listening() const
{
    return server_ && server_->isListening();
}

void InstanceChannel::accept_pending()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!local_peer_is_this_user(socket->socketDescriptor())) {
            diag_line(QStringLiteral("Refused a request from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QPointer<QLocalSocket> guarded(socket);
        QTimer::singleShot(kPeerTimeoutMs, socket, [guarded] {
            if (guarded)
                guarded->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > 64)
                    socket->abort();
                return;
            }
            const QByteArray request = socket->readLine(64);
            if (request != kShowRequest) {
                socket->abort();
                return;
            }
            try {
                Q_EMIT show_requested();
            } catch (...) {
                diag_line(QStringLiteral("Could not show the window: ") + current_error_text());
                socket->abort();
                return;
            }
            socket->write(kShownAnswer);
            socket->disconnectFromServer();
        });
    }
}

bool InstanceChannel::request_show(const QString &socket_path, int timeout_ms)
{
    // Only a socket in a folder of this user's own is this user's running instance.
    if (!is_own_private_folder(QFileInfo(socket_path).absolutePath()))
        return false;
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(timeout_ms))
        return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeout_ms))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeout_ms))
            return false;
    }
    return socket.readLine(64) == kShownAnswer;
}

} // namespace norvellix
