#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace norvellix {

// The running instance's door for a later start: a local socket beside the instance lock in
// the private data folder. A later start that finds the lock taken asks through it for the
// window; the running instance answers only a peer of the same user.
class InstanceChannel final : public QObject {
    Q_OBJECT

public:
    // `socket_path` is the socket's file, in a folder only this user can write to.
    explicit InstanceChannel(const QString &socket_path, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Starts listening; only for the holder of the instance lock, which makes any socket file
    // left at the path a stale one. False with `error` when the folder is not private or the
    // socket cannot be made.
    bool listen(QString *error = nullptr);
    bool listening() const;

    // For a later start: asks the instance listening at `socket_path` to show its window and
    // waits up to `timeout_ms` for its answer. True when it answered that it did.
    static bool request_show(const QString &socket_path, int timeout_ms = 3000);

Q_SIGNALS:
    // A later start of this user asked for the window.
    void show_requested();

private:
    void accept_pending();

    QString socket_path_;
    QLocalServer *server_ = nullptr;
};

} // namespace norvellix
