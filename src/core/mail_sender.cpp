#include "core/mail_sender.h"

#include "config.h"
#include "core/curl_library.h"

#include <QList>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace norvellix {

namespace {

// The longest line SMTP allows, without its CR LF.
constexpr qsizetype kMaxLineOctets = 998;
// UTF-8 bytes per encoded word: their base64 (60 characters) keeps each word within 75.
constexpr qsizetype kEncodedWordBytes = 45;
constexpr qsizetype kBase64LineLength = 76;

bool has_control_character(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

bool is_ascii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// "Name: value" with CR LF. A value with a line break would start a header (or the body) of its
// own, so any control character is refused. Non-ASCII text, and a line too long for SMTP,
// become RFC 2047 encoded words, one per folded line.
QByteArray header_line(const char *name, const QString &value)
{
    if (has_control_character(value)) {
        throw MailError(QStringLiteral("The %1 header may not contain a line break or another control character")
                            .arg(QString::fromLatin1(name)));
    }
    const QByteArray prefix = QByteArray(name) + ": ";
    if (is_ascii(value) && prefix.size() + value.size() <= kMaxLineOctets)
        return prefix + value.toLatin1() + "\r\n";

    QList<QByteArray> words;
    QByteArray chunk;
    const QList<uint> code_points = value.toUcs4();
    for (const uint code_point : code_points) {
        const char32_t unit = static_cast<char32_t>(code_point);
        const QByteArray bytes = QString::fromUcs4(&unit, 1).toUtf8();
        if (chunk.size() + bytes.size() > kEncodedWordBytes) {
            words.append(chunk);
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty() || words.isEmpty())
        words.append(chunk);
    QByteArray line = prefix;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0)
            line += "\r\n ";
        line += "=?utf-8?b?" + words[i].toBase64() + "?=";
    }
    return line + "\r\n";
}

// The body with CR LF line ends, and whether it may go as 7bit.
std::pair<QByteArray, bool> canonical_body(const QString &body)
{
    QString text = body;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray utf8 = text.toUtf8();
    bool seven_bit = true;
    for (const QByteArray &line : utf8.split('\n')) {
        if (line.size() > kMaxLineOctets
            || std::any_of(line.cbegin(), line.cend(), [](char c) { return c == '\0' || (c & 0x80) != 0; }))
            seven_bit = false;
    }
    QByteArray crlf = utf8;
    crlf.replace("\n", "\r\n");
    return { crlf, seven_bit };
}

// libcurl, loaded by the first message.
const CurlApi &curl()
{
    QString error;
    const CurlApi *api = curl_api(&error);
    if (!api)
        throw MailError(error);
    return *api;
}

struct CurlHandleDeleter {
    void operator()(CURL *handle) const { curl().easy_cleanup(handle); }
};

struct CurlListDeleter {
    void operator()(curl_slist *list) const { curl().slist_free_all(list); }
};

// What libcurl reads the message from.
struct Upload {
    const QByteArray *data = nullptr;
    qsizetype offset = 0;
};

size_t read_message(char *buffer, size_t size, size_t count, void *user)
{
    auto *upload = static_cast<Upload *>(user);
    const qsizetype room = static_cast<qsizetype>(size * count);
    const qsizetype piece = std::min(room, upload->data->size() - upload->offset);
    if (piece > 0) {
        std::memcpy(buffer, upload->data->constData() + upload->offset, static_cast<size_t>(piece));
        upload->offset += piece;
    }
    return static_cast<size_t>(piece);
}

void set_option(CURL *handle, CURLoption option, long value)
{
    if (curl().easy_setopt(handle, option, value) != CURLE_OK)
        throw MailError(QStringLiteral("The mail client could not be set up"));
}

void set_option(CURL *handle, CURLoption option, const void *value)
{
    if (curl().easy_setopt(handle, option, value) != CURLE_OK)
        throw MailError(QStringLiteral("The mail client could not be set up"));
}

} // namespace

MailError::MailError(const QString &text)
    : std::runtime_error(text.toStdString())
{
}

QByteArray build_feedback_message(
    const QString &subject, const QString &from, const QString &to, const QString &reply_to, const QString &body)
{
    QByteArray message = header_line("Subject", subject);
    message += header_line("From", from);
    message += header_line("To", to);
    if (!reply_to.isEmpty())
        message += header_line("Reply-To", reply_to);
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: text/plain; charset=\"utf-8\"\r\n";
    const auto [content, seven_bit] = canonical_body(body);
    if (seven_bit) {
        message += "Content-Transfer-Encoding: 7bit\r\n\r\n";
        message += content + "\r\n";
    } else {
        message += "Content-Transfer-Encoding: base64\r\n\r\n";
        const QByteArray encoded = content.toBase64();
        for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength)
            message += encoded.mid(at, kBase64LineLength) + "\r\n";
    }
    return message;
}

SmtpSettings SmtpSettings::from_config(const Config &config)
{
    SmtpSettings settings;
    settings.host = config.FEEDBACK_SMTP_HOST;
    settings.port = config.FEEDBACK_SMTP_PORT;
    settings.implicit_tls = settings.port == 465;
    settings.user = config.FEEDBACK_SMTP_USER;
    settings.password = config.FEEDBACK_SMTP_PASSWORD;
    return settings;
}

CurlSmtpSender::CurlSmtpSender(SmtpSettings settings)
    : settings_(std::move(settings))
{
}

void CurlSmtpSender::send(const QString &from, const QString &recipient, const QByteArray &raw)
{
    // The envelope addresses go into SMTP commands: a line break would add commands of its own.
    for (const QString *address : { &from, &recipient }) {
        if (has_control_character(*address) || address->contains(QLatin1Char('<'))
            || address->contains(QLatin1Char('>')))
            throw MailError(QStringLiteral("The envelope address \"%1\" is not usable").arg(address->simplified()));
    }
    if (settings_.host.isEmpty() || settings_.port <= 0 || settings_.port > 65535)
        throw MailError(QStringLiteral("No mail server is configured"));

    // Without implicit TLS the connection must switch to TLS (STARTTLS) before the login, or the
    // exchange is refused (CURLUSESSL_ALL).
    QUrl url;
    url.setScheme(settings_.implicit_tls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(settings_.host);
    url.setPort(settings_.port);
    const QByteArray url_bytes = url.toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray user = settings_.user.toUtf8();
    const QByteArray password = settings_.password.toUtf8();
    const QByteArray mail_from = "<" + from.toUtf8() + ">";
    const QByteArray ca_file = settings_.ca_file.toLocal8Bit();
    const long timeout_s = std::max(1, settings_.timeout_s);

    const std::unique_ptr<CURL, CurlHandleDeleter> handle(curl().easy_init());
    if (!handle)
        throw MailError(QStringLiteral("The mail client could not be set up"));
    std::unique_ptr<curl_slist, CurlListDeleter> recipients(
        curl().slist_append(nullptr, ("<" + recipient.toUtf8() + ">").constData()));
    if (!recipients)
        throw MailError(QStringLiteral("The mail client could not be set up"));

    char error_buffer[CURL_ERROR_SIZE] = {};
    Upload upload { &raw, 0 };
    CURL *h = handle.get();
    set_option(h, CURLOPT_URL, url_bytes.constData());
    set_option(h, CURLOPT_ERRORBUFFER, error_buffer);
    set_option(h, CURLOPT_NOSIGNAL, 1L);
    set_option(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    set_option(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    set_option(h, CURLOPT_SSL_VERIFYPEER, 1L);
    set_option(h, CURLOPT_SSL_VERIFYHOST, 2L);
    set_option(h, CURLOPT_CONNECTTIMEOUT, timeout_s);
    set_option(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout_s);
    set_option(h, CURLOPT_USERNAME, user.constData());
    set_option(h, CURLOPT_PASSWORD, password.constData());
    set_option(h, CURLOPT_MAIL_FROM, mail_from.constData());
    set_option(h, CURLOPT_MAIL_RCPT, recipients.get());
    set_option(h, CURLOPT_UPLOAD, 1L);
    if (curl().easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(raw.size())) != CURLE_OK
        || curl().easy_setopt(h, CURLOPT_READFUNCTION, &read_message) != CURLE_OK
        || curl().easy_setopt(h, CURLOPT_READDATA, &upload) != CURLE_OK)
        throw MailError(QStringLiteral("The mail client could not be set up"));
    if (!ca_file.isEmpty()) {
        set_option(h, CURLOPT_CAINFO, ca_file.constData());
        set_option(h, CURLOPT_CAPATH, static_cast<const void *>(nullptr));
    }

    const CURLcode result = curl().easy_perform(h);
    if (result == CURLE_OK)
        return;
    QString text = error_buffer[0] != '\0' ? QString::fromUtf8(error_buffer).trimmed()
                                           : QString::fromUtf8(curl().easy_strerror(result));
    long reply = 0;
    if (curl().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply) == CURLE_OK && reply >= 400)
        text += QStringLiteral(" (server reply %1)").arg(reply);
    // libcurl has no reason to quote the password; make sure no error text ever does.
    if (!settings_.password.isEmpty())
        text.replace(settings_.password, QStringLiteral("********"));
    throw MailError(text);
}

} // namespace norvellix
