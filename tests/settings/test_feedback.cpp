#include "config.h"
#include "core/mail_sender.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/db_fixture.h"
#include "support/fake_dialogs.h"
#include "support/fake_mail_sender.h"
#include "support/test_main.h"
#include "views/settings_view.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// A mail as a receiver reads it: unfolded headers in order (encoded words decoded) and the body
// decoded from its transfer encoding, with "\n" line ends.
struct ReadMail {
    QList<std::pair<QString, QString>> headers;
    QString body;
    QString transfer_encoding;

    QString header(const QString &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key == name)
                return value;
        }
        return QString();
    }
    QStringList header_names() const
    {
        QStringList names;
        for (const auto &entry : headers)
            names.append(entry.first);
        return names;
    }
};

QString decode_words(const QString &value)
{
    static const QRegularExpression word(QStringLiteral("=\\?utf-8\\?b\\?([A-Za-z0-9+/=]*)\\?="));
    if (!value.contains(QStringLiteral("=?")))
        return value;
    QByteArray bytes;
    auto it = word.globalMatch(value);
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

ReadMail read_mail(const QByteArray &raw)
{
    ReadMail mail;
    const qsizetype split = raw.indexOf("\r\n\r\n");
    const QString head = QString::fromLatin1(raw.left(split)).replace(QStringLiteral("\r\n "), QStringLiteral(" "));
    for (const QString &line : head.split(QStringLiteral("\r\n"))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        mail.headers.append({ line.left(colon), decode_words(line.mid(colon + 2)) });
    }
    mail.transfer_encoding = mail.header(QStringLiteral("Content-Transfer-Encoding"));
    QByteArray body = raw.mid(split + 4);
    if (mail.transfer_encoding == QLatin1String("base64")) {
        body = QByteArray::fromBase64(body.replace("\r\n", ""));
    } else if (body.endsWith("\r\n")) {
        body.chop(2);
    }
    mail.body = QString::fromUtf8(body.replace("\r\n", "\n"));
    return mail;
}

// Every line of the wire form ends in CR LF and none is longer than SMTP allows.
void verify_wire_lines(const QByteArray &raw)
{
    QVERIFY(raw.endsWith("\r\n"));
    for (const QByteArray &line : raw.split('\n')) {
        if (line.isEmpty())
            continue; // after the last line end
        QVERIFY2(line.endsWith('\r'), line.constData());
        QVERIFY2(line.size() - 1 <= 998, "a line over 998 octets");
        QVERIFY(!line.chopped(1).contains('\r'));
        for (const char c : line)
            QVERIFY2(static_cast<unsigned char>(c) < 0x80, "a byte outside ASCII");
    }
}

} // namespace

// The feedback form against a recorded mail sender; the configuration names a complete server
// unless a case takes part of it away.
class TestFeedback : public QObject {
    Q_OBJECT

    struct Rig {
        DbFixture db;
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        FakeMailSender sender;
        std::unique_ptr<SettingsView> view;

        Rig()
        {
            Config &config = db.config();
            config.FEEDBACK_SMTP_HOST = QStringLiteral("smtp.example.org");
            config.FEEDBACK_SMTP_PORT = 465;
            config.FEEDBACK_SMTP_USER = QStringLiteral("feedback@example.org");
            config.FEEDBACK_SMTP_PASSWORD = QStringLiteral("s3cret-pass");
            config.FEEDBACK_FROM_EMAIL = QStringLiteral("sender@example.org");
            config.FEEDBACK_EMAIL = QStringLiteral("inbox@example.org");
            view = std::make_unique<SettingsView>(
                SettingsServices { db.database(), dialogs, autostart, nullptr, nullptr, &sender, QString() });
        }
        QComboBox *type() const { return view->feedback_type_combo; }
        QLineEdit *reply() const { return view->feedback_email_input; }
        QTextEdit *message() const { return view->feedback_message_input; }
        QLabel *status() const { return view->feedback_status_label; }
        QPushButton *button() const { return view->send_feedback_button; }
        QProgressBar *bar() const { return view->feedback_progress; }
        // Button, bar and status line in one text.
        QString card() const
        {
            return QStringLiteral("%1 %2 | bar %3 | %4")
                .arg(button()->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"), button()->text(),
                    bar()->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"), status()->text());
        }
        void fill(const QString &reply_text, const QString &message_text)
        {
            reply()->setText(reply_text);
            message()->setPlainText(message_text);
        }
    };

private Q_SLOTS:
    void reply_address_test_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "a@b.c" << true;
        QTest::newRow("two @, dot after the last") << "x@y@mail.org" << true;
        QTest::newRow("only @ and a dot") << "@q." << true;
        QTest::newRow("dot right after @") << "me@.net" << true;
        QTest::newRow("blank inside") << "my name@mail.org" << true;
        QTest::newRow("dot only before @") << "first.last@host" << false;
        QTest::newRow("no @") << "plainaddress" << false;
    }
    void reply_address_test()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QCOMPARE(SettingsView::_looks_like_email(value), accepted);
    }

    // What one press of "Send Feedback" shows and sends.
    void send_outcomes_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("unset"); // a configuration value taken away
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("boxes"); // "title: text"
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("message_kept");
        const QString idle_before = QStringLiteral("on Send Feedback | bar hidden | before");
        const QString invalid = QStringLiteral("Feedback: Please enter a valid email address.");
        const QString empty = QStringLiteral("Feedback: Please write a message before trying to send feedback.");
        const QString not_configured
            = QStringLiteral("Feedback Not Configured: Direct feedback sending is not configured yet.");
        const QString not_available
            = QStringLiteral("on Send Feedback | bar hidden | Feedback is not available in this build yet.");
        QTest::newRow("invalid address") << "first.last@host"
                                         << "Hi"
                                         << ""
                                         << "" << QStringList { invalid } << idle_before << 0 << true;
        QTest::newRow("invalid address and no message") << "nope"
                                                        << ""
                                                        << ""
                                                        << "" << QStringList { invalid } << idle_before << 0 << true;
        QTest::newRow("blank message") << ""
                                       << "  \n\t \n"
                                       << ""
                                       << "" << QStringList { empty } << idle_before << 0 << true;
        for (const char *unset : { "host", "port", "user", "password", "from" }) {
            QTest::addRow("not configured: %s", unset)
                << ""
                << "Hi" << unset << "" << QStringList { not_configured } << not_available << 0 << true;
        }
        QTest::newRow("mailbox address is not tested") << ""
                                                       << "Hi"
                                                       << "mailbox"
                                                       << "" << QStringList {}
                                                       << "on Send Feedback | bar hidden | Feedback sent to "
                                                          "Norvellix successfully."
                                                       << 1 << false;
        QTest::newRow("failure") << "ana@mail.org"
                                 << "Hi"
                                 << ""
                                 << "Connection refused"
                                 << QStringList { "Feedback Failed: Norvellix could not send the feedback "
                                                  "email:\n\nConnection refused" }
                                 << "on Send Feedback | bar hidden | Feedback could not be sent: Connection refused"
                                 << 1 << true;
        QTest::newRow("success") << "ana@mail.org"
                                 << "Hi"
                                 << ""
                                 << "" << QStringList {}
                                 << "on Send Feedback | bar hidden | Feedback sent to Norvellix successfully." << 1
                                 << false;
    }
    void send_outcomes()
    {
        QFETCH(QString, reply);
        QFETCH(QString, message);
        QFETCH(QString, unset);
        QFETCH(QString, failure);
        QFETCH(QStringList, boxes);
        QFETCH(QString, card);
        QFETCH(int, sent);
        QFETCH(bool, message_kept);
        Rig rig;
        Config &config = rig.db.config();
        if (unset == QLatin1String("host"))
            config.FEEDBACK_SMTP_HOST.clear();
        else if (unset == QLatin1String("port"))
            config.FEEDBACK_SMTP_PORT = 0;
        else if (unset == QLatin1String("user"))
            config.FEEDBACK_SMTP_USER.clear();
        else if (unset == QLatin1String("password"))
            config.FEEDBACK_SMTP_PASSWORD.clear();
        else if (unset == QLatin1String("from"))
            config.FEEDBACK_FROM_EMAIL.clear();
        else if (unset == QLatin1String("mailbox"))
            config.FEEDBACK_EMAIL.clear();
        if (!failure.isEmpty())
            rig.sender.failure = failure;
        rig.type()->setCurrentIndex(1);
        rig.fill(reply, message);
        rig.status()->setText(QStringLiteral("before"));
        QStringList cards_in_boxes;
        rig.dialogs.on_message_box = [&](const MessageBoxRequest &) { cards_in_boxes.append(rig.card()); };

        rig.view->send_feedback();

        QStringList shown;
        for (const MessageBoxRequest &box : rig.dialogs.shown) {
            shown.append(box.title + QStringLiteral(": ") + box.text);
            QCOMPARE(box.parent, rig.view.get());
            QCOMPARE(box.buttons, QMessageBox::Ok);
        }
        QCOMPARE(shown, boxes);
        QCOMPARE(rig.card(), card);
        QCOMPARE(rig.sender.sent.size(), sent);
        QCOMPARE(rig.message()->toPlainText(), message_kept ? message : QString());
        QCOMPARE(rig.reply()->text(), reply);
        QCOMPARE(rig.type()->currentText(), QStringLiteral("Feature Idea"));
        if (!failure.isEmpty()) {
            // The box comes while the button still reads "Sending...".
            QCOMPARE(cards_in_boxes,
                QStringList { "off Sending... | bar hidden | Feedback could not be sent: Connection refused" });
        } else if (!unset.isEmpty() && unset != QLatin1String("mailbox")) {
            // The status line is set after the box; the button was never disabled.
            QCOMPARE(cards_in_boxes, QStringList { "on Send Feedback | bar hidden | before" });
        }
    }

    void sending_state_is_on_screen_during_the_send()
    {
        Rig rig;
        rig.fill(QString(), QStringLiteral("Hello"));
        QString during;
        rig.sender.during_send = [&] { during = rig.card(); };
        rig.view->send_feedback();
        QCOMPARE(during, QStringLiteral("off Sending... | bar shown | Sending feedback..."));
    }

    void mail_is_composed_as_documented_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("reply_to");
        QTest::addColumn<QString>("contact");
        QTest::newRow("with reply address") << " ana@mail.org "
                                            << "ana@mail.org"
                                            << "ana@mail.org";
        QTest::newRow("without") << ""
                                 << ""
                                 << "Not provided";
    }
    void mail_is_composed_as_documented()
    {
        QFETCH(QString, reply);
        QFETCH(QString, reply_to);
        QFETCH(QString, contact);
        Rig rig;
        rig.type()->setCurrentText(QStringLiteral("General Feedback"));
        rig.fill(reply, QStringLiteral("  Line one\n\nLine two \n"));
        rig.view->send_feedback();

        QCOMPARE(rig.sender.sent.size(), 1);
        const FakeMailSender::Sent &sent = rig.sender.sent.first();
        QCOMPARE(sent.from, QStringLiteral("sender@example.org"));
        QCOMPARE(sent.recipient, QStringLiteral("inbox@example.org"));
        verify_wire_lines(sent.raw);
        const ReadMail mail = read_mail(sent.raw);
        QStringList names { "Subject", "From", "To" };
        if (!reply_to.isEmpty())
            names.append(QStringLiteral("Reply-To"));
        names += QStringList { "MIME-Version", "Content-Type", "Content-Transfer-Encoding" };
        QCOMPARE(mail.header_names(), names);
        QCOMPARE(mail.header(QStringLiteral("Subject")), QStringLiteral("Norvellix Feedback - General Feedback"));
        QCOMPARE(mail.header(QStringLiteral("From")), QStringLiteral("sender@example.org"));
        QCOMPARE(mail.header(QStringLiteral("To")), QStringLiteral("inbox@example.org"));
        QCOMPARE(mail.header(QStringLiteral("Reply-To")), reply_to);
        QCOMPARE(mail.header(QStringLiteral("MIME-Version")), QStringLiteral("1.0"));
        QCOMPARE(mail.header(QStringLiteral("Content-Type")), QStringLiteral("text/plain; charset=\"utf-8\""));
        QCOMPARE(mail.transfer_encoding, QStringLiteral("7bit"));
        QCOMPARE(mail.body,
            QStringLiteral("Feedback type: General Feedback\nContact email: ") + contact
                + QStringLiteral("\nApp version: 2.1.2\nPlatform: linux\n\nLine one\n\nLine two"));
    }

    // Text beyond ASCII or beyond SMTP's line length is encoded, never sent raw.
    void builder_keeps_the_wire_ascii_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("plain") << "Norvellix Feedback - Bug Report"
                               << "Hi.\nBye."
                               << "7bit";
        QTest::newRow("non-ASCII body") << "Norvellix Feedback - Bug Report" << QStringLiteral("Grüße ✓\nok")
                                        << "base64";
        QTest::newRow("non-ASCII subject") << QStringLiteral("Grüße ✓ ") + QString(60, QChar(0x00e9)) << "ok"
                                           << "7bit";
        QTest::newRow("3000-character line") << "s" << QString(3000, QLatin1Char('x')) << "base64";
        QTest::newRow("998 octets still 7bit") << "s" << QString(998, QLatin1Char('x')) << "7bit";
        QTest::newRow("very long subject") << QString(1200, QLatin1Char('s')) << "ok"
                                           << "7bit";
        QTest::newRow("lone carriage return") << "s" << QStringLiteral("a\rb") << "7bit";
    }
    void builder_keeps_the_wire_ascii()
    {
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QString, encoding);
        const QByteArray raw = build_feedback_message(
            subject, QStringLiteral("f@example.org"), QStringLiteral("t@example.org"), QString(), body);
        verify_wire_lines(raw);
        const ReadMail mail = read_mail(raw);
        QCOMPARE(mail.transfer_encoding, encoding);
        QCOMPARE(mail.header(QStringLiteral("Subject")), subject);
        QCOMPARE(mail.body, QString(body).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    }

    void header_injection_is_refused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("reply CR LF") << "Reply-To"
                                     << "a@b.c\r\nBcc: x@y.z";
        QTest::newRow("reply LF") << "Reply-To"
                                  << "a@b.c\nBcc: x@y.z";
        QTest::newRow("subject CR") << "Subject"
                                    << "Bug\rBcc: x@y.z";
        QTest::newRow("from NUL") << "From" << QStringLiteral("a@b.c") + QChar(0) + QStringLiteral("x");
        QTest::newRow("to tab") << "To"
                                << "a@b.c\tx";
    }
    void header_injection_is_refused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        const auto pick = [&](const char *name, const char *fallback) {
            return field == QLatin1String(name) ? value : QString::fromLatin1(fallback);
        };
        try {
            build_feedback_message(pick("Subject", "s"), pick("From", "f@x.org"), pick("To", "t@x.org"),
                pick("Reply-To", ""), QStringLiteral("body"));
            QFAIL("the builder accepted a control character in a header");
        } catch (const MailError &error) {
            QCOMPARE(error.text(),
                QStringLiteral("The %1 header may not contain a line break or another control character").arg(field));
        }
    }

    // A reply address that passes the form's test but carries a line break: the failure path
    // with the builder's text, nothing sent.
    void injected_reply_address_takes_the_failure_path()
    {
        Rig rig;
        rig.fill(QStringLiteral("a@b.c\r\nBcc: x@y.z"), QStringLiteral("Hi"));
        QVERIFY(rig.reply()->text().contains(QLatin1Char('\n')));
        QVERIFY(SettingsView::_looks_like_email(rig.reply()->text()));
        rig.view->send_feedback();
        QVERIFY(rig.sender.sent.isEmpty());
        const QString error
            = QStringLiteral("The Reply-To header may not contain a line break or another control character");
        QCOMPARE(rig.status()->text(), QStringLiteral("Feedback could not be sent: ") + error);
        QCOMPARE(rig.dialogs.shown.size(), 1);
        QCOMPARE(rig.dialogs.shown[0].title, QStringLiteral("Feedback Failed"));
        QCOMPARE(rig.message()->toPlainText(), QStringLiteral("Hi"));
        QVERIFY(rig.button()->isEnabled());
    }
};

NORVELLIX_TEST_CLASS(TestFeedback)
#include "test_feedback.moc"
