#include "core/mail_sender.h"
#include "support/db_fixture.h"
#include "support/diag_capture.h"
#include "support/local_https_server.h"
#include "support/local_smtp_server.h"
#include "support/test_main.h"

#include <QSslSocket>
#include <QTest>

#include <optional>

using namespace norvellix;
using namespace norvellix::test;

Q_DECLARE_METATYPE(norvellix::test::LocalSmtpServer::Mode)

namespace {

const QByteArray kUser = "feedback@example.org";
const QByteArray kPassword = "pa55-w0rd-that-must-never-show";

} // namespace

// The libcurl sender against an SMTP server of the test's own on 127.0.0.1, never a real host.
class TestMailSender : public QObject {
    Q_OBJECT

    using Mode = LocalSmtpServer::Mode;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QSslSocket::supportsSsl(), "Qt's TLS backend did not load; the local SMTP server needs it");
        QVERIFY2(certificate_.error().isEmpty(), qPrintable(certificate_.error()));
        QVERIFY2(stranger_.error().isEmpty(), qPrintable(stranger_.error()));
    }

    void delivers_over_tls_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::newRow("implicit TLS") << Mode::implicit_tls
                                      << QList<QByteArray> { "EHLO", "AUTH", "MAIL", "RCPT", "DATA", "QUIT" };
        QTest::newRow("STARTTLS") << Mode::starttls
                                  << QList<QByteArray> { "EHLO", "STARTTLS", "EHLO", "AUTH", "MAIL", "RCPT", "DATA",
                                         "QUIT" };
    }
    void delivers_over_tls()
    {
        QFETCH(Mode, mode);
        QFETCH(QList<QByteArray>, commands);
        LocalSmtpServer server(certificate_, mode, kUser, kPassword);
        const QString listening = server.start();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));
        // A message with a line that starts with a dot: libcurl stuffs it, the server unstuffs.
        const QByteArray raw = build_feedback_message(QStringLiteral("Norvellix Feedback - Bug Report"),
            QStringLiteral("sender@example.org"), QStringLiteral("inbox@example.org"), QStringLiteral("ana@mail.org"),
            QStringLiteral("Line one\n.\n.hidden\nLast"));

        CurlSmtpSender sender(settings_for(server, mode));
        sender.send(QStringLiteral("sender@example.org"), QStringLiteral("inbox@example.org"), raw);

        QTRY_COMPARE_WITH_TIMEOUT(server.sessions().value(0).commands, commands, 10000);
        const LocalSmtpServer::Session session = server.sessions().first();
        QCOMPARE(server.sessions().size(), 1);
        QVERIFY(session.tls);
        QVERIFY(session.authenticated);
        QCOMPARE(session.auth_user, kUser);
        QCOMPARE(session.auth_password, kPassword);
        QCOMPARE(session.mail_from, QByteArray("sender@example.org"));
        QCOMPARE(session.recipients, QList<QByteArray> { "inbox@example.org" });
        QCOMPARE(session.data, raw);
    }

    // Every failure ends the exchange with a text that never holds the password.
    void failures_name_their_reason_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("reason"); // a part of the error text, without regard to case
        QTest::newRow("login refused") << Mode::implicit_tls << QByteArray("wrong") << true << "535";
        QTest::newRow("never greets") << Mode::silent << kPassword << true << "timeout";
        QTest::newRow("untrusted certificate") << Mode::implicit_tls << kPassword << false << "certificate";
        QTest::newRow("no STARTTLS offered") << Mode::no_starttls << kPassword << true << "STARTTLS";
    }
    void failures_name_their_reason()
    {
        QFETCH(Mode, mode);
        QFETCH(QByteArray, password);
        QFETCH(bool, trusted);
        QFETCH(QString, reason);
        const DiagCapture diag;
        LocalSmtpServer server(certificate_, mode, kUser, kPassword);
        const QString listening = server.start();
        QVERIFY2(listening.isEmpty(), qPrintable(listening));
        SmtpSettings settings = settings_for(server, mode);
        settings.password = QString::fromUtf8(password);
        settings.timeout_s = 1;
        if (!trusted)
            settings.ca_file = stranger_.certificate_path();
        const QByteArray raw = build_feedback_message(QStringLiteral("s"), QStringLiteral("sender@example.org"),
            QStringLiteral("inbox@example.org"), QString(), QStringLiteral("body"));

        std::optional<QString> error;
        try {
            CurlSmtpSender(settings).send(
                QStringLiteral("sender@example.org"), QStringLiteral("inbox@example.org"), raw);
        } catch (const MailError &failure) {
            error = failure.text();
        }
        QVERIFY2(error, "the send did not fail");
        QVERIFY2(error->contains(reason, Qt::CaseInsensitive), qPrintable(*error));
        QVERIFY(!error->contains(QString::fromUtf8(password)));
        for (const QString &line : diag.lines())
            QVERIFY(!line.contains(QString::fromUtf8(password)));
        for (const LocalSmtpServer::Session &session : server.sessions()) {
            QVERIFY(session.recipients.isEmpty());
            QVERIFY(session.data.isEmpty());
            // Nothing of the login leaves before TLS is up.
            if (mode == Mode::no_starttls || !trusted)
                QVERIFY(!session.commands.contains("AUTH"));
        }
    }

    void envelope_addresses_with_line_breaks_are_refused()
    {
        SmtpSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = 1;
        try {
            CurlSmtpSender(settings).send(
                QStringLiteral("a@b.c\r\nRCPT TO:<x@y.z>"), QStringLiteral("inbox@example.org"), "x\r\n");
            QFAIL("an envelope address with a line break was accepted");
        } catch (const MailError &error) {
            QVERIFY2(error.text().contains(QStringLiteral("not usable")), qPrintable(error.text()));
        }
    }

    // The shipped port speaks TLS from the first byte; any other must use STARTTLS.
    void configuration_chooses_tls_by_port_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("implicit_tls");
        QTest::newRow("465 implicit") << 465 << true;
        QTest::newRow("587 STARTTLS") << 587 << false;
    }
    void configuration_chooses_tls_by_port()
    {
        QFETCH(int, port);
        QFETCH(bool, implicit_tls);
        DbFixture db;
        db.config().FEEDBACK_SMTP_HOST = QStringLiteral("smtp.example.org");
        db.config().FEEDBACK_SMTP_PORT = port;
        db.config().FEEDBACK_SMTP_USER = QStringLiteral("u@example.org");
        db.config().FEEDBACK_SMTP_PASSWORD = QStringLiteral("pw");
        const SmtpSettings settings = SmtpSettings::from_config(db.config());
        QCOMPARE(settings.implicit_tls, implicit_tls);
        QCOMPARE(settings.port, port);
        QCOMPARE(settings.host, QStringLiteral("smtp.example.org"));
        QCOMPARE(settings.user, QStringLiteral("u@example.org"));
        QCOMPARE(settings.password, QStringLiteral("pw"));
        QCOMPARE(settings.timeout_s, 15);
        QVERIFY(settings.ca_file.isEmpty());
    }

private:
    SmtpSettings settings_for(const LocalSmtpServer &server, Mode mode) const
    {
        SmtpSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = server.port();
        settings.implicit_tls = mode == Mode::implicit_tls;
        settings.user = QString::fromUtf8(kUser);
        settings.password = QString::fromUtf8(kPassword);
        settings.ca_file = certificate_.certificate_path();
        return settings;
    }

    const TestCertificate certificate_;
    const TestCertificate stranger_;
};

NORVELLIX_TEST_CLASS(TestMailSender)
#include "test_mail_sender.moc"
