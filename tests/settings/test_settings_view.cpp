#include "assistant/companion/buddy_widget.h"
#include "config.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/diag_capture.h"
#include "support/palette_markers.h"
#include "support/settings_fixture.h"
#include "support/settings_write_log.h"
#include "support/style_sheets.h"
#include "support/test_main.h"
#include "views/settings_view.h"
#include "views/view_styles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QStringList kSavedKeys { "theme", "assistant_enabled", "assistant_character", "show_splash_on_manual_launch",
    "silent_startup", "minimize_to_tray_on_close", "notifications_enabled", "idle_threshold", "daily_limit",
    "startup_launch_minimized" };

const char *kBooleanControls[][2] = {
    { "assistant_enabled", "assistant_enabled_checkbox" },
    { "show_splash_on_manual_launch", "show_splash_checkbox" },
    { "startup_launch_minimized", "start_minimized_checkbox" },
    { "silent_startup", "silent_startup_checkbox" },
    { "minimize_to_tray_on_close", "minimize_to_tray_checkbox" },
    { "notifications_enabled", "notifications_checkbox" },
};

} // namespace

// A settings view over a private database, recorded message boxes, an autostart entry in
// memory and a resources folder of its own.
struct SettingsViewFixture : SettingsFixture {
    using SettingsFixture::SettingsFixture;

    FakeSessionAutostart autostart;
    std::unique_ptr<SettingsView> view;

    SettingsView &build()
    {
        view = std::make_unique<SettingsView>(SettingsServices { db.database(), dialogs, autostart });
        return *view;
    }
    template <typename T> T *control(const QString &name) const { return view->findChild<T *>(name); }

    // Stores a table's text: "<absent>" takes the key out, "<null>" stores NULL, anything else
    // is stored as it stands.
    void set_marked(const QString &key, const QString &stored)
    {
        if (stored == QLatin1String("<null>"))
            set_null(key);
        else
            set(key, stored == QLatin1String("<absent>") ? std::nullopt : std::optional<QString>(stored));
    }
    void set_null(const QString &key) const
    {
        db.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('%1', NULL) "
                               "ON CONFLICT(key) DO UPDATE SET value = NULL")
                    .arg(key));
    }
    QString snapshot() const
    {
        return db
            .scalar(QStringLiteral("SELECT group_concat(key || '=' || ifnull(value, '<null>'), ';') "
                                   "FROM (SELECT key, value FROM settings ORDER BY key)"))
            .toString();
    }
    QStringList box_titles() const
    {
        QStringList titles;
        for (const MessageBoxRequest &request : dialogs.shown)
            titles.append(request.title);
        return titles;
    }
};

class TestSettingsView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SettingsViewFixture> fixture_;

    SettingsViewFixture &fx() { return *fixture_; }
    SettingsView &view() { return *fixture_->view; }

private Q_SLOTS:
    void init()
    {
        fixture_ = std::make_unique<SettingsViewFixture>();
        fx().build();
    }
    void cleanup() { fixture_.reset(); }

    // ---- Layout ----

    void pages_and_cards()
    {
        QTabWidget *tabs = view().settings_tabs;
        QCOMPARE(tabs->count(), 5);
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(tabs->documentMode());
        const QList<QStringList> cards {
            { "Appearance", "Control the app theme and launch visuals.", "Startup And Tray",
                "Make Norvellix feel like a proper background companion when you log in." },
            { "Chatbot Companion", "Switch the chatbot on or off and choose the companion style." },
            { "Monitoring", "Tune how aggressive tracking should be and how Norvellix responds to inactivity." },
            { "System Status", "A quick summary of where Norvellix stores data and how the app is configured today.",
                "Updates", "Check whether a newer Norvellix release is available." },
            { "Feedback", "Send ideas, bug reports, or general feedback directly from Norvellix." },
        };
        const QStringList labels { "General", "Companion", "Monitoring", "System", "Support" };
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(tabs->tabText(i), labels.at(i));
            QStringList texts;
            for (const SettingsCard *card : tabs->widget(i)->findChildren<SettingsCard *>()) {
                QCOMPARE(card->objectName(), QStringLiteral("settings-card"));
                texts += label_texts(card, Qt::FindDirectChildrenOnly).mid(0, 2);
            }
            QCOMPARE(texts, cards.at(i));
        }
        const QFrame *hero = view().findChild<QFrame *>(QStringLiteral("settings-hero"));
        QVERIFY(hero);
        QCOMPARE(label_texts(hero, Qt::FindDirectChildrenOnly),
            QStringList({ "Settings", "Shape how Norvellix starts, behaves in the tray, and tracks your day." }));
    }

    // The System card says where the data is kept, as its subtitle promises.
    void system_card_shows_the_data_folder()
    {
        QLabel *folder = fx().control<QLabel>(QStringLiteral("data_folder_label"));
        QVERIFY(folder);
        QVERIFY(!config().DATA_DIR.isEmpty());
        QCOMPARE(folder->text(), QStringLiteral("Data folder: ") + QDir::toNativeSeparators(config().DATA_DIR));
        QCOMPARE(folder->textFormat(), Qt::PlainText);
        QVERIFY(view().about_card->isAncestorOf(folder));
    }

    void controls_after_construction_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hidden");
        const auto row = [](const char *name, const char *text, bool enabled = true, bool hidden = false) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(text) << enabled << hidden;
        };
        row("theme_combo", "Dark Mode");
        row("show_splash_checkbox", "Show splash screen on manual launch");
        row("launch_at_startup_checkbox", "Launch Norvellix when you log in");
        row("start_minimized_checkbox", "Start minimized to tray on startup");
        row("silent_startup_checkbox", "Keep startup silent when launching minimized");
        row("minimize_to_tray_checkbox", "Minimize to tray when closing the window");
        row("startup_status", "Start-up at login is currently disabled.");
        row("assistant_enabled_checkbox", "Enable chatbot companion");
        row("notifications_checkbox", "Show desktop notifications");
        row("idle_spin", "300 sec");
        row("daily_limit_spin", "480 min");
        row("app_version", "Version: 2.1.2");
        row("run_onboarding_button", "Run Welcome Setup Again");
        row("current_version_label", "Current version: 2.1.2");
        row("latest_version_label", "Latest version: Not checked yet");
        row("update_progress", "", true, true);
        row("update_status_label", "Use the button below to check for updates.");
        row("check_updates_button", "Check for Updates");
        row("install_update_button", "Download and Install", false);
        row("feedback_type_combo", "Bug Report");
        row("feedback_email_input", "Your email, optional");
        row("feedback_message_input", "What would you like to tell us?");
        row("feedback_progress", "", true, true);
        row("feedback_status_label", "");
        row("send_feedback_button", "Send Feedback");
        row("reset_button", "Reset To Saved");
        row("save_button", "Save Settings");
    }
    void controls_after_construction()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        QFETCH(bool, hidden);
        QWidget *widget = fx().control<QWidget>(name);
        QVERIFY2(widget, qPrintable(name));
        QString shown;
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            shown = button->text();
        else if (auto *label = qobject_cast<QLabel *>(widget))
            shown = label->text();
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            shown = combo->currentText();
        else if (auto *spin = qobject_cast<QSpinBox *>(widget))
            shown = spin->text();
        else if (auto *line = qobject_cast<QLineEdit *>(widget))
            shown = line->placeholderText();
        else if (auto *edit = qobject_cast<QTextEdit *>(widget))
            shown = edit->placeholderText();
        QCOMPARE(shown, text);
        QCOMPARE(widget->isEnabled(), enabled);
        QCOMPARE(widget->isHidden(), hidden);
        QVERIFY(widget->toolTip().isEmpty());
    }

    void ranges_items_and_sizes()
    {
        const struct {
            QSpinBox *spin;
            int minimum, maximum;
            const char *suffix;
        } spins[] = { { view().idle_spin, 60, 3600, " sec" }, { view().daily_limit_spin, 30, 1440, " min" } };
        for (const auto &s : spins) {
            QCOMPARE(s.spin->minimum(), s.minimum);
            QCOMPARE(s.spin->maximum(), s.maximum);
            QCOMPARE(s.spin->singleStep(), 1);
            QCOMPARE(s.spin->suffix(), QString::fromLatin1(s.suffix));
            QVERIFY(s.spin->prefix().isEmpty());
            QVERIFY(s.spin->specialValueText().isEmpty());
        }
        QCOMPARE(view().theme_combo->count(), 2);
        QCOMPARE(view().theme_combo->itemText(0), QStringLiteral("Dark Mode"));
        QCOMPARE(view().theme_combo->itemData(0).toString(), QStringLiteral("dark"));
        QCOMPARE(view().theme_combo->itemText(1), QStringLiteral("Light Mode"));
        QCOMPARE(view().theme_combo->itemData(1).toString(), QStringLiteral("light"));
        QCOMPARE(view().feedback_type_combo->count(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!view().feedback_type_combo->itemData(i).isValid());
        QCOMPARE(view().feedback_type_combo->itemText(2), QStringLiteral("General Feedback"));
        QVERIFY(view().feedback_message_input->minimumHeight() >= 140);
        for (QProgressBar *bar : { view().update_progress, view().feedback_progress }) {
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 0);
            QVERIFY(!bar->isTextVisible());
            // 14 px asked of the widget; the sheet's 10 px bar and its border win once polished.
            QVERIFY(bar->maximumHeight() <= 14);
            QVERIFY(bar->styleSheet().contains(QStringLiteral("min-height: 10px;\n    max-height: 10px;")));
        }
        QVERIFY(!view()._pending_release_info);
    }

    void action_bar_stays_below_the_scroll_area()
    {
        QScrollArea *scroll = view().findChild<QScrollArea *>();
        QVERIFY(scroll);
        QVERIFY(!scroll->isAncestorOf(view().action_bar));
        QCOMPARE(view().action_bar->parentWidget(), &view());
        QVERIFY(view().action_bar->isAncestorOf(view().save_button));
        QVERIFY(view().action_bar->isAncestorOf(view().reset_button));
        // A small window scrolls the pages while the bar keeps its place at the bottom.
        view().resize(700, 360);
        view().show();
        QVERIFY(QTest::qWaitForWindowExposed(&view()));
        for (int tab = 0; tab < 5; ++tab) {
            view().settings_tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            QCOMPARE(view().action_bar->geometry().bottom(), view().rect().bottom());
            QVERIFY(view().action_bar->isVisible());
            QVERIFY(view().save_button->geometry().right() > view().reset_button->geometry().right());
        }
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    }

    // ---- Styling ----

    void sheets_differ_between_themes_only_in_colour_texts()
    {
        Config &cfg = config();
        const Palette markers = marker_palette(cfg.THEMES.value(QStringLiteral("dark")));
        cfg.COLORS = markers;
        const QStringList templates = style_sheets(&fx().build());
        QVERIFY(templates.count(QString()) < templates.size());

        for (const QString &theme : { QStringLiteral("dark"), QStringLiteral("light") }) {
            cfg.set_theme(theme);
            const QStringList built = style_sheets(&fx().build());
            QCOMPARE(built.size(), templates.size());
            for (int i = 0; i < built.size(); ++i)
                QCOMPARE(built.at(i), fill_markers(templates.at(i), markers, cfg.COLORS));
            // A theme switch reaches a view only through a rebuild.
            cfg.set_theme(theme == QLatin1String("dark") ? QStringLiteral("light") : QStringLiteral("dark"));
            QCOMPARE(style_sheets(fx().view.get()), built);
        }
        cfg.set_theme(QStringLiteral("dark"));
    }

    void style_texts_as_written()
    {
        const Palette &c = config().COLORS;
        QCOMPARE(view().idle_spin->styleSheet(),
            QStringLiteral("* {background: ") + c["input_bg"] + QStringLiteral(";color: ") + c["text_primary"]
                + QStringLiteral(";border: 1px solid ") + c["border"]
                + QStringLiteral(";border-radius: 12px; padding: 8px 12px;}\n") + control_rules());
        for (QWidget *input : std::initializer_list<QWidget *> {
                 view().theme_combo, view().daily_limit_spin, view().feedback_type_combo, view().feedback_email_input })
            QCOMPARE(input->styleSheet(), view().idle_spin->styleSheet());
        QCOMPARE(view().startup_status->styleSheet(),
            QStringLiteral("font-size: 12px; color: ") + c["text_secondary"] + QStringLiteral(";"));
        QVERIFY(view().settings_tabs->styleSheet().contains(QStringLiteral("QTabBar::tab:hover:!selected {")));
        QVERIFY(view().notifications_checkbox->styleSheet().contains(
            QStringLiteral("QCheckBox::indicator:checked {\n    background: ") + c["primary"]));
    }

    // A ticked box shows a tick on its coloured fill, in both themes; an unticked one none.
    void a_ticked_box_shows_a_tick_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("dark") << QStringLiteral("dark");
        QTest::newRow("light") << QStringLiteral("light");
    }
    void a_ticked_box_shows_a_tick()
    {
        QFETCH(QString, theme);
        config().set_theme(theme);
        fx().build();
        QCheckBox *box = view().notifications_checkbox;
        box->resize(box->sizeHint());
        const QColor fill(config().COLORS["primary"]);
        // The indicator's fill (pixels of the fill colour in the box's left 20 pixels), and the
        // bright pixels well inside it: the tick.
        const auto look = [box, &fill] {
            const QImage image = box->grab().toImage();
            QRect filled;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < std::min(20, image.width()); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green())
                            + std::abs(c.blue() - fill.blue())
                        < 12)
                        filled |= QRect(x, y, 1, 1);
                }
            }
            int bright = 0;
            const QRect inner = filled.adjusted(4, 4, -4, -4);
            for (int y = inner.top(); y <= inner.bottom(); ++y) {
                for (int x = inner.left(); x <= inner.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                        ++bright;
                }
            }
            return std::pair { filled, bright };
        };
        box->setChecked(true);
        const auto [filled, tick] = look();
        QVERIFY2(filled.width() >= 16 && filled.height() >= 16, qPrintable(QStringLiteral("%1x%2").arg(filled.width()).arg(filled.height())));
        QVERIFY2(tick >= 10, qPrintable(QString::number(tick)));
        box->setChecked(false);
        QVERIFY(look().first.isEmpty());
        config().set_theme(QStringLiteral("dark"));
    }

    void buttons_have_their_look()
    {
        const QList<QPushButton *> primary { view().check_updates_button, view().send_feedback_button,
            view().save_button };
        const QList<QPushButton *> secondary { view().run_onboarding_button, view().install_update_button,
            view().reset_button };
        const Palette &c = config().COLORS;
        for (QPushButton *button : primary) {
            QCOMPARE(button->styleSheet(), view().save_button->styleSheet());
            QVERIFY(button->styleSheet().startsWith(QStringLiteral("QPushButton {\n    background: ") + c["primary"]));
        }
        for (QPushButton *button : secondary) {
            QCOMPARE(button->styleSheet(), view().reset_button->styleSheet());
            QVERIFY(button->styleSheet().startsWith(QStringLiteral("QPushButton {\n    background: ") + c["input_bg"]));
        }
        view()._style_button(view().save_button, false);
        QCOMPARE(view().save_button->styleSheet(), view().reset_button->styleSheet());
        view()._style_button(view().save_button, true);
        QCOMPARE(view().save_button->styleSheet(), view().check_updates_button->styleSheet());
    }

    void welcome_button_only_asks_for_the_setup()
    {
        QSignalSpy requested(&view(), &SettingsViewBase::onboarding_requested);
        QSignalSpy saved(&view(), &SettingsViewBase::settings_saved);
        const QString before = fx().snapshot();
        view().theme_combo->setCurrentIndex(1);
        view().idle_spin->setValue(999);
        view().launch_at_startup_checkbox->setChecked(true);
        view().settings_tabs->setCurrentIndex(3);
        view().run_onboarding_button->click();
        view().run_onboarding_button->click();
        QCOMPARE(requested.count(), 2);
        QCOMPARE(saved.count(), 0);
        QCOMPARE(fx().snapshot(), before);
        QCOMPARE(fx().autostart.writes + fx().autostart.removes, 0);
        QCOMPARE(view().theme_combo->currentIndex(), 1);
        QCOMPARE(view().idle_spin->value(), 999);
    }

    // ---- Load ----

    void theme_load_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("dark") << std::optional<QString>("dark") << 0;
        QTest::newRow("light") << std::optional<QString>("light") << 1;
        // What the shell applies is shown: the name in any case, and dark for an unknown one.
        QTest::newRow("Dark") << std::optional<QString>("Dark") << 0;
        QTest::newRow("LIGHT") << std::optional<QString>("LIGHT") << 1;
        QTest::newRow("empty") << std::optional<QString>("") << 0;
        QTest::newRow("unknown") << std::optional<QString>("sepia") << 0;
        QTest::newRow("absent") << std::optional<QString>() << 0;
    }
    void theme_load()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, index);
        view().theme_combo->setCurrentIndex(1 - index);
        fx().set(QStringLiteral("theme"), stored);
        view().refresh();
        QCOMPARE(view().theme_combo->currentIndex(), index);
    }

    void boolean_load_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("stored"); // "<absent>", "<null>" or the text
        QTest::addColumn<bool>("ticked");
        const QList<QPair<const char *, bool>> values { { "true", true }, { "TRUE", true }, { "True", true },
            { "yes", false }, { "1", false }, { "", false }, { "<null>", false }, { "<absent>", true } };
        for (const auto &pair : kBooleanControls) {
            for (const auto &[text, ticked] : values) {
                QTest::addRow("%s=%s", pair[0], text) << QString::fromLatin1(pair[0]) << QString::fromLatin1(pair[1])
                                                      << QString::fromLatin1(text) << ticked;
            }
        }
    }
    void boolean_load()
    {
        QFETCH(QString, key);
        QFETCH(QString, box);
        QFETCH(QString, stored);
        QFETCH(bool, ticked);
        fx().set_marked(key, stored);
        QCheckBox *checkbox = fx().control<QCheckBox>(box);
        checkbox->setChecked(!ticked);
        view().refresh();
        QCOMPARE(checkbox->isChecked(), ticked);
    }

    void number_load_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // "<absent>", "<null>" or the text
        QTest::addColumn<int>("shown");
        const auto row = [](const char *name, const char *key, const char *stored, int shown) {
            QTest::newRow(name) << QString::fromLatin1(key) << QString::fromLatin1(stored) << shown;
        };
        row("idle in range", "idle_threshold", "600", 600);
        // Out of range gives the default the shell puts in force, not the nearer limit.
        row("idle below", "idle_threshold", "30", 300);
        row("idle above", "idle_threshold", "5000", 300);
        row("idle blanks", "idle_threshold", " 90 ", 90);
        row("idle text", "idle_threshold", "abc", 300);
        row("idle fraction", "idle_threshold", "90.5", 300);
        row("idle absent", "idle_threshold", "<absent>", 300);
        row("idle null", "idle_threshold", "<null>", 300);
        row("idle beyond int", "idle_threshold", "99999999999", 300);
        row("idle below int", "idle_threshold", "-99999999999", 300);
        row("idle lowest", "idle_threshold", "60", 60);
        row("idle highest", "idle_threshold", "3600", 3600);
        row("limit absent", "daily_limit", "<absent>", 480);
        row("limit above", "daily_limit", "2000", 480);
        row("limit lowest", "daily_limit", "30", 30);
        row("limit text", "daily_limit", "lots", 480);
    }
    void number_load()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(int, shown);
        fx().set_marked(key, stored);
        QSpinBox *spin = key == QLatin1String("idle_threshold") ? view().idle_spin : view().daily_limit_spin;
        spin->setValue(spin->minimum() + 7);
        view().refresh();
        QCOMPARE(spin->value(), shown);
    }

    void tray_choices_are_not_offered_without_a_tray()
    {
        view().show();
        QVERIFY(view().minimize_to_tray_checkbox->isVisibleTo(&view()));
        view().set_tray_available(false);
        for (QCheckBox *box : { view().minimize_to_tray_checkbox, view().start_minimized_checkbox })
            QVERIFY(!box->isVisibleTo(&view()));
        QVERIFY(view().silent_startup_checkbox->isVisibleTo(&view()));
        view().set_tray_available(true);
        for (QCheckBox *box : { view().minimize_to_tray_checkbox, view().start_minimized_checkbox })
            QVERIFY(box->isVisibleTo(&view()));
    }

    void startup_box_follows_the_entry()
    {
        fx().autostart.present = true;
        view().start_minimized_checkbox->setChecked(false);
        view().refresh();
        QVERIFY(view().launch_at_startup_checkbox->isChecked());
        QCOMPARE(view().startup_status->text(),
            QStringLiteral("Start-up at login is enabled. Norvellix will launch in minimized to tray mode."));
        // The mode word follows the box at the moment of the call, not the stored command.
        view().start_minimized_checkbox->setChecked(false);
        view()._refresh_startup_status();
        QCOMPARE(view().startup_status->text(),
            QStringLiteral("Start-up at login is enabled. Norvellix will launch in normal window mode."));
        view()._refresh_startup_status(true);
        QCOMPARE(view().startup_status->text(),
            QStringLiteral(
                "Start-up at login is enabled. Norvellix will launch in normal window mode. Changes saved."));
        fx().autostart.present = false;
        view().refresh();
        QVERIFY(!view().launch_at_startup_checkbox->isChecked());
        QCOMPARE(view().startup_status->text(), QStringLiteral("Start-up at login is currently disabled."));
    }

    void startup_command_quotes_the_program()
    {
        QCOMPARE(view()._startup_command(false), QStringLiteral("\"/opt/norvellix/norvellix\""));
        QCOMPARE(view()._startup_command(true), QStringLiteral("\"/opt/norvellix/norvellix\" --minimized"));
    }

    void refresh_resets_the_update_card()
    {
        view().latest_version_label->setText(QStringLiteral("Latest version: 9.9.9"));
        view().current_version_label->setText(QStringLiteral("x"));
        view().update_status_label->setText(QStringLiteral("A newer version is ready."));
        view().update_progress->show();
        view().install_update_button->setEnabled(true);
        view()._pending_release_info = ReleaseInfo { true, QStringLiteral("9.9.9"), {}, {}, {}, {}, {}, {} };
        view().refresh();
        QCOMPARE(view().current_version_label->text(), QStringLiteral("Current version: 2.1.2"));
        QCOMPARE(view().latest_version_label->text(), QStringLiteral("Latest version: Not checked yet"));
        QCOMPARE(view().update_status_label->text(), QStringLiteral("Use the button below to check for updates."));
        QVERIFY(view().update_progress->isHidden());
        QVERIFY(!view()._pending_release_info);
        QVERIFY(!view().install_update_button->isEnabled());
        QVERIFY(view().check_updates_button->isEnabled());
    }

    void reset_to_saved_reloads_over_edits()
    {
        fx().set(QStringLiteral("theme"), QStringLiteral("light"));
        fx().set(QStringLiteral("idle_threshold"), QStringLiteral("120"));
        fx().set(QStringLiteral("assistant_character"), QStringLiteral("moss"));
        view().refresh();
        view().theme_combo->setCurrentIndex(0);
        view().idle_spin->setValue(700);
        view()._select_character(QStringLiteral("ember"));
        view().notifications_checkbox->setChecked(false);
        const QString before = fx().snapshot();
        view().reset_button->click();
        QCOMPARE(view().theme_combo->currentIndex(), 1);
        QCOMPARE(view().idle_spin->value(), 120);
        QVERIFY(view().character_buttons.at(3).second->isChecked());
        QVERIFY(view().notifications_checkbox->isChecked());
        QCOMPARE(fx().snapshot(), before);
    }

    void reset_to_saved_keeps_a_failure_inside()
    {
        DiagCapture diag;
        fx().autostart.mode = FakeSessionAutostart::Mode::throws;
        view().reset_button->click();
        QVERIFY(diag.lines().contains(QStringLiteral("Settings refresh failed: autostart unavailable")));
    }

    void failed_reads_give_the_defaults()
    {
        // A database that can no longer be opened: every read throws inside the store.
        std::unique_ptr<Database> broken = fx().db.unopenable_database();
        DiagCapture diag;
        SettingsView view_over_broken(SettingsServices { *broken, fx().dialogs, fx().autostart });
        QCOMPARE(view_over_broken.theme_combo->currentIndex(), 0);
        QVERIFY(view_over_broken.assistant_enabled_checkbox->isChecked());
        QVERIFY(view_over_broken.notifications_checkbox->isChecked());
        QCOMPARE(view_over_broken.idle_spin->value(), 300);
        QCOMPARE(view_over_broken.daily_limit_spin->value(), 480);
        QVERIFY(view_over_broken.character_buttons.front().second->isChecked());

        // Then no key can be stored: the save says so and tells the shell nothing.
        QSignalSpy saved(&view_over_broken, &SettingsViewBase::settings_saved);
        view_over_broken.save_settings();
        QCOMPARE(saved.count(), 0);
        QCOMPARE(fx().dialogs.shown.size(), 1);
        QCOMPARE(fx().dialogs.shown.at(0).title, QStringLiteral("Settings Error"));
        QCOMPARE(fx().dialogs.shown.at(0).text,
            QStringLiteral("Could not save settings: could not store ") + kSavedKeys.join(QStringLiteral(", ")));
    }

    // ---- Save ----

    void save_stores_in_order_and_tells_the_shell()
    {
        log_setting_writes(fx().db);
        view().theme_combo->setCurrentIndex(0);
        view().assistant_enabled_checkbox->setChecked(false);
        view()._select_character(QStringLiteral("glint"));
        view().show_splash_checkbox->setChecked(false);
        view().silent_startup_checkbox->setChecked(true);
        view().minimize_to_tray_checkbox->setChecked(false);
        view().notifications_checkbox->setChecked(true);
        view().idle_spin->setValue(75);
        view().daily_limit_spin->setValue(1000);
        view().launch_at_startup_checkbox->setChecked(true);
        view().start_minimized_checkbox->setChecked(true);

        // The shell's handler runs inside the save: it reads the stored values back and
        // refreshes this view.
        QStringList events;
        QVariantMap received;
        QStringList stored_at_signal;
        QString status_at_signal;
        connect(&view(), &SettingsViewBase::settings_saved, &view(), [&](const SettingsSavedPayload &payload) {
            events.append(QStringLiteral("settings_saved"));
            received = payload;
            for (const QString &key : kSavedKeys)
                stored_at_signal.append(fx().stored(key).toString());
            status_at_signal = view().startup_status->text();
            view().refresh();
        });
        connect(&view(), &SettingsViewBase::theme_requested, &view(),
            [&](const QString &) { events.append(QStringLiteral("theme_requested")); });

        view().save_settings();

        QCOMPARE(logged_setting_writes(fx().db), kSavedKeys);
        const QStringList expected { "dark", "false", "glint", "false", "true", "false", "true", "75", "1000", "true" };
        QCOMPARE(stored_at_signal, expected);
        QCOMPARE(events, QStringList({ "settings_saved" }));
        QVERIFY(fx().dialogs.shown.isEmpty());

        const QVariantMap payload {
            { "theme", QStringLiteral("dark") },
            { "assistant_enabled", false },
            { "assistant_character", QStringLiteral("glint") },
            { "startup_enabled", true },
            { "startup_launch_minimized", true },
            { "silent_startup", true },
            { "show_splash_on_manual_launch", false },
            { "minimize_to_tray_on_close", false },
            { "notifications_enabled", true },
            { "idle_threshold", 75 },
            { "daily_limit", 1000 },
        };
        QCOMPARE(received, payload);
        for (auto it = received.cbegin(); it != received.cend(); ++it)
            QCOMPARE(it.value().metaType(), payload.value(it.key()).metaType());

        QCOMPARE(fx().autostart.last_command, std::optional<QString>("\"/opt/norvellix/norvellix\" --minimized"));
        QCOMPARE(status_at_signal,
            QStringLiteral("Start-up at login is enabled. Norvellix will launch in minimized to tray mode."));
        QCOMPARE(view().startup_status->text(), status_at_signal + QStringLiteral(" Changes saved."));
        // The refresh inside the save read back the saved values.
        QCOMPARE(view().idle_spin->value(), 75);
        QVERIFY(view().character_buttons.at(2).second->isChecked());
    }

    void unknown_companion_is_kept_until_the_next_save()
    {
        fx().set(QStringLiteral("assistant_character"), QStringLiteral("gone_folder"));
        view().refresh();
        QVERIFY(view().character_buttons.front().second->isChecked());
        QCOMPARE(fx().stored(QStringLiteral("assistant_character")).toString(), QStringLiteral("gone_folder"));
        view().save_settings();
        QCOMPARE(fx().stored(QStringLiteral("assistant_character")).toString(), QStringLiteral("zephel"));
    }

    void theme_request_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("requested"); // empty: none
        const auto row = [](const char *name, std::optional<QString> stored, int chosen, const char *requested) {
            QTest::newRow(name) << stored << chosen << QString::fromLatin1(requested);
        };
        row("dark kept", QStringLiteral("dark"), 0, "");
        row("dark to light", QStringLiteral("dark"), 1, "light");
        row("light to dark", QStringLiteral("light"), 0, "dark");
        row("light kept", QStringLiteral("light"), 1, "");
        row("Dark shown light", QStringLiteral("Dark"), 1, "light");
        row("Dark to dark", QStringLiteral("Dark"), 0, "dark");
        row("absent kept", std::nullopt, 0, "");
    }
    void theme_request()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, chosen);
        QFETCH(QString, requested);
        fx().set(QStringLiteral("theme"), stored);
        view().refresh();
        view().theme_combo->setCurrentIndex(chosen);
        QStringList events;
        connect(&view(), &SettingsViewBase::settings_saved, &view(),
            [&](const SettingsSavedPayload &) { events.append(QStringLiteral("settings_saved")); });
        connect(&view(), &SettingsViewBase::theme_requested, &view(),
            [&](const QString &theme) { events.append(QStringLiteral("theme_requested ") + theme); });
        view().save_settings();
        QStringList expected { "settings_saved" };
        if (!requested.isEmpty())
            expected.append(QStringLiteral("theme_requested ") + requested);
        QCOMPARE(events, expected);
    }

    void view_may_go_away_with_the_theme_request()
    {
        view().theme_combo->setCurrentIndex(1);
        QString requested;
        connect(&view(), &SettingsViewBase::theme_requested, &view(), [&](const QString &theme) {
            requested = theme;
            fx().view.reset();
        });
        view().save_settings();
        QCOMPARE(requested, QStringLiteral("light"));
        QVERIFY(!fx().view);
    }

    void startup_entry_follows_the_boxes()
    {
        view().launch_at_startup_checkbox->setChecked(true);
        view().start_minimized_checkbox->setChecked(false);
        view().save_settings();
        QVERIFY(fx().autostart.present);
        QCOMPARE(fx().autostart.last_command, std::optional<QString>("\"/opt/norvellix/norvellix\""));
        QCOMPARE(view().startup_status->text(),
            QStringLiteral(
                "Start-up at login is enabled. Norvellix will launch in normal window mode. Changes saved."));

        view().start_minimized_checkbox->setChecked(true);
        view().save_settings();
        QCOMPARE(fx().autostart.last_command, std::optional<QString>("\"/opt/norvellix/norvellix\" --minimized"));
        QCOMPARE(fx().autostart.writes, 2);

        view().launch_at_startup_checkbox->setChecked(false);
        view().save_settings();
        QVERIFY(!fx().autostart.present);
        view().save_settings(); // removing a missing entry is fine
        QCOMPARE(fx().autostart.removes, 2);
        QVERIFY(fx().dialogs.shown.isEmpty());
        QCOMPARE(
            view().startup_status->text(), QStringLiteral("Start-up at login is currently disabled. Changes saved."));
    }

    void failed_startup_entry_warns_and_the_save_goes_on()
    {
        QSignalSpy saved(&view(), &SettingsViewBase::settings_saved);
        fx().autostart.mode = FakeSessionAutostart::Mode::write_fails;
        view().launch_at_startup_checkbox->setChecked(true);
        view().idle_spin->setValue(900);
        view().save_settings();
        QCOMPARE(fx().box_titles(), QStringList({ "Startup Setting" }));
        QCOMPARE(fx().dialogs.shown.at(0).text,
            QStringLiteral("Norvellix could not update its start-up entry for your login."));
        QCOMPARE(fx().dialogs.shown.at(0).icon, QMessageBox::Warning);
        QCOMPARE(fx().dialogs.shown.at(0).parent, &view());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.at(0).at(0).toMap().value(QStringLiteral("startup_enabled")), QVariant(true));
        QCOMPARE(fx().stored(QStringLiteral("idle_threshold")).toString(), QStringLiteral("900"));
        QCOMPARE(
            view().startup_status->text(), QStringLiteral("Start-up at login is currently disabled. Changes saved."));
    }

    void throwing_step_ends_the_save()
    {
        QSignalSpy saved(&view(), &SettingsViewBase::settings_saved);
        QSignalSpy theme(&view(), &SettingsViewBase::theme_requested);
        fx().autostart.mode = FakeSessionAutostart::Mode::throws;
        view().theme_combo->setCurrentIndex(1);
        view().save_settings();
        QCOMPARE(fx().box_titles(), QStringList({ "Settings Error" }));
        QCOMPARE(fx().dialogs.shown.at(0).text, QStringLiteral("Could not save settings: autostart unavailable"));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(theme.count(), 0);
        // The settings stored before the failing step stay stored.
        QCOMPARE(fx().stored(QStringLiteral("theme")).toString(), QStringLiteral("light"));
    }

    void failed_write_is_reported_and_nothing_is_announced()
    {
        fx().db.add_abort_trigger(
            QStringLiteral("settings"), QStringLiteral("INSERT"), QStringLiteral("NEW.key = 'daily_limit'"));
        QSignalSpy saved(&view(), &SettingsViewBase::settings_saved);
        QSignalSpy theme(&view(), &SettingsViewBase::theme_requested);
        DiagCapture diag;
        view().theme_combo->setCurrentIndex(1);
        view().daily_limit_spin->setValue(999);
        view().start_minimized_checkbox->setChecked(false);
        view().launch_at_startup_checkbox->setChecked(true);
        view().save_settings();

        QCOMPARE(fx().box_titles(), QStringList({ "Settings Error" }));
        QCOMPARE(fx().dialogs.shown.at(0).text, QStringLiteral("Could not save settings: could not store daily_limit"));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(theme.count(), 0);
        QVERIFY(diag.contains(QStringLiteral("Error saving setting daily_limit")));
        // The later key and the entry were still written; the limit keeps its old value.
        QCOMPARE(fx().stored(QStringLiteral("startup_launch_minimized")).toString(), QStringLiteral("false"));
        QCOMPARE(fx().stored(QStringLiteral("daily_limit")).toString(), QStringLiteral("480"));
        QVERIFY(fx().autostart.present);
        QCOMPARE(view().startup_status->text(),
            QStringLiteral("Start-up at login is enabled. Norvellix will launch in normal window mode."));
        // The edits stay for a retry.
        QCOMPARE(view().daily_limit_spin->value(), 999);
        QCOMPARE(view().theme_combo->currentIndex(), 1);
    }
};

// The companion picker with custom folders beside the built-in companions.
class TestCompanionPicker : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SettingsViewFixture> fixture_;

    SettingsView &view() { return *fixture_->view; }
    QStringList keys() const
    {
        QStringList result;
        for (const auto &entry : fixture_->view->character_buttons)
            result.append(entry.first);
        return result;
    }
    QPushButton *card(const QString &key) const
    {
        for (const auto &[name, button] : fixture_->view->character_buttons) {
            if (name == key)
                return button;
        }
        return nullptr;
    }

private Q_SLOTS:
    void init()
    {
        fixture_ = std::make_unique<SettingsViewFixture>(QStringList { "sea_otter", "glint", "Glint", "b4x9" });
        fixture_->build();
    }
    void cleanup() { fixture_.reset(); }

    void cards_in_order_with_their_texts()
    {
        const QStringList found = keys();
        QCOMPARE(found.mid(0, 4), QStringList({ "zephel", "ember", "glint", "moss" }));
        QStringList custom = found.mid(4);
        custom.sort();
        QCOMPARE(custom, QStringList({ "Glint", "b4x9", "sea_otter" }));
        QCOMPARE(view().character_group->buttons().size(), 7);
        QVERIFY(view().character_group->exclusive());

        const QMap<QString, QStringList> texts {
            { "zephel", { "Zephel", "Calm and steady", "idle" } },
            { "ember", { "Ember", "Energetic and encouraging", "idle" } },
            { "glint", { "Glint", "Observant and bright", "idle" } },
            { "moss", { "Moss", "Gentle and grounding", "idle" } },
            { "sea_otter", { "Sea Otter", "Custom companion", "idle" } },
            { "Glint", { "Glint", "Custom companion", "idle" } },
            { "b4x9", { "B4X9", "Custom companion", "idle" } },
        };
        for (const auto &[key, preview] : view().character_previews) {
            QPushButton *button = card(key);
            QVERIFY(button->isCheckable());
            QVERIFY(button->text().isEmpty());
            QVERIFY(button->minimumHeight() >= 138);
            QVERIFY(button->isAncestorOf(preview));
            const QList<QLabel *> labels = button->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
            QCOMPARE(labels.size(), 2);
            const QStringList expected = texts.value(key);
            QCOMPARE(labels.at(0)->text(), expected.at(0));
            QCOMPARE(labels.at(1)->text(), expected.at(1));
            for (QLabel *label : labels) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                QCOMPARE(label->alignment(), Qt::AlignCenter);
            }
            QCOMPARE(preview->preview->state(), expected.at(2));
            QCOMPARE(preview->preview->character_name(), key);
            QCOMPARE(preview->preview->size(), QSize(72, 72));
            QVERIFY(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
        }
    }

    void cards_share_the_row()
    {
        view().resize(1100, 700);
        view().settings_tabs->setCurrentIndex(1);
        view().show();
        QVERIFY(QTest::qWaitForWindowExposed(&view()));
        const int width = card(QStringLiteral("zephel"))->width();
        for (const auto &entry : view().character_buttons) {
            QVERIFY(qAbs(entry.second->width() - width) <= 1);
            QCOMPARE(entry.second->y(), card(QStringLiteral("zephel"))->y());
        }
    }

    void a_click_anywhere_on_a_card_checks_it()
    {
        view().resize(1100, 700);
        view().settings_tabs->setCurrentIndex(1);
        view().show();
        QVERIFY(QTest::qWaitForWindowExposed(&view()));
        QSignalSpy saved(&view(), &SettingsViewBase::settings_saved);
        const QString before = fixture_->snapshot();
        QWindow *window = view().windowHandle();

        const auto click_at = [&](QWidget *target, QPoint point) {
            QTest::mouseClick(window, Qt::LeftButton, {}, target->mapTo(&view(), point));
        };
        QWidget *preview = view().character_previews.at(1).second->preview;
        click_at(preview, preview->rect().center());
        QVERIFY(card(QStringLiteral("ember"))->isChecked());

        QLabel *subtitle = card(QStringLiteral("moss"))->findChildren<QLabel *>().last();
        click_at(subtitle, subtitle->rect().center());
        QVERIFY(card(QStringLiteral("moss"))->isChecked());
        QVERIFY(!card(QStringLiteral("ember"))->isChecked());

        // The checked card stays checked.
        click_at(card(QStringLiteral("moss")), QPoint(4, 4) + QPoint(10, 10));
        QVERIFY(card(QStringLiteral("moss"))->isChecked());

        QCOMPARE(saved.count(), 0);
        QCOMPARE(fixture_->snapshot(), before);
    }

    void selecting_by_key()
    {
        view()._select_character(QStringLiteral("Glint"));
        QVERIFY(card(QStringLiteral("Glint"))->isChecked());
        QVERIFY(!card(QStringLiteral("glint"))->isChecked());
        view()._select_character(QStringLiteral("unknown"));
        QVERIFY(card(QStringLiteral("Glint"))->isChecked());
        int checked = 0;
        for (const auto &entry : view().character_buttons)
            checked += entry.second->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
        view().save_settings();
        QCOMPARE(fixture_->stored(QStringLiteral("assistant_character")).toString(), QStringLiteral("Glint"));
    }
};

NORVELLIX_TEST_CLASS(TestSettingsView)
NORVELLIX_TEST_CLASS(TestCompanionPicker)
#include "test_settings_view.moc"
