#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QThread;

namespace norvellix::test {

class TestCertificate;

// An SMTP server on 127.0.0.1 that runs on a thread of its own, so a blocking client on the
// test's thread can talk to it. Accepts one user and password (AUTH PLAIN or LOGIN), any sender
// and recipient, and records what each exchange brought.
class LocalSmtpServer {
public:
    enum class Mode {
        implicit_tls, // TLS from the first byte
        starttls, // plain until STARTTLS; AUTH and MAIL are refused before it
        no_starttls, // plain, STARTTLS never offered
        silent, // accepts connections and never says anything
    };
    // One exchange, in the server's words.
    struct Session {
        QList<QByteArray> commands; // verbs in order: "EHLO", "STARTTLS", "AUTH", "MAIL", ...
        QByteArray auth_user;
        QByteArray auth_password;
        bool authenticated = false;
        bool tls = false; // when MAIL came
        QByteArray mail_from; // inside the angle brackets
        QList<QByteArray> recipients;
        QByteArray data; // the message as sent, dot-stuffing undone, CR LF kept
    };

    LocalSmtpServer(const TestCertificate &certificate, Mode mode, QByteArray user, QByteArray password);
    ~LocalSmtpServer();
    LocalSmtpServer(const LocalSmtpServer &) = delete;
    LocalSmtpServer &operator=(const LocalSmtpServer &) = delete;

    // Listens on a free port of 127.0.0.1; empty on success, else the reason.
    QString start();
    quint16 port() const;
    QList<Session> sessions() const;

    class Worker;

private:
    std::unique_ptr<QThread> thread_;
    Worker *worker_ = nullptr;
};

} // namespace norvellix::test
