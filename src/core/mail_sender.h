#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace norvellix {

class Config;

// A mail that could not be built or sent. The text never holds the account's password.
class MailError : public std::runtime_error {
public:
    explicit MailError(const QString &text);

    QString text() const { return QString::fromUtf8(what()); }
};

// The feedback mail as it goes on the wire: the headers Subject, From, To, Reply-To (only when
// `reply_to` is not empty), MIME-Version, Content-Type (text/plain, UTF-8) and
// Content-Transfer-Encoding, a blank line and the body. Only ASCII is written and every line
// ends in CR LF: non-ASCII header text is RFC 2047 encoded; the body goes as 7bit when it is
// ASCII with lines of at most 998 octets, else as base64. `body` uses "\n" line breaks. Throws
// MailError for a header value with a line break or another control character.
QByteArray build_feedback_message(
    const QString &subject, const QString &from, const QString &to, const QString &reply_to, const QString &body);

// Hands a built message to a mail server.
class MailSender {
public:
    virtual ~MailSender() = default;

    // Sends `raw` (as build_feedback_message makes it) with the envelope sender `from` and the
    // single envelope recipient `recipient`. Blocks until the exchange has ended. Throws
    // MailError with the reason.
    virtual void send(const QString &from, const QString &recipient, const QByteArray &raw) = 0;
};

// Where the feedback mail goes and how the sender logs in.
struct SmtpSettings {
    QString host;
    int port = 465;
    // TLS from the first byte (smtps); otherwise the plain connection must switch to TLS with
    // STARTTLS before the login.
    bool implicit_tls = true;
    QString user;
    QString password; // never printed, logged or put in an error text
    // Seconds for the connection and for every wait on the server.
    int timeout_s = 15;
    // Trusts only the certificates in this PEM file instead of the system's; for tests.
    QString ca_file;

    // The configuration's server, port, account and password; implicit TLS on port 465 (the
    // shipped port), STARTTLS on any other.
    static SmtpSettings from_config(const Config &config);
};

// SMTP over TLS with libcurl: implicit TLS, or STARTTLS, which the server must then offer. The
// certificate and the host name are verified; nothing is logged.
class CurlSmtpSender final : public MailSender {
public:
    explicit CurlSmtpSender(SmtpSettings settings);

    void send(const QString &from, const QString &recipient, const QByteArray &raw) override;

private:
    SmtpSettings settings_;
};

} // namespace norvellix
