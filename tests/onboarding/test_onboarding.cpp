#include "assistant/companion/buddy_widget.h"
#include "config.h"
#include "support/diag_capture.h"
#include "support/palette_markers.h"
#include "support/settings_fixture.h"
#include "support/settings_write_log.h"
#include "support/style_sheets.h"
#include "support/test_main.h"
#include "views/onboarding_view.h"
#include "views/view_styles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>
#include <optional>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// Every key the welcome setup reads or writes.
const QStringList kSetupKeys { "onboarding_completed", "onboarding_completed_at", "onboarding_primary_goal",
    "assistant_enabled", "assistant_character", "notifications_enabled", "minimize_to_tray_on_close",
    "startup_launch_minimized", "silent_startup", "show_splash_on_manual_launch", "daily_limit",
    "onboarding_last_prompt" };

} // namespace

// A welcome setup over a private database and clock, recorded message boxes and a resources
// folder of its own.
struct OnboardingFixture : SettingsFixture {
    using SettingsFixture::SettingsFixture;

    std::unique_ptr<OnboardingDialog> dialog;

    OnboardingDialog &build()
    {
        dialog = std::make_unique<OnboardingDialog>(OnboardingServices { db.database(), db.clock(), dialogs });
        return *dialog;
    }
    // Takes every key of the setup out of the store.
    void clear_setup_keys() const
    {
        db.exec(QStringLiteral("DELETE FROM settings WHERE key IN ('%1')").arg(kSetupKeys.join(QStringLiteral("','"))));
    }
    QString checked_goal() const
    {
        QString found;
        for (const auto &[key, card] : dialog->goal_cards)
            found += card->isChecked() ? key : QString();
        return found;
    }
    QString checked_companion() const
    {
        QString found;
        for (const auto &[key, card] : dialog->character_cards)
            found += card->isChecked() ? key : QString();
        return found;
    }
    QList<QCheckBox *> boxes() const
    {
        return { dialog->notifications_checkbox, dialog->assistant_enabled_checkbox, dialog->minimize_to_tray_checkbox,
            dialog->start_minimized_checkbox, dialog->silent_startup_checkbox, dialog->show_splash_checkbox };
    }
};

class TestOnboardingDialog : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<OnboardingFixture> fixture_;

    OnboardingFixture &fx() { return *fixture_; }
    OnboardingDialog &dialog() { return *fixture_->dialog; }

    // Picks the goal on its page and walks to the last page.
    void walk_to_finish(const QString &goal)
    {
        dialog()._go_next();
        for (const auto &[key, card] : dialog().goal_cards) {
            if (key == goal)
                card->click();
        }
        dialog()._go_next();
        dialog()._go_next();
        QVERIFY(dialog().finish_button->isVisible());
    }

private Q_SLOTS:
    void init()
    {
        fixture_ = std::make_unique<OnboardingFixture>();
        fx().clear_setup_keys();
    }
    void cleanup() { fixture_.reset(); }

    // ---- Frame ----

    void frame()
    {
        fx().build();
        QCOMPARE(dialog().windowTitle(), QStringLiteral("Welcome to Norvellix"));
        QCOMPARE(dialog().windowModality(), Qt::ApplicationModal);
        QCOMPARE(dialog().size(), QSize(860, 640));
        QCOMPARE(dialog().minimumSize(), QSize(0, 0));
        QCOMPARE(dialog().maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QCOMPARE(dialog().windowFlags(), QDialog().windowFlags());
        QCOMPARE(selectors(dialog().styleSheet()),
            QStringList({ "QDialog", "QLabel", "QFrame#shell", "QFrame#hero", "QCheckBox", "QCheckBox::indicator",
                "QCheckBox::indicator:checked" })
                + selectors(control_rules()));
        const QFrame *shell = dialog().findChild<QFrame *>(QStringLiteral("shell"));
        const QFrame *hero = dialog().findChild<QFrame *>(QStringLiteral("hero"));
        QVERIFY(shell && hero && shell->isAncestorOf(hero) && shell->isAncestorOf(dialog().stack));
        QCOMPARE(label_texts(hero),
            QStringList({ "Set up your desktop companion",
                "A quick guided setup so Norvellix feels warm, useful, and calm from the start." }));
        QCOMPARE(dialog().stack->count(), 4);

        // Footer: two secondary buttons, then two primary ones.
        const QList<QPushButton *> footer { dialog().skip_button, dialog().back_button, dialog().next_button,
            dialog().finish_button };
        QStringList texts;
        for (QPushButton *button : footer)
            texts.append(button->text());
        QCOMPARE(texts, QStringList({ "Set up later", "Back", "Next", "Finish setup" }));
        const Palette &c = config().COLORS;
        QCOMPARE(dialog().back_button->styleSheet(), dialog().skip_button->styleSheet());
        QCOMPARE(dialog().finish_button->styleSheet(), dialog().next_button->styleSheet());
        QVERIFY(dialog().skip_button->styleSheet().startsWith(
            QStringLiteral("QPushButton {\n    background: ") + c["input_bg"]));
        QVERIFY(dialog().next_button->styleSheet().startsWith(
            QStringLiteral("QPushButton {\n    background: ") + c["primary"]));
        QCOMPARE(selectors(dialog().next_button->styleSheet()),
            QStringList({ "QPushButton", "QPushButton:hover", "QPushButton:disabled" }));
        QCOMPARE(selectors(dialog().skip_button->styleSheet()),
            QStringList({ "QPushButton", "QPushButton:hover" }) + selectors(control_rules()));
    }

    void sheets_differ_between_themes_only_in_colour_texts()
    {
        Config &cfg = config();
        const Palette markers = marker_palette(cfg.THEMES.value(QStringLiteral("dark")));
        cfg.COLORS = markers;
        const QStringList templates = style_sheets(&fx().build());
        for (const QString &theme : { QStringLiteral("dark"), QStringLiteral("light") }) {
            cfg.set_theme(theme);
            const QStringList built = style_sheets(&fx().build());
            QCOMPARE(built.size(), templates.size());
            for (int i = 0; i < built.size(); ++i)
                QCOMPARE(built.at(i), fill_markers(templates.at(i), markers, cfg.COLORS));
        }
        cfg.set_theme(QStringLiteral("dark"));
    }

    void page_texts()
    {
        fx().build();
        QCOMPARE(label_texts(dialog().stack->widget(0)),
            QStringList({ "Norvellix works best when it feels like a companion, not another dashboard.",
                "This setup will help you pick the tone of the app, choose your companion, and decide how visible "
                "or quiet it should feel on your desktop.",
                "- Track your day without turning your screen into a distraction.",
                "- Get a companion that matches your vibe and stays out of the way.",
                "- Start with a goal so the dashboard and focus tools feel purposeful immediately." }));
        QCOMPARE(label_texts(dialog().stack->widget(1)).mid(0, 4),
            QStringList({ "What do you want Norvellix to help with first?",
                "Pick the outcome that matters most right now. We can tune the rest later in Settings.",
                "Build better focus",
                "Prioritize protected work blocks, calmer nudges, and easier re-entry after drift." }));
        QStringList goals;
        for (const auto &[key, card] : dialog().goal_cards) {
            goals.append(key + QLatin1Char('=') + label_texts(card).join(QLatin1Char('|')));
            QVERIFY(card->isCheckable());
            QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(card->minimumHeight() >= 112);
            QVERIFY(card->text().isEmpty());
            QCOMPARE(card->goal_key, key);
        }
        QCOMPARE(goals,
            QStringList({ "focus=Build better focus|Prioritize protected work blocks, calmer nudges, and easier "
                          "re-entry "
                          "after drift.",
                "balance=Keep healthier screen balance|Track usage more intentionally and make breaks feel easier to "
                "respect.",
                "distraction=Reduce distractions|Lean harder into app awareness, app lock, and fewer attention "
                "leaks." }));
        QCOMPARE(label_texts(dialog().stack->widget(2)).mid(0, 2),
            QStringList({ "Choose the companion you want around",
                "You can switch companions later, but this sets the first impression." }));
        QStringList preferences;
        for (QCheckBox *box : fx().boxes())
            preferences.append(box->text());
        QCOMPARE(preferences,
            QStringList({ "Show notifications when they are genuinely useful", "Enable the chatbot companion",
                "Keep Norvellix in the tray when I close the window", "Start minimized when Norvellix opens at login",
                "Keep startup quiet when launching minimized", "Show the splash screen on manual launch" }));
        QCOMPARE(label_texts(dialog().stack->widget(3)).mid(0, 2),
            QStringList({ "Pick a calm default setup",
                "These choices shape how visible the app feels day to day. They are safe defaults, not permanent "
                "commitments." }));
        QCOMPARE(dialog().summary_label->textFormat(), Qt::PlainText);
        // The tips and the panel carry the frame rule, which reaches the frames alone: their labels
        // (frames too) draw no box of their own.
        const QFrame *panel = qobject_cast<QFrame *>(dialog().summary_label->parentWidget());
        QVERIFY(panel);
        QVERIFY(
            panel->styleSheet().startsWith(QStringLiteral(".QFrame {\n    background: ") + config().COLORS["card_bg"]));
        const QColor border(config().COLORS["border"]);
        for (QLabel *label : panel->parentWidget()->findChildren<QLabel *>()) {
            if (label->text().isEmpty())
                continue;
            const QImage shot = label->grab().toImage();
            QVERIFY2(shot.pixelColor(shot.width() / 2, 0) != border, qPrintable(label->text()));
            QVERIFY2(shot.pixelColor(0, shot.height() / 2) != border, qPrintable(label->text()));
        }
    }

    // ---- Loading ----

    void opens_on_the_first_page_with_the_defaults()
    {
        fx().build();
        QCOMPARE(dialog().current_index, 0);
        QCOMPARE(dialog().stack->currentIndex(), 0);
        QCOMPARE(dialog().progress_label->text(), QStringLiteral("Step 1 of 4"));
        QVERIFY(!dialog().back_button->isVisibleTo(&dialog()));
        QVERIFY(dialog().next_button->isVisibleTo(&dialog()));
        QVERIFY(dialog().skip_button->isVisibleTo(&dialog()));
        QVERIFY(!dialog().finish_button->isVisibleTo(&dialog()));
        QCOMPARE(fx().checked_goal(), QStringLiteral("focus"));
        QCOMPARE(fx().checked_companion(), QStringLiteral("zephel"));
        for (QCheckBox *box : fx().boxes())
            QVERIFY(box->isChecked());
        QCOMPARE(dialog().summary_label->text(),
            QStringLiteral("You're setting Norvellix up for better focus with Zephel as your companion."));
    }

    void stored_choices_data()
    {
        QTest::addColumn<QString>("goal"); // "<absent>" or the stored text
        QTest::addColumn<QString>("companion"); // "<absent>" or the stored text
        QTest::addColumn<QString>("flag"); // "<absent>", "<null>" or the stored text, for all six
        QTest::addColumn<QString>("checked_goal");
        QTest::addColumn<QString>("checked_companion");
        QTest::addColumn<bool>("ticked");
        const auto row = [](const char *name, const char *goal, const char *companion, const char *flag,
                             const char *checked_goal, const char *checked_companion, bool ticked) {
            QTest::newRow(name) << QString::fromLatin1(goal) << QString::fromLatin1(companion)
                                << QString::fromLatin1(flag) << QString::fromLatin1(checked_goal)
                                << QString::fromLatin1(checked_companion) << ticked;
        };
        row("balance", "balance", "glint", "true", "balance", "glint", true);
        row("distraction", "distraction", "moss", "TRUE", "distraction", "moss", true);
        row("goal in capitals", "Balance", "ember", "True", "focus", "ember", true);
        row("empty goal", "", "zephel", "yes", "focus", "zephel", false);
        row("unknown goal", "calm", "gone_folder", "1", "focus", "zephel", false);
        row("companion in capitals", "focus", "Ember", "", "focus", "zephel", false);
        row("null flags", "<absent>", "<absent>", "<null>", "focus", "zephel", false);
        row("false", "focus", "ember", "false", "focus", "ember", false);
    }
    void stored_choices()
    {
        QFETCH(QString, goal);
        QFETCH(QString, companion);
        QFETCH(QString, flag);
        QFETCH(QString, checked_goal);
        QFETCH(QString, checked_companion);
        QFETCH(bool, ticked);
        if (goal != QLatin1String("<absent>"))
            fx().set(QStringLiteral("onboarding_primary_goal"), goal);
        if (companion != QLatin1String("<absent>"))
            fx().set(QStringLiteral("assistant_character"), companion);
        for (const char *key : { "notifications_enabled", "assistant_enabled", "minimize_to_tray_on_close",
                 "startup_launch_minimized", "silent_startup", "show_splash_on_manual_launch" }) {
            if (flag == QLatin1String("<null>"))
                fx().db.exec(
                    QStringLiteral("INSERT INTO settings (key, value) VALUES ('%1', NULL)").arg(QLatin1String(key)));
            else if (flag != QLatin1String("<absent>"))
                fx().set(QString::fromLatin1(key), flag);
        }
        fx().build();
        QCOMPARE(fx().checked_goal(), checked_goal);
        QCOMPARE(fx().checked_companion(), checked_companion);
        for (QCheckBox *box : fx().boxes())
            QCOMPARE(box->isChecked(), ticked);
    }

    void failed_reads_give_the_defaults()
    {
        std::unique_ptr<Database> broken = fx().db.unopenable_database();
        DiagCapture diag;
        OnboardingDialog over_broken(OnboardingServices { *broken, fx().db.clock(), fx().dialogs });
        for (const auto &[key, card] : over_broken.goal_cards)
            QCOMPARE(card->isChecked(), key == QLatin1String("focus"));
        QVERIFY(over_broken.character_cards.front().second->isChecked());
        QVERIFY(over_broken.notifications_checkbox->isChecked());
        QVERIFY(over_broken.show_splash_checkbox->isChecked());
    }

    // ---- Navigation ----

    void navigation_data()
    {
        QTest::addColumn<QString>("presses"); // "n" for Next, "b" for Back
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("next");
        QTest::addColumn<bool>("finish");
        QTest::newRow("start") << QStringLiteral("") << 0 << false << true << false;
        QTest::newRow("back before the first") << QStringLiteral("bb") << 0 << false << true << false;
        QTest::newRow("goal") << QStringLiteral("n") << 1 << true << true << false;
        QTest::newRow("companion") << QStringLiteral("nn") << 2 << true << true << false;
        QTest::newRow("preferences") << QStringLiteral("nnn") << 3 << true << false << true;
        QTest::newRow("next past the last") << QStringLiteral("nnnnn") << 3 << true << false << true;
        QTest::newRow("back from the last") << QStringLiteral("nnnnnb") << 2 << true << true << false;
        QTest::newRow("there and back") << QStringLiteral("nnbb") << 0 << false << true << false;
    }
    void navigation()
    {
        QFETCH(QString, presses);
        QFETCH(int, page);
        QFETCH(bool, back);
        QFETCH(bool, next);
        QFETCH(bool, finish);
        fx().build();
        dialog().show();
        for (const QChar press : presses) {
            // Hidden buttons cannot be clicked: a press past an end goes to the method itself.
            QPushButton *button = press == QLatin1Char('n') ? dialog().next_button : dialog().back_button;
            if (button->isVisible())
                button->click();
            else if (press == QLatin1Char('n'))
                dialog()._go_next();
            else
                dialog()._go_back();
        }
        QCOMPARE(dialog().current_index, page);
        QCOMPARE(dialog().stack->currentIndex(), page);
        QCOMPARE(dialog().progress_label->text(), QStringLiteral("Step %1 of 4").arg(page + 1));
        QVERIFY(dialog().skip_button->isVisible());
        QCOMPARE(dialog().back_button->isVisible(), back);
        QCOMPARE(dialog().next_button->isVisible(), next);
        QCOMPARE(dialog().finish_button->isVisible(), finish);
        for (QPushButton *button :
            { dialog().skip_button, dialog().back_button, dialog().next_button, dialog().finish_button })
            QVERIFY(button->isEnabled());
    }

    // Enter goes one page on from wherever the focus is and finishes only on the last page;
    // Escape alone leaves the setup for later.
    void keyboard_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("focus"); // "first": where the dialog puts it when shown
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected_page");
        QTest::addColumn<int>("result");
        const int open = -1;
        QTest::newRow("enter on the welcome page") << 0 << "first" << int(Qt::Key_Return) << 1 << open;
        QTest::newRow("enter on Set up later") << 0 << "skip" << int(Qt::Key_Enter) << 1 << open;
        QTest::newRow("enter on a goal card") << 1 << "card" << int(Qt::Key_Return) << 2 << open;
        QTest::newRow("enter on Back") << 2 << "back" << int(Qt::Key_Return) << 3 << open;
        QTest::newRow("enter on the last page") << 3 << "box" << int(Qt::Key_Return) << 3 << int(QDialog::Accepted);
        QTest::newRow("escape on the welcome page")
            << 0 << "first" << int(Qt::Key_Escape) << 0 << int(QDialog::Rejected);
    }
    void keyboard()
    {
        QFETCH(int, page);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, expected_page);
        QFETCH(int, result);
        fx().set(QStringLiteral("onboarding_completed"), QStringLiteral("false"));
        fx().build();
        dialog().show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog()));
        for (int i = 0; i < page; ++i)
            dialog().next_button->click();
        QSignalSpy completed(&dialog(), &OnboardingDialogBase::onboarding_completed);
        QWidget *target = focus == QLatin1String("skip") ? dialog().skip_button
            : focus == QLatin1String("back")             ? dialog().back_button
            : focus == QLatin1String("card")             ? static_cast<QWidget *>(dialog().goal_cards.back().second)
            : focus == QLatin1String("box")              ? dialog().silent_startup_checkbox
                                                         : nullptr;
        if (target)
            target->setFocus();
        else
            target = QApplication::focusWidget();
        QVERIFY(target);
        const QString goal_before = fx().checked_goal();
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(dialog().current_index, expected_page);
        QCOMPARE(fx().checked_goal(), goal_before);
        if (result < 0) {
            QVERIFY(dialog().isVisible());
            QCOMPARE(completed.count(), 0);
            return;
        }
        QVERIFY(!dialog().isVisible());
        QCOMPARE(dialog().result(), result);
        QCOMPARE(completed.count(), result == QDialog::Accepted ? 1 : 0);
        QCOMPARE(fx().stored(QStringLiteral("onboarding_completed")).toString(),
            result == QDialog::Accepted ? QStringLiteral("true") : QStringLiteral("false"));
    }

    // Only the button that moves on is the default: Next, and Finish setup on the last page.
    void default_button_follows_the_page()
    {
        fx().build();
        dialog().show();
        for (int page = 0; page < dialog().stack->count(); ++page) {
            const bool last = page == dialog().stack->count() - 1;
            QCOMPARE(dialog().next_button->isDefault(), !last);
            QCOMPARE(dialog().finish_button->isDefault(), last);
            QVERIFY(!dialog().skip_button->isDefault());
            QVERIFY(!dialog().back_button->isDefault());
            for (QPushButton *button : dialog().findChildren<QPushButton *>())
                QVERIFY2(!button->autoDefault(), qPrintable(button->text()));
            dialog()._go_next();
        }
    }

    // ---- Selection and summary ----

    void summary_data()
    {
        QTest::addColumn<QString>("goal");
        QTest::addColumn<QString>("companion");
        QTest::addColumn<QString>("summary");
        QTest::newRow("focus") << QStringLiteral("focus") << QStringLiteral("zephel")
                               << QStringLiteral(
                                      "You're setting Norvellix up for better focus with Zephel as your companion.");
        QTest::newRow("balance") << QStringLiteral("balance") << QStringLiteral("ember")
                                 << QStringLiteral(
                                        "You're setting Norvellix up for healthier screen balance with Ember as your "
                                        "companion.");
        QTest::newRow("distraction") << QStringLiteral("distraction") << QStringLiteral("glint")
                                     << QStringLiteral(
                                            "You're setting Norvellix up for less distraction with Glint as your "
                                            "companion.");
        QTest::newRow("custom keeps the underscore")
            << QStringLiteral("focus") << QStringLiteral("sea_otter")
            << QStringLiteral("You're setting Norvellix up for better focus with Sea_Otter "
                              "as your companion.");
    }
    void summary()
    {
        QFETCH(QString, goal);
        QFETCH(QString, companion);
        QFETCH(QString, summary);
        fx().folders.add(QStringLiteral("sea_otter"));
        fx().set(QStringLiteral("onboarding_primary_goal"), goal);
        fx().set(QStringLiteral("assistant_character"), companion);
        fx().build();
        QCOMPARE(dialog().summary_label->text(), summary);
    }

    void clicks_select_and_refresh_the_summary()
    {
        fx().build();
        dialog().show();
        dialog()._go_next();
        const auto goal_card = [&](const char *key) {
            for (const auto &[name, card] : dialog().goal_cards) {
                if (name == QLatin1String(key))
                    return card;
            }
            return static_cast<GoalCard *>(nullptr);
        };
        QTest::mouseClick(goal_card("balance"), Qt::LeftButton);
        QCOMPARE(fx().checked_goal(), QStringLiteral("balance"));
        QCOMPARE(dialog()._selected_goal(), QStringLiteral("balance"));
        QVERIFY(dialog().summary_label->text().contains(QStringLiteral("healthier screen balance")));
        // The checked card stays checked, and the click still writes the summary.
        dialog().summary_label->setText(QString());
        QTest::mouseClick(goal_card("balance"), Qt::LeftButton);
        QCOMPARE(fx().checked_goal(), QStringLiteral("balance"));
        QVERIFY(dialog().summary_label->text().contains(QStringLiteral("healthier screen balance")));

        dialog()._go_next();
        CompanionCard *moss = dialog().character_cards.at(3).second;
        QTest::mouseClick(moss, Qt::LeftButton, {}, moss->preview->geometry().center());
        QCOMPARE(fx().checked_companion(), QStringLiteral("moss"));
        QCOMPARE(dialog()._selected_character(), QStringLiteral("moss"));
        QVERIFY(dialog().summary_label->text().contains(QStringLiteral("with Moss as")));

        // The check boxes leave the summary alone.
        const QString summary = dialog().summary_label->text();
        dialog().notifications_checkbox->click();
        dialog().assistant_enabled_checkbox->click();
        QCOMPARE(dialog().summary_label->text(), summary);

        dialog()._select_goal(QStringLiteral("unknown"));
        QCOMPARE(fx().checked_goal(), QStringLiteral("focus"));
        dialog()._select_character(QStringLiteral("unknown"));
        QCOMPARE(fx().checked_companion(), QStringLiteral("zephel"));
        QVERIFY(!fx().stored(QStringLiteral("onboarding_primary_goal")).isValid());
    }

    void companion_cards()
    {
        fixture_.reset();
        fixture_ = std::make_unique<OnboardingFixture>(QStringList { "sea_otter", "moss", "Moss" });
        fx().build();
        QStringList keys;
        for (const auto &entry : dialog().character_cards)
            keys.append(entry.first);
        QCOMPARE(keys.mid(0, 4), QStringList({ "zephel", "ember", "glint", "moss" }));
        QStringList custom = keys.mid(4);
        custom.sort();
        QCOMPARE(custom, QStringList({ "Moss", "sea_otter" }));
        QCOMPARE(dialog().character_group->buttons().size(), 6);

        const QMap<QString, QStringList> expected {
            { "zephel", { "Zephel", "Calm and steady", "idle" } },
            { "ember", { "Ember", "Energetic and encouraging", "idle" } },
            { "glint", { "Glint", "Observant and bright", "idle" } },
            { "moss", { "Moss", "Gentle and grounding", "idle" } },
            { "Moss", { "Moss", "Custom companion", "idle" } },
            { "sea_otter", { "Sea Otter", "Custom companion", "idle" } },
        };
        for (const auto &[key, card] : dialog().character_cards) {
            const QStringList texts = expected.value(key);
            QCOMPARE(card->character_name, key);
            // The card's own texts; the preview's picture label is the companion's, not the card's.
            QStringList card_texts;
            for (const QLabel *label : card->findChildren<QLabel *>()) {
                if (label->parentWidget() != card->preview)
                    card_texts << label->text();
            }
            QCOMPARE(card_texts, texts.mid(0, 2));
            QCOMPARE(card->preview->state(), texts.at(2));
            QCOMPARE(card->preview->character_name(), key);
            QCOMPARE(card->preview->size(), QSize(84, 84));
            QVERIFY(card->minimumHeight() >= 176);
            QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
            for (const QLabel *label : card->findChildren<QLabel *>())
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }

        // One row: every card on the same line, sharing the width.
        dialog().show();
        dialog()._go_next();
        dialog()._go_next();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog()));
        const int top = dialog().character_cards.front().second->y();
        const int width = dialog().character_cards.front().second->width();
        for (const auto &entry : dialog().character_cards) {
            QCOMPARE(entry.second->y(), top);
            QVERIFY(qAbs(entry.second->width() - width) <= 1);
        }
    }

    // ---- Finish ----

    void finish_stores_then_announces_data()
    {
        QTest::addColumn<QString>("goal");
        QTest::addColumn<int>("limit");
        QTest::newRow("focus") << QStringLiteral("focus") << 360;
        QTest::newRow("balance") << QStringLiteral("balance") << 480;
        QTest::newRow("distraction") << QStringLiteral("distraction") << 420;
    }
    void finish_stores_then_announces()
    {
        QFETCH(QString, goal);
        QFETCH(int, limit);
        fx().set(QStringLiteral("onboarding_completed"), QStringLiteral("false"));
        fx().set(QStringLiteral("daily_limit"), QStringLiteral("999")); // changed in Settings since
        fx().db.clock().set_local(QStringLiteral("2025-03-04 05:06:07.504321"));
        fx().build();
        log_setting_writes(fx().db);
        dialog().show();
        walk_to_finish(goal);
        dialog()._select_character(QStringLiteral("glint"));
        dialog().silent_startup_checkbox->setChecked(false);

        QList<QVariantMap> payloads;
        QStringList stored_at_signal;
        bool visible_at_signal = false;
        connect(
            &dialog(), &OnboardingDialogBase::onboarding_completed, &dialog(), [&](const OnboardingPayload &payload) {
                payloads.append(payload);
                for (const QString &key : kSetupKeys)
                    stored_at_signal.append(fx().stored(key).toString());
                visible_at_signal = dialog().isVisible() && dialog().result() == 0;
            });
        dialog().finish_button->click();

        QStringList order = kSetupKeys.mid(1);
        order.append(QStringLiteral("onboarding_completed"));
        QCOMPARE(logged_setting_writes(fx().db), order);
        QCOMPARE(payloads.size(), 1);
        QVERIFY(visible_at_signal);
        QCOMPARE(dialog().result(), int(QDialog::Accepted));
        QVERIFY(!dialog().isVisible());
        QVERIFY(fx().dialogs.shown.isEmpty());

        const QVariantMap expected {
            { "onboarding_completed", true },
            { "onboarding_completed_at", QStringLiteral("2025-03-04T05:06:07.504321") },
            { "onboarding_primary_goal", goal },
            { "assistant_enabled", true },
            { "assistant_character", QStringLiteral("glint") },
            { "notifications_enabled", true },
            { "minimize_to_tray_on_close", true },
            { "startup_launch_minimized", true },
            { "silent_startup", false },
            { "show_splash_on_manual_launch", true },
            { "daily_limit", limit },
            { "onboarding_last_prompt", QStringLiteral("completed") },
        };
        const QVariantMap &payload = payloads.first();
        QCOMPARE(payload, expected);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(payload.value(it.key()).metaType(), it.value().metaType());
        QCOMPARE(stored_at_signal,
            QStringList({ "true", "2025-03-04T05:06:07.504321", goal, "true", "glint", "true", "true", "true", "false",
                "true", QString::number(limit), "completed" }));
    }

    // Without a system tray the preferences page offers what the settings offer there: not the
    // two choices that hide the window to the tray, whose stored values finishing keeps.
    void tray_choices_follow_the_tray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tray") << true;
        QTest::newRow("no tray") << false;
    }
    void tray_choices_follow_the_tray()
    {
        QFETCH(bool, tray);
        fx().set(QStringLiteral("minimize_to_tray_on_close"), QStringLiteral("false"));
        fx().set(QStringLiteral("startup_launch_minimized"), QStringLiteral("true"));
        fx().build();
        dialog().set_tray_available(tray);
        dialog().show();
        walk_to_finish(QStringLiteral("focus"));
        QCOMPARE(dialog().minimize_to_tray_checkbox->isVisible(), tray);
        QCOMPARE(dialog().start_minimized_checkbox->isVisible(), tray);
        for (QCheckBox *box : { dialog().notifications_checkbox, dialog().assistant_enabled_checkbox,
                 dialog().silent_startup_checkbox, dialog().show_splash_checkbox })
            QVERIFY(box->isVisible());
        dialog().finish_button->click();
        QCOMPARE(dialog().result(), int(QDialog::Accepted));
        QCOMPARE(fx().stored(QStringLiteral("minimize_to_tray_on_close")).toString(), QStringLiteral("false"));
        QCOMPARE(fx().stored(QStringLiteral("startup_launch_minimized")).toString(), QStringLiteral("true"));
    }

    void timestamp_leaves_out_a_zero_fraction_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("whole second") << QStringLiteral("2025-11-30 23:59:58.000000")
                                      << QStringLiteral("2025-11-30T23:59:58");
        QTest::newRow("fraction") << QStringLiteral("2025-01-02 03:04:05.504321")
                                  << QStringLiteral("2025-01-02T03:04:05.504321");
        QTest::newRow("leading zeros") << QStringLiteral("2025-01-02 03:04:05.000007")
                                       << QStringLiteral("2025-01-02T03:04:05.000007");
    }
    void timestamp_leaves_out_a_zero_fraction()
    {
        QFETCH(QString, now);
        QFETCH(QString, stamp);
        ScopedTimeZone zone(QStringLiteral("XST-1"));
        fx().db.clock().set_local(now);
        fx().build();
        dialog()._finish();
        QCOMPARE(fx().stored(QStringLiteral("onboarding_completed_at")).toString(), stamp);
    }

    void failed_write_keeps_the_setup_open()
    {
        fx().set(QStringLiteral("onboarding_completed"), QStringLiteral("false"));
        fx().db.add_abort_trigger(
            QStringLiteral("settings"), QStringLiteral("INSERT"), QStringLiteral("NEW.key = 'daily_limit'"));
        fx().build();
        dialog().show();
        walk_to_finish(QStringLiteral("distraction"));
        QSignalSpy completed(&dialog(), &OnboardingDialogBase::onboarding_completed);
        DiagCapture diag;
        dialog().finish_button->click();

        QCOMPARE(completed.count(), 0);
        QVERIFY(dialog().isVisible());
        QCOMPARE(dialog().result(), 0);
        QCOMPARE(fx().stored(QStringLiteral("onboarding_completed")).toString(), QStringLiteral("false"));
        // Keys written before the failure, and after it, stay written.
        QCOMPARE(fx().stored(QStringLiteral("onboarding_primary_goal")).toString(), QStringLiteral("distraction"));
        QCOMPARE(fx().stored(QStringLiteral("onboarding_last_prompt")).toString(), QStringLiteral("completed"));
        QVERIFY(diag.contains(QStringLiteral("Error saving setting daily_limit")));
        QCOMPARE(fx().dialogs.shown.size(), 1);
        const MessageBoxRequest &box = fx().dialogs.shown.first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.parent, &dialog());
        QCOMPARE(box.title, QStringLiteral("Setup Not Saved"));
        QCOMPARE(box.text,
            QStringLiteral("Norvellix could not save your welcome setup. Your choices are still here: try \"Finish "
                           "setup\" again, or choose \"Set up later\"."));
        // The choices are still on the pages.
        QCOMPARE(fx().checked_goal(), QStringLiteral("distraction"));
    }

    void closing_stores_nothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("set up later") << QStringLiteral("skip");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("close button") << QStringLiteral("close");
    }
    void closing_stores_nothing()
    {
        QFETCH(QString, how);
        fx().set(QStringLiteral("onboarding_completed"), QStringLiteral("false"));
        fx().build();
        log_setting_writes(fx().db);
        dialog().show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog()));
        walk_to_finish(QStringLiteral("balance"));
        QSignalSpy completed(&dialog(), &OnboardingDialogBase::onboarding_completed);
        if (how == QLatin1String("skip"))
            dialog().skip_button->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog(), Qt::Key_Escape);
        else
            dialog().close();
        QCOMPARE(dialog().result(), int(QDialog::Rejected));
        QVERIFY(!dialog().isVisible());
        QCOMPARE(completed.count(), 0);
        QVERIFY(logged_setting_writes(fx().db).isEmpty());
        QCOMPARE(fx().stored(QStringLiteral("onboarding_completed")).toString(), QStringLiteral("false"));
    }
};

NORVELLIX_TEST_CLASS(TestOnboardingDialog)
#include "test_onboarding.moc"
