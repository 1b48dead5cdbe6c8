#include "assistant/companion/chat_widgets.h"
#include "config.h"
#include "support/diag_capture.h"
#include "support/scoped_config.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace norvellix;

// How the speech bubble and the chat panel behave: showing, fading, sending, the busy and
// confirmation looks, and the auto-hide countdown.
class TestCompanionPanelBehaviour : public QObject {
    Q_OBJECT

    test::TempDataDir dir_;
    Config config_ { true, QString(), dir_.path() + QStringLiteral("/app") };
    test::ScopedConfig registered_ { config_ };
    test::DiagCapture diag_;

private Q_SLOTS:
    void bubble_is_a_quiet_tool_window()
    {
        SpeechBubble bubble;
        QVERIFY(!bubble.parent());
        const Qt::WindowFlags flags = bubble.windowFlags();
        QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(bubble.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(bubble.testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(bubble.isHidden());
        QCOMPARE(bubble.theme(), QStringLiteral("zephel"));
        QCOMPARE(bubble.layout()->contentsMargins(), QMargins(18, 16, 18, 22));
        QCOMPARE(bubble.layout()->spacing(), 8);
        QCOMPARE(bubble.fade_in->propertyName(), QByteArray("windowOpacity"));
        QCOMPARE(bubble.fade_in->duration(), 180);
        QCOMPARE(bubble.fade_in->easingCurve().type(), QEasingCurve::InOutQuad);
    }

    // The bubble fits the text within its bounds, whatever the fonts at hand.
    void bubble_size_stays_in_bounds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("short") << QStringLiteral("Hi.");
        QTest::newRow("long") << QStringLiteral("You have been at the screen for a while. ").repeated(30);
    }
    void bubble_size_stays_in_bounds()
    {
        QFETCH(QString, text);
        SpeechBubble bubble;
        bubble.show_text(text);
        QVERIFY(bubble.width() >= 250 && bubble.width() <= 380);
        QVERIFY(bubble.height() >= 110 && bubble.height() <= 280);
        bubble.hide_bubble();
    }

    // show_text: the text, the normal look, shown from opacity 0 fading to 1; the thinking look
    // changes neither visibility, size nor opacity; hide_bubble stops at once and the next text
    // starts again from 0.
    void bubble_shows_fades_and_hides()
    {
        SpeechBubble bubble;
        bubble.show_thinking(true);
        QVERIFY(bubble.isHidden());
        bubble.show_text(QStringLiteral("Time for a short break?"));
        QVERIFY(bubble.isVisible());
        QVERIFY(!bubble.thinking_shown());
        QCOMPARE(bubble.eyebrow_text(), QStringLiteral("NORVELLIX"));
        QCOMPARE(bubble.text(), QStringLiteral("Time for a short break?"));
        QCOMPARE(bubble.fade_in->state(), QAbstractAnimation::Running);
        QCOMPARE(bubble.fade_in->startValue().toDouble(), 0.0);
        QVERIFY(bubble.windowOpacity() < 0.5);
        QTRY_COMPARE(bubble.fade_in->state(), QAbstractAnimation::Stopped);
        QVERIFY(qAbs(bubble.windowOpacity() - 1.0) < 0.01);

        const QSize size = bubble.size();
        bubble.show_thinking(true);
        QVERIFY(bubble.isVisible());
        QVERIFY(bubble.thinking_shown());
        QCOMPARE(bubble.eyebrow_text(), QStringLiteral("WORKING"));
        QCOMPARE(bubble.size(), size);
        QVERIFY(qAbs(bubble.windowOpacity() - 1.0) < 0.01);

        bubble.hide_bubble();
        QVERIFY(bubble.isHidden());
        QCOMPARE(bubble.fade_in->state(), QAbstractAnimation::Stopped);
        bubble.show_text(QStringLiteral("Again"));
        QVERIFY(bubble.windowOpacity() < 0.5);
        QVERIFY(!bubble.thinking_shown());
        bubble.hide_bubble();
    }

    void send_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("field_after");
        QTest::addColumn<bool>("visible_after");
        QTest::newRow("text") << false << "  How am I doing?  " << QStringList { "How am I doing?" } << "" << false;
        QTest::newRow("blank") << false << "   " << QStringList {} << "   " << true;
        QTest::newRow("busy") << true << "Open dashboard" << QStringList {} << "Open dashboard" << true;
    }
    void send()
    {
        QFETCH(bool, busy);
        QFETCH(QString, typed);
        ChatInput chat;
        chat.show();
        chat.set_busy(busy);
        chat.show_confirmation_actions();
        chat.input_field->setText(typed);
        QSignalSpy sent(&chat, &ChatInput::send_message);
        QSignalSpy auto_hidden(&chat, &ChatInput::auto_hidden);
        chat.send();
        QStringList texts;
        for (const QList<QVariant> &arguments : std::as_const(sent))
            texts << arguments.at(0).toString();
        QTEST(texts, "sent");
        QTEST(chat.input_field->text(), "field_after");
        QTEST(chat.isVisible(), "visible_after");
        // A panel that stays open keeps its confirmation buttons, and the question they answer
        // holds its countdown.
        QVERIFY(!chat.auto_hide_timer->isActive());
        QCOMPARE(chat.confirm_button->isHidden(), !chat.isVisible());
        QCOMPARE(auto_hidden.count(), 0);
    }

    // A receiver that reports work in progress while the message is on its way keeps its hint.
    void busy_set_while_sending_stays()
    {
        ChatInput chat;
        chat.show();
        connect(&chat, &ChatInput::send_message, &chat,
            [&chat] { chat.set_busy(true, QStringLiteral("Working in the background")); });
        chat.input_field->setText(QStringLiteral("Start a break"));
        chat.send();
        QVERIFY(chat.is_busy());
        QCOMPARE(chat.hint_label->text(), QStringLiteral("Working in the background"));
        QCOMPARE(chat.title_label->text(), QStringLiteral("Working on it"));
    }

    void busy_look_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("busy") << true << ""
                              << "Working on it"
                              << "Please wait"
                              << "Thinking through that...";
        QTest::newRow("busy with status") << true << "Opening files"
                                          << "Working on it"
                                          << "Opening files"
                                          << "Thinking through that...";
        QTest::newRow("free") << false << ""
                              << "Say something"
                              << "Enter to send"
                              << "Ask for advice, a quick check-in, or something simple...";
        QTest::newRow("free with status") << false << "Done"
                                          << "Say something"
                                          << "Done"
                                          << "Ask for advice, a quick check-in, or something simple...";
    }
    void busy_look()
    {
        QFETCH(bool, busy);
        QFETCH(QString, status);
        ChatInput chat;
        chat.show_confirmation_actions();
        chat.set_busy(busy, status);
        // It survives hiding and showing again.
        chat.show();
        chat.hide();
        chat.show();
        QTEST(chat.title_label->text(), "title");
        QTEST(chat.hint_label->text(), "hint");
        QTEST(chat.input_field->placeholderText(), "placeholder");
        QCOMPARE(chat.input_field->isEnabled(), !busy);
        QCOMPARE(chat.send_button->isEnabled(), !busy);
        for (const QPushButton *button : std::as_const(chat.quick_buttons))
            QCOMPARE(button->isEnabled(), !busy);
        // Yes and Cancel stay as they were: shown and usable.
        QVERIFY(!chat.confirm_button->isHidden());
        QVERIFY(chat.confirm_button->isEnabled());
        QVERIFY(chat.cancel_button->isEnabled());
    }

    void confirmation_buttons()
    {
        ChatInput chat;
        QVERIFY(chat.confirm_button->isHidden());
        QVERIFY(chat.cancel_button->isHidden());
        chat.show_confirmation_actions();
        QVERIFY(!chat.confirm_button->isHidden());
        QVERIFY(!chat.cancel_button->isHidden());
        QCOMPARE(chat.hint_label->text(), QStringLiteral("Confirm or cancel"));
        QVERIFY(chat.isHidden());

        QSignalSpy actions(&chat, &ChatInput::quick_action);
        chat.confirm_button->click();
        chat.cancel_button->click();
        QCOMPARE(actions.count(), 2);
        QCOMPARE(actions.at(0).at(0).toString(), QStringLiteral("yes"));
        QCOMPARE(actions.at(1).at(0).toString(), QStringLiteral("cancel"));

        chat.set_busy(true);
        chat.hide_confirmation_actions();
        QVERIFY(chat.confirm_button->isHidden());
        QCOMPARE(chat.hint_label->text(), QStringLiteral("Please wait"));
        chat.show_confirmation_actions();
        chat.set_busy(false);
        QCOMPARE(chat.hint_label->text(), QStringLiteral("Enter to send"));
        QVERIFY(!chat.confirm_button->isHidden());
    }

    void quick_buttons_send_their_messages()
    {
        ChatInput chat;
        QSignalSpy actions(&chat, &ChatInput::quick_action);
        QStringList labels;
        for (QPushButton *button : std::as_const(chat.quick_buttons)) {
            labels << button->text();
            button->click();
        }
        QCOMPARE(labels, QStringList({ "Check in", "Focus", "Break", "Dashboard" }));
        QStringList messages;
        for (const QList<QVariant> &arguments : std::as_const(actions))
            messages << arguments.at(0).toString();
        QCOMPARE(messages,
            QStringList({ "How am I doing right now?", "Start a 25 minute focus session",
                "Start a 5 minute break timer", "Open dashboard" }));
    }

    // Activity on any control re-arms the countdown; the pointer over a control holds it; the
    // pointer leaving shortens it. No event is taken away from the control.
    void countdown_follows_activity_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("interval");
        QTest::newRow("key") << int(QEvent::KeyPress) << true << 9000;
        QTest::newRow("press") << int(QEvent::MouseButtonPress) << true << 9000;
        QTest::newRow("focus") << int(QEvent::FocusIn) << true << 9000;
        QTest::newRow("enter") << int(QEvent::Enter) << false << -1;
        QTest::newRow("leave") << int(QEvent::Leave) << true << 4000;
    }
    void countdown_follows_activity()
    {
        QFETCH(int, type);
        QFETCH(bool, active);
        QFETCH(int, interval);
        ChatInput chat;
        chat.show();
        QList<QWidget *> controls { chat.input_field, chat.send_button, chat.confirm_button, chat.cancel_button };
        for (QPushButton *button : std::as_const(chat.quick_buttons))
            controls << button;
        for (QWidget *control : std::as_const(controls)) {
            chat.arm_auto_hide(7000);
            if (type == QEvent::KeyPress) {
                QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
                QCoreApplication::sendEvent(control, &event);
            } else if (type == QEvent::MouseButtonPress) {
                QTest::mousePress(control, Qt::LeftButton);
                QTest::mouseRelease(control, Qt::LeftButton);
            } else if (type == QEvent::FocusIn) {
                QFocusEvent event(QEvent::FocusIn, Qt::OtherFocusReason);
                QCoreApplication::sendEvent(control, &event);
            } else {
                QEvent event(static_cast<QEvent::Type>(type));
                QCoreApplication::sendEvent(control, &event);
            }
            QCOMPARE(chat.auto_hide_timer->isActive(), active);
            if (active)
                QCOMPARE(chat.auto_hide_timer->interval(), interval);
        }
        // The key reached the field.
        if (type == QEvent::KeyPress)
            QCOMPARE(chat.input_field->text(), QStringLiteral("a"));
    }

    void leave_while_hidden_arms_nothing()
    {
        ChatInput chat;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(chat.input_field, &leave);
        QVERIFY(!chat.auto_hide_timer->isActive());
    }

    // Yes and Cancel shown: no activity arms the countdown until they go, and the panel says
    // when a question starts and stops waiting.
    void a_waiting_question_holds_the_countdown()
    {
        ChatInput chat;
        QSignalSpy pending(&chat, &ChatInput::confirmation_pending_changed);
        chat.show();
        chat.show_confirmation_actions();
        QVERIFY(chat.confirmation_pending());
        QVERIFY(!chat.auto_hide_timer->isActive());
        chat.arm_auto_hide(1);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(chat.input_field, &key);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(chat.cancel_button, &leave);
        QVERIFY(!chat.auto_hide_timer->isActive());
        chat.hide_confirmation_actions();
        QVERIFY(!chat.confirmation_pending());
        QVERIFY(chat.auto_hide_timer->isActive());
        // Hiding buttons that were not shown says nothing.
        chat.hide_confirmation_actions();
        QCOMPARE(pending.count(), 2);
        QCOMPARE(pending.at(0).at(0).toBool(), true);
        QCOMPARE(pending.at(1).at(0).toBool(), false);
    }

    // Showing arms 7 s; the countdown ending hides the panel and says so once; an ordinary hide
    // stops it and says nothing.
    void countdown_hides_and_reports()
    {
        ChatInput chat;
        QSignalSpy auto_hidden(&chat, &ChatInput::auto_hidden);
        chat.show();
        QVERIFY(chat.auto_hide_timer->isActive());
        QVERIFY(chat.auto_hide_timer->interval() >= 7000);
        chat.hide();
        QVERIFY(!chat.auto_hide_timer->isActive());
        QCOMPARE(auto_hidden.count(), 0);

        // Busy, so no field takes the focus on show and re-arms the countdown behind our back.
        chat.set_busy(true);
        chat.show();
        chat.arm_auto_hide(1);
        QTRY_COMPARE(auto_hidden.count(), 1);
        QVERIFY(chat.isHidden());
    }
};

NORVELLIX_TEST_CLASS(TestCompanionPanelBehaviour)
#include "test_companion_panels.moc"
