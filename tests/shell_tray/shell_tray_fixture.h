#pragma once

#include "app/main_window.h"
#include "app/norvellix_app.h"
#include "core/database/database.h"
#include "platform/fake/fake_process_info.h"
#include "platform/fake/fake_process_launcher.h"
#include "support/db_fixture.h"
#include "support/fake_dialogs.h"
#include "support/fake_onboarding.h"
#include "support/fake_shell.h"
#include "support/fake_updater.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace norvellix::test {

// An application object over fake services, views, dialogs, release feed, process start and
// welcome setup, a real guard on a fake process table (this process is 4000) and a database in
// a private folder. The event loop's end is recorded as "quit".
struct ShellTrayFixture {
    DbFixture db;
    std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>();
    FakeShellServiceFactory services { db.clock(), log };
    FakeDialogs dialogs;
    FakeUpdater updater;
    FakeProcessLauncher launcher;
    FakeOnboardingDialogs onboarding { db.database() };
    FakeProcessInfo processes;
    LoggingInstanceManager guard { processes, log };
    // Replace `services`, `updater` and `onboarding` when set (before start()).
    ShellServiceFactory *other_services = nullptr;
    Updater *other_updater = nullptr;
    OnboardingDialogFactory *other_onboarding = nullptr;
    std::unique_ptr<NorvellixApp> app;

    // The welcome setup counts as finished, so it does not open while a test waits.
    ShellTrayFixture()
    {
        guard.create_lock();
        set("onboarding_completed", QStringLiteral("true"));
    }

    void set(const char *key, const QString &value)
    {
        QVERIFY(db.database().set_setting(QString::fromLatin1(key), value));
    }
    void unset(const char *key)
    {
        db.exec(QStringLiteral("DELETE FROM settings WHERE key = '%1'").arg(QLatin1String(key)));
    }
    std::optional<QString> setting(const char *key) { return db.database().get_setting(QString::fromLatin1(key)); }

    // The application with every page built, as after the user has opened each tab once.
    NorvellixApp &start(bool minimized = false, bool with_guard = true)
    {
        start_lazy(minimized, with_guard);
        for (const QString &key : MainWindow::page_keys())
            app->main_window->ensure_page(key);
        return *app;
    }
    // The application as it starts: only the pages it builds itself.
    NorvellixApp &start_lazy(bool minimized = false, bool with_guard = true)
    {
        ShellContext context { db.database(), other_services ? *other_services : services, dialogs };
        context.updater = other_updater ? other_updater : &updater;
        context.process_launcher = &launcher;
        context.onboarding_dialogs = other_onboarding ? other_onboarding : &onboarding;
        app = std::make_unique<NorvellixApp>(context, minimized, with_guard ? &guard : nullptr, false);
        app->set_quit_function([log = log] { log->record(QStringLiteral("quit")); });
        return *app;
    }
    RecordingTrayIcon &tray() { return *services.tray; }
    QList<RecordingTrayIcon::Balloon> balloons(const QString &title) const
    {
        QList<RecordingTrayIcon::Balloon> found;
        if (!services.tray)
            return found;
        for (const auto &balloon : services.tray->balloons) {
            if (balloon.title == title)
                found.append(balloon);
        }
        return found;
    }
    static void delete_later_objects() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace norvellix::test
