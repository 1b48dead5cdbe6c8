#include "core/app_lock_facade.h"
#include "core/assistant_facade.h"
#include "app/main_window.h"
#include "core/instance_manager.h"
#include "app/tray_icon.h"
#include "shell_tray_fixture.h"
#include "support/diag_capture.h"
#include "support/test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// A suggestion that carries only its text, the one field the shell reads.
AssistantSuggestion suggestion_saying(const QString &text)
{
    AssistantSuggestion suggestion;
    suggestion.message = text;
    return suggestion;
}

const QString kSettingsBalloon = QStringLiteral("Settings updated successfully.");

int settings_balloons(const ShellTrayFixture &fixture)
{
    int count = 0;
    for (const auto &balloon : fixture.balloons(QStringLiteral("Norvellix"))) {
        if (balloon.text == kSettingsBalloon)
            ++count;
    }
    return count;
}

// What the late assistants went through, shared by all of them.
struct LateAssistantStats {
    int created = 0;
    int running = 0; // started and not yet stopped
    int most_running = 0;
    int alive = 0;
    int destroyed_before_stop = 0;
    std::atomic<int> workers_running { 0 };
};

// An assistant whose worker thread ends only some time after stop() has returned, as when the
// stop's bounded wait runs out: the worker is then kept and deletes itself when it finishes,
// never with the facade.
class LateAssistantFacade final : public AssistantFacade {
public:
    explicit LateAssistantFacade(LateAssistantStats &stats)
        : stats_(stats)
    {
        ++stats_.created;
        ++stats_.alive;
    }
    ~LateAssistantFacade() override
    {
        if (started_ && !stopped_)
            ++stats_.destroyed_before_stop;
        --stats_.alive;
    }

    void start() override
    {
        started_ = true;
        ++stats_.running;
        stats_.most_running = std::max(stats_.most_running, stats_.running);
        std::atomic<int> *workers = &stats_.workers_running;
        ++*workers;
        worker_ = QThread::create([workers, stop = stop_requested_] {
            while (!stop->load())
                QThread::msleep(1);
            QThread::msleep(30); // ends late
            --*workers;
        });
        worker_->start();
    }
    void stop() override
    {
        stopped_ = true;
        --stats_.running;
        stop_requested_->store(true);
        if (!worker_->wait(1)) {
            // The wait ran out: the thread object lives on until its thread has finished.
            QThread *late = worker_;
            connect(late, &QThread::finished, late, &QObject::deleteLater);
            worker_ = nullptr;
        } else {
            delete worker_;
            worker_ = nullptr;
        }
    }
    void update_preferences(const QVariantMap &) override { }

private:
    LateAssistantStats &stats_;
    QThread *worker_ = nullptr;
    std::shared_ptr<std::atomic<bool>> stop_requested_ = std::make_shared<std::atomic<bool>>(false);
    bool started_ = false;
    bool stopped_ = false;
};

// An assistant that replies and suggests as soon as it starts, as the greeting does.
class EagerAssistantFacade final : public AssistantFacade {
public:
    void start() override
    {
        Q_EMIT response_ready(QStringLiteral("Hello"), {});
        Q_EMIT proactive_suggestion(suggestion_saying(QStringLiteral("Take a break")));
        Q_EMIT status_changed(QStringLiteral("Assistant active"));
    }
    void stop() override { }
    void update_preferences(const QVariantMap &) override { }
};

// The fake services with assistants of another kind.
class AssistantServices final : public ShellServiceFactory {
public:
    AssistantServices(FakeShellServiceFactory &inner, std::function<std::unique_ptr<AssistantFacade>()> make)
        : inner_(inner)
        , make_(std::move(make))
    {
    }
    std::unique_ptr<ActivityMonitor> create_monitor() override { return inner_.create_monitor(); }
    std::unique_ptr<AppLockFacade> create_app_lock() override { return inner_.create_app_lock(); }
    std::unique_ptr<AssistantFacade> create_assistant(ActivityMonitor *, Database &, QObject *) override
    {
        return make_();
    }
    std::unique_ptr<NorvellixTrayIcon> create_tray_icon(TrayHost *app) override
    {
        return inner_.create_tray_icon(app);
    }
    ViewFactory &view_factory() override { return inner_.view_factory(); }

private:
    FakeShellServiceFactory &inner_;
    std::function<std::unique_ptr<AssistantFacade>()> make_;
};

} // namespace

class TestSettingsHandOff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void saved_settings_reach_assistant_views_and_tray_data()
    {
        QTest::addColumn<QString>("enabled"); // "true", "false" or "" (absent from the payload)
        QTest::addColumn<bool>("character");
        QTest::addColumn<bool>("held_before");
        QTest::addColumn<QStringList>("assistant_calls");
        QTest::addColumn<bool>("held_after");
        const QString update = QStringLiteral("assistant update_preferences");
        const QStringList create_start { "create assistant", "assistant start" };
        QTest::newRow("on, held, character") << "true" << true << true << QStringList { update } << true;
        QTest::newRow("on, held") << "true" << false << true << QStringList() << true;
        QTest::newRow("on, none held, character")
            << "true" << true << false << (create_start + QStringList { update }) << true;
        QTest::newRow("on, none held") << "true" << false << false << create_start << true;
        QTest::newRow("off, held, character") << "false" << true << true << QStringList { "assistant stop" } << false;
        QTest::newRow("off, none held") << "false" << true << false << QStringList() << false;
        QTest::newRow("absent, held, character") << "" << true << true << QStringList { update } << true;
        QTest::newRow("absent, none held") << "" << true << false << QStringList() << false;
    }
    void saved_settings_reach_assistant_views_and_tray()
    {
        QFETCH(QString, enabled);
        QFETCH(bool, character);
        QFETCH(bool, held_before);
        QFETCH(QStringList, assistant_calls);
        QFETCH(bool, held_after);
        ShellTrayFixture fixture;
        fixture.set("assistant_enabled", held_before ? QStringLiteral("true") : QStringLiteral("false"));
        NorvellixApp &app = fixture.start();
        QCOMPARE(app.assistant != nullptr, held_before);
        QPointer<FakeAssistantFacade> before = fixture.services.assistant;
        fixture.log->calls.clear();
        fixture.services.views.log->calls.clear();
        QVariantMap payload { { QStringLiteral("theme"), QStringLiteral("dark") } };
        if (!enabled.isEmpty())
            payload.insert(QStringLiteral("assistant_enabled"), enabled == QLatin1String("true"));
        if (character)
            payload.insert(QStringLiteral("assistant_character"), QStringLiteral("pip"));

        fixture.services.views.settings->save(QString(), payload);

        QStringList seen = fixture.log->calls;
        seen.removeAll(QStringLiteral("tray show_message Norvellix"));
        QCOMPARE(seen, assistant_calls);
        QCOMPARE(app.assistant != nullptr, held_after);
        if (assistant_calls.contains(QStringLiteral("assistant update_preferences"))) {
            QCOMPARE(fixture.services.assistant->preference_updates.last(),
                (QVariantMap { { QStringLiteral("assistant_character"), QStringLiteral("pip") } }));
        }
        if (held_before && !held_after) {
            // Released through the event loop only.
            QVERIFY(before);
            ShellTrayFixture::delete_later_objects();
            QVERIFY(!before);
        }
        QCOMPARE(fixture.services.views.log->calls.filter(QStringLiteral(" refresh")),
            (QStringList { "dashboard_view refresh", "analytics_view refresh", "focus_view refresh",
                "app_lock_view refresh", "settings_view refresh" }));
        QCOMPARE(settings_balloons(fixture), 1);
        const RecordingTrayIcon::Balloon balloon = fixture.balloons(QStringLiteral("Norvellix")).last();
        QCOMPARE(balloon.icon, QSystemTrayIcon::Information);
        QCOMPARE(balloon.milliseconds, 1800);
    }

    void the_stored_idle_threshold_takes_effect_at_start_and_on_save()
    {
        ShellTrayFixture fixture;
        config().IDLE_THRESHOLD.store(300);
        fixture.set("idle_threshold", QStringLiteral("120"));
        fixture.start();
        QCOMPARE(config().IDLE_THRESHOLD.load(), 120);

        // As the settings view stores it before it tells the shell.
        fixture.set("idle_threshold", QStringLiteral("600"));
        fixture.services.views.settings->save(QString(), {});
        QCOMPARE(config().IDLE_THRESHOLD.load(), 600);
    }

    void an_invalid_stored_value_is_named_once_and_its_default_used()
    {
        ShellTrayFixture fixture;
        config().IDLE_THRESHOLD.store(120);
        fixture.set("theme", QStringLiteral("sepia"));
        fixture.set("idle_threshold", QStringLiteral("2 minutes"));
        fixture.set("assistant_character", QStringLiteral("gone"));
        DiagCapture diag;
        fixture.start();

        QCOMPARE(diag.lines().filter(QStringLiteral("Setting \"")),
            (QStringList { "Setting \"theme\" holds \"sepia\", which is not usable; using \"dark\"",
                "Setting \"idle_threshold\" holds \"2 minutes\", which is not usable; using \"300\"",
                "Setting \"assistant_character\" holds \"gone\", which is not usable; using \"zephel\"" }));
        QCOMPARE(config().IDLE_THRESHOLD.load(), 300);
        QCOMPARE(config().CURRENT_THEME, QStringLiteral("dark"));
    }

    void balloon_needs_tray_and_notifications()
    {
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        fixture.set("notifications_enabled", QStringLiteral("False"));
        app._handle_settings_saved({});
        QCOMPARE(settings_balloons(fixture), 0);
        fixture.set("notifications_enabled", QStringLiteral("TRUE"));
        app._handle_settings_saved({});
        QCOMPARE(settings_balloons(fixture), 1);

        ShellTrayFixture without_tray;
        without_tray.log->failures.insert(QStringLiteral("create tray"));
        NorvellixApp &bare = without_tray.start();
        QVERIFY(!bare.tray_icon);
        bare._handle_settings_saved({ { QStringLiteral("assistant_enabled"), false } });
        QVERIFY(!bare.assistant);
    }

    void failing_refresh_ends_before_the_balloon()
    {
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        fixture.services.views.log->failures.insert(QStringLiteral("analytics_view refresh"));
        DiagCapture diag;
        fixture.services.views.settings->save(QString(), { { QStringLiteral("assistant_enabled"), false } });
        QVERIFY(!app.assistant);
        QCOMPARE(settings_balloons(fixture), 0);
        QCOMPARE(diag.lines().size(), 1);
        QVERIFY(diag.lines().first().contains(QStringLiteral("scripted failure: analytics_view refresh")));
        QCOMPARE(fixture.services.views.settings->saves_finished, 1);
    }

    // While the user works in the window, a message shows in its header instead of a balloon
    // floating over its controls (the tray's balloons open over the window's bottom corner, where
    // Save is); a theme change carries the note to the rebuilt window; minimised, or with another
    // window in use, the balloon comes again.
    void messages_go_into_the_window_in_use()
    {
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        app.show();
        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        QPointer<MainWindow> old_window = app.main_window;
        fixture.services.views.settings->save(QStringLiteral("light"), {});
        QVERIFY(app.main_window != old_window.data());
        QVERIFY(fixture.balloons(QStringLiteral("Norvellix")).last().in_window);
        QCOMPARE(app.main_window->note(), kSettingsBalloon);

        fixture.tray().show_message(QStringLiteral("Norvellix Stats"), QStringLiteral("Today: 2h 5m\nTop app: Editor"),
            QSystemTrayIcon::Information, 3000);
        QCOMPARE(app.main_window->note(), QStringLiteral("Norvellix Stats: Today: 2h 5m  \u00b7  Top app: Editor"));

        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        fixture.services.views.settings->save(QString(), {});
        QVERIFY(!fixture.balloons(QStringLiteral("Norvellix")).last().in_window);
        other.close();

        app.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app));
        app.showMinimized();
        QTRY_VERIFY(app.isMinimized());
        fixture.services.views.settings->save(QString(), {});
        QVERIFY(!fixture.balloons(QStringLiteral("Norvellix")).last().in_window);
    }

    // A save that changes the theme says so as any save does, in the rebuilt window (whose note
    // then stays its whole time, however long the rebuild took) or as a balloon.
    void a_save_that_changes_the_theme_says_so_data()
    {
        QTest::addColumn<bool>("in_use");
        QTest::newRow("window in use") << true;
        QTest::newRow("window not in use") << false;
    }
    void a_save_that_changes_the_theme_says_so()
    {
        QFETCH(bool, in_use);
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        QWidget other;
        if (in_use) {
            app.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&app));
        } else {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        QPointer<MainWindow> old_window = app.main_window;
        fixture.services.views.settings->save(
            QStringLiteral("light"), { { QStringLiteral("theme"), QStringLiteral("light") } });
        QVERIFY(app.main_window != old_window.data());
        QCOMPARE(settings_balloons(fixture), 1);
        const RecordingTrayIcon::Balloon balloon = fixture.balloons(QStringLiteral("Norvellix")).last();
        QCOMPARE(balloon.in_window, in_use);
        QCOMPARE(balloon.milliseconds, 1800);
        QVERIFY(old_window->note().isEmpty());
        QCOMPARE(app.main_window->note(), in_use ? kSettingsBalloon : QString());
        // Said once: nothing more comes from the event loop.
        QCoreApplication::processEvents();
        QCOMPARE(settings_balloons(fixture), 1);
    }

    void theme_change_follows_the_hand_off()
    {
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        app.main_window->tabs->setCurrentIndex(4);
        QPointer<MainWindow> old_window = app.main_window;
        fixture.services.views.settings->save(QStringLiteral("light"), {});
        QCOMPARE(settings_balloons(fixture), 1);
        QVERIFY(app.main_window != old_window.data());
        QCOMPARE(app.main_window->tabs->currentIndex(), 4);
        ShellTrayFixture::delete_later_objects();
        QVERIFY(!old_window);
        // The new settings view is wired as the first one was.
        fixture.services.views.settings->save(QString(), {});
        QCOMPARE(settings_balloons(fixture), 2);
    }

    void welcome_setup_is_due_data()
    {
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QString>("stored"); // "-": not stored
        QTest::addColumn<bool>("due");
        QTest::newRow("never finished") << false << "false" << true;
        QTest::newRow("not stored") << false << "-" << true;
        QTest::newRow("finished") << false << "true" << false;
        QTest::newRow("finished in capitals") << false << "TRUE" << false;
        QTest::newRow("blank around") << false << " true" << true;
        QTest::newRow("hidden start") << true << "false" << false;
    }
    void welcome_setup_is_due()
    {
        QFETCH(bool, minimized);
        QFETCH(QString, stored);
        QFETCH(bool, due);
        ShellTrayFixture fixture;
        if (stored == QLatin1String("-"))
            fixture.unset("onboarding_completed");
        else
            fixture.set("onboarding_completed", stored);
        fixture.onboarding.finish = false;
        NorvellixApp &app = fixture.start(minimized);
        QCOMPARE(app._should_show_onboarding(), due);
        QCOMPARE(fixture.onboarding.requests, 0); // never at once
        if (due) {
            QTRY_COMPARE(fixture.onboarding.requests, 1);
            QCOMPARE(fixture.onboarding.parents.first(), &app);
        } else {
            QTest::qWait(400);
            QCOMPARE(fixture.onboarding.requests, 0);
        }
    }

    void settings_button_runs_the_setup_again()
    {
        ShellTrayFixture fixture;
        fixture.set("onboarding_completed", QStringLiteral("true"));
        NorvellixApp &app = fixture.start();
        fixture.onboarding.payload = { { QStringLiteral("onboarding_primary_goal"), QStringLiteral("balance") } };
        Q_EMIT fixture.services.views.settings->onboarding_requested();
        Q_EMIT fixture.services.views.settings->onboarding_requested();
        QCOMPARE(fixture.onboarding.requests, 2);
        QCOMPARE(fixture.onboarding.dialogs.size(), 2);
        // A new dialog each time, modal, with the application as parent, gone afterwards.
        QCOMPARE(fixture.onboarding.parents, (QList<QWidget *> { &app, &app }));
        QVERIFY(!fixture.onboarding.dialogs.at(0) && !fixture.onboarding.dialogs.at(1));
        QCOMPARE(settings_balloons(fixture), 2);
    }

    void without_a_setup_nothing_happens()
    {
        ShellTrayFixture fixture;
        fixture.onboarding.available = false;
        NorvellixApp &app = fixture.start();
        app.show_onboarding();
        QCOMPARE(fixture.onboarding.requests, 1);
        QCOMPARE(settings_balloons(fixture), 0);
    }

    void goal_selects_the_tab_data()
    {
        QTest::addColumn<QString>("goal"); // "-": absent
        QTest::addColumn<int>("tab");
        QTest::newRow("focus") << "focus" << 2;
        QTest::newRow("distraction") << "distraction" << 3;
        QTest::newRow("balance") << "balance" << 0;
        QTest::newRow("absent") << "-" << 2;
        QTest::newRow("capital Focus") << "Focus" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void goal_selects_the_tab()
    {
        QFETCH(QString, goal);
        QFETCH(int, tab);
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        app.main_window->tabs->setCurrentIndex(4);
        if (goal != QLatin1String("-"))
            fixture.onboarding.payload.insert(QStringLiteral("onboarding_primary_goal"), goal);
        app.show_onboarding();
        QCOMPARE(app.main_window->tabs->currentIndex(), tab);
        QCOMPARE(fixture.setting("onboarding_completed"), std::optional<QString>(QStringLiteral("true")));
    }

    void setup_applies_the_choices_it_stored()
    {
        ShellTrayFixture fixture;
        fixture.set("assistant_enabled", QStringLiteral("false"));
        NorvellixApp &app = fixture.start();
        fixture.onboarding.payload = {
            { QStringLiteral("assistant_enabled"), true },
            { QStringLiteral("assistant_character"), QStringLiteral("pip") },
            { QStringLiteral("notifications_enabled"), false },
            { QStringLiteral("onboarding_primary_goal"), QStringLiteral("distraction") },
        };
        app.show_onboarding();
        QVERIFY(app.assistant);
        QCOMPARE(fixture.services.assistant->preference_updates.size(), 1);
        // The notifications choice was stored before the hand-off read it.
        QCOMPARE(settings_balloons(fixture), 0);
        QCOMPARE(app.main_window->tabs->currentIndex(), 3);
    }

    void closed_setup_changes_nothing()
    {
        ShellTrayFixture fixture;
        fixture.set("onboarding_completed", QStringLiteral("false"));
        fixture.onboarding.finish = false;
        fixture.onboarding.payload = { { QStringLiteral("onboarding_primary_goal"), QStringLiteral("distraction") } };
        NorvellixApp &app = fixture.start();
        QTRY_COMPARE(fixture.onboarding.requests, 1); // the start-up showing, closed at once
        app.show_onboarding();
        QCOMPARE(app.main_window->tabs->currentIndex(), 0);
        QCOMPARE(settings_balloons(fixture), 0);
        QCOMPARE(fixture.setting("onboarding_completed"), std::optional<QString>(QStringLiteral("false")));
    }
};

class TestAssistantHosting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stored_switch_decides_at_start_data()
    {
        QTest::addColumn<QString>("stored"); // "-": not stored
        QTest::addColumn<bool>("on");
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("not stored") << "-" << true;
        QTest::newRow("yes") << "yes" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("blank before") << " true" << false;
        QTest::newRow("false") << "false" << false;
    }
    void stored_switch_decides_at_start()
    {
        QFETCH(QString, stored);
        QFETCH(bool, on);
        ShellTrayFixture fixture;
        if (stored == QLatin1String("-"))
            fixture.unset("assistant_enabled");
        else
            fixture.set("assistant_enabled", stored);
        NorvellixApp &app = fixture.start();
        QCOMPARE(app.assistant != nullptr, on);
    }

    void signals_are_wired_before_the_start()
    {
        ShellTrayFixture fixture;
        AssistantServices eager { fixture.services, [] { return std::make_unique<EagerAssistantFacade>(); } };
        fixture.other_services = &eager;
        fixture.set("notifications_enabled", QStringLiteral("false"));
        NorvellixApp &app = fixture.start();
        QVERIFY(app.assistant);
        QCOMPARE(fixture.services.views.dashboard->responses.size(), 1);
        QCOMPARE(fixture.services.views.dashboard->responses.first().first, QStringLiteral("Hello"));
        QCOMPARE(fixture.balloons(QStringLiteral("Norvellix Suggestion")).size(), 1);
        // Status texts are not shown.
        QCOMPARE(fixture.tray().balloons.size(), 1);
        AssistantFacade *held = app.assistant;
        app._set_assistant_enabled(true);
        QCOMPARE(app.assistant, held);
    }

    void reply_reaches_the_current_dashboard()
    {
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        FakeAssistantFacade *assistant = fixture.services.assistant;
        const ReplyData data { { QStringLiteral("intent"), QStringLiteral("usage") } };
        Q_EMIT assistant->response_ready(QStringLiteral("first"), data);
        QPointer<FakeDashboardView> first = fixture.services.views.dashboard;
        QCOMPARE(first->responses.size(), 1);
        QCOMPARE(first->responses.first().second, data);

        app.change_theme(QStringLiteral("light"));
        QVERIFY(fixture.services.views.dashboard != first);
        Q_EMIT assistant->response_ready(QStringLiteral("second"), {});
        QCOMPARE(fixture.services.views.dashboard->responses.size(), 1);
        QCOMPARE(fixture.services.views.dashboard->responses.first().first, QStringLiteral("second"));
        if (first)
            QCOMPARE(first->responses.size(), 1);
    }

    void suggestion_balloon_keeps_the_first_hundred_characters()
    {
        ShellTrayFixture fixture;
        fixture.set("notifications_enabled", QStringLiteral("false"));
        fixture.start();
        // 99 letters, then a character outside the basic plane (two UTF-16 units) at position 100.
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        QString text = QString(99, QLatin1Char('a')) + emoji + QString(150, QLatin1Char('b'));
        Q_EMIT fixture.services.assistant->proactive_suggestion(suggestion_saying(text));
        const QList<RecordingTrayIcon::Balloon> shown = fixture.balloons(QStringLiteral("Norvellix Suggestion"));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, QString(99, QLatin1Char('a')) + emoji);
        QCOMPARE(shown.first().icon, QSystemTrayIcon::Warning);
        QCOMPARE(shown.first().milliseconds, 5000);

        Q_EMIT fixture.services.assistant->proactive_suggestion(suggestion_saying(QStringLiteral("short")));
        QCOMPARE(fixture.balloons(QStringLiteral("Norvellix Suggestion")).last().text, QStringLiteral("short"));
    }

    void suggestion_without_a_tray_is_dropped()
    {
        ShellTrayFixture fixture;
        fixture.log->failures.insert(QStringLiteral("create tray"));
        NorvellixApp &app = fixture.start();
        QVERIFY(!app.tray_icon);
        Q_EMIT fixture.services.assistant->proactive_suggestion(suggestion_saying(QStringLiteral("x")));
    }

    void off_and_on_keeps_one_controller_at_a_time()
    {
        LateAssistantStats stats;
        ShellTrayFixture fixture;
        AssistantServices late { fixture.services, [&stats] { return std::make_unique<LateAssistantFacade>(stats); } };
        fixture.other_services = &late;
        NorvellixApp &app = fixture.start();
        QCOMPARE(stats.created, 1);
        for (int round = 0; round < 20; ++round) {
            AssistantFacade *before = app.assistant;
            app._set_assistant_enabled(false);
            QVERIFY(!app.assistant);
            app._set_assistant_enabled(true);
            QVERIFY(app.assistant && app.assistant != before);
            if (round % 5 == 0)
                ShellTrayFixture::delete_later_objects();
        }
        QCOMPARE(stats.created, 21);
        QCOMPARE(stats.most_running, 1);
        ShellTrayFixture::delete_later_objects();
        QCOMPARE(stats.alive, 1);
        QCOMPARE(stats.destroyed_before_stop, 0);
        app.quit_application();
        fixture.app.reset();
        QCOMPARE(stats.alive, 0);
        QCOMPARE(stats.destroyed_before_stop, 0);
        // Every late worker ends on its own and takes its thread object with it.
        QTRY_COMPARE(stats.workers_running.load(), 0);
        QTest::qWait(20);
        ShellTrayFixture::delete_later_objects();
    }

    void failed_creation_is_retried_by_the_switch()
    {
        ShellTrayFixture fixture;
        fixture.log->failures.insert(QStringLiteral("create assistant"));
        DiagCapture diag;
        NorvellixApp &app = fixture.start();
        QVERIFY(!app.assistant);
        QVERIFY(diag.contains(QStringLiteral("Could not initialize assistant: scripted failure: create assistant")));
        fixture.log->failures.clear();
        app._set_assistant_enabled(true);
        QVERIFY(app.assistant);
        QVERIFY(diag.contains(QStringLiteral("Smart assistant initialized")));
    }
};

class TestStartupUpdate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void check_is_scheduled_once_and_never_hidden_data()
    {
        QTest::addColumn<bool>("minimized");
        QTest::newRow("manual start") << false;
        QTest::newRow("hidden start") << true;
    }
    void check_is_scheduled_once_and_never_hidden()
    {
        QFETCH(bool, minimized);
        ShellTrayFixture fixture;
        fixture.updater.release.success = false;
        NorvellixApp &app = fixture.start(minimized);
        QElapsedTimer since;
        since.start();
        app.schedule_startup_update_check();
        app.schedule_startup_update_check();
        QCOMPARE(app._startup_update_prompted, !minimized);
        if (minimized) {
            QTest::qWait(50);
            QCOMPARE(fixture.updater.release_calls, 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(fixture.updater.release_calls, 1, 5000);
        QVERIFY(since.elapsed() >= 1800);
        // A second timer would have fired right after the first.
        QTest::qWait(200);
        QCOMPARE(fixture.updater.release_calls, 1);
    }

    void version_key_is_the_application_s()
    {
        QCOMPARE(NorvellixApp::_version_key(QStringLiteral("2.1.2-beta3")), (VersionKey { "2", "1", "2", "-beta3" }));
        QCOMPARE(NorvellixApp::_version_key(std::nullopt), VersionKey {});
    }

    void installer_hand_over_stops_services_then_quits()
    {
        QTemporaryDir temp;
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        app.update_offer().update_folder = temp.filePath(QStringLiteral("NorvellixUpdates"));
        fixture.updater.release = FakeUpdater::release_of(QStringLiteral("2.2.0"));
        fixture.dialogs.choices = { UpdateChoice::download_now };
        fixture.log->calls.clear();
        QElapsedTimer dismissed;
        fixture.dialogs.on_message_box = [&dismissed](const MessageBoxRequest &) { dismissed.start(); };

        app._run_startup_update_check();

        QCOMPARE(fixture.dialogs.prompts.size(), 1);
        QCOMPARE(fixture.dialogs.prompts.first().parent, &app);
        QCOMPARE(fixture.dialogs.shown.size(), 1);
        QCOMPARE(fixture.dialogs.shown.first().title, QStringLiteral("Installer Launched"));
        QCOMPARE(fixture.dialogs.shown.first().parent, &app);
        const QString installer = app.update_offer().update_folder + QStringLiteral("/Norvellix-Setup-2.2.0.AppImage");
        QCOMPARE(fixture.launcher.starts.size(), 1);
        QCOMPARE(fixture.launcher.starts.first().program, installer);
        QVERIFY(fixture.launcher.starts.first().arguments.isEmpty());
        QVERIFY(QFileInfo(installer).isExecutable());
        QVERIFY(fixture.log->calls.isEmpty()); // nothing stopped before the delay

        QTRY_VERIFY(fixture.log->calls.contains(QStringLiteral("quit")));
        QVERIFY(dismissed.elapsed() >= 250);
        QCOMPARE(fixture.log->calls, (QStringList { "monitor stop", "assistant stop", "app_lock stop", "quit" }));
        QVERIFY(app.quit_requested());
        // The tray stays and the lock is left to the end of the process.
        QVERIFY(QFileInfo::exists(fixture.guard.lock_file));

        // Nothing is stopped a second time when the application object goes.
        fixture.log->calls.clear();
        fixture.app.reset();
        QVERIFY(fixture.log->calls.isEmpty());
    }

    void quit_during_the_download_wins()
    {
        QTemporaryDir temp;
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        app.update_offer().update_folder = temp.filePath(QStringLiteral("NorvellixUpdates"));
        fixture.updater.release = FakeUpdater::release_of(QStringLiteral("2.2.0"));
        fixture.updater.during_download = [&fixture] { fixture.tray().quit_action->trigger(); };
        fixture.dialogs.choices = { UpdateChoice::download_now };
        app._run_startup_update_check();
        QVERIFY(app.quit_requested());
        QVERIFY(fixture.launcher.starts.isEmpty());
        QVERIFY(fixture.dialogs.shown.isEmpty());
        QCOMPARE(fixture.log->count(QStringLiteral("quit")), 1);
    }

    void later_balloon_follows_notifications()
    {
        ShellTrayFixture fixture;
        NorvellixApp &app = fixture.start();
        fixture.updater.release = FakeUpdater::release_of(QStringLiteral("2.1.3"));
        fixture.dialogs.choices = { UpdateChoice::later };
        app._run_startup_update_check();
        QCOMPARE(fixture.balloons(QStringLiteral("Update Available")).size(), 1);
        fixture.set("notifications_enabled", QStringLiteral("false"));
        fixture.dialogs.choices = { UpdateChoice::later };
        app._run_startup_update_check();
        QCOMPARE(fixture.balloons(QStringLiteral("Update Available")).size(), 1);
    }
};

NORVELLIX_TEST_CLASS(TestSettingsHandOff)
NORVELLIX_TEST_CLASS(TestAssistantHosting)
NORVELLIX_TEST_CLASS(TestStartupUpdate)
#include "test_shell_handoff.moc"
