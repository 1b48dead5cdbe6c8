#pragma once

#include "app/main_window.h"
#include "app/norvellix_app.h"
#include "support/db_fixture.h"
#include "support/fake_dialogs.h"
#include "support/fake_shell.h"
#include "support/fake_views.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QTest>

#include <memory>

namespace norvellix::test {

// An application object over fake services and fake views, with a database in a private
// folder. The end of the event loop is recorded as "quit".
struct ShellFixture {
    DbFixture db;
    std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>();
    FakeShellServiceFactory services { db.clock(), log };
    FakeDialogs dialogs;
    std::unique_ptr<NorvellixApp> app;

    FakeViewFactory &views() { return services.views; }
    void set(const char *key, const QString &value)
    {
        QVERIFY(db.database().set_setting(QString::fromLatin1(key), value));
    }
    void unset(const char *key)
    {
        db.exec(QStringLiteral("DELETE FROM settings WHERE key = '%1'").arg(QLatin1String(key)));
    }
    // The application with every page built, as after the user has opened each tab once.
    NorvellixApp &start(bool minimized = false)
    {
        start_lazy(minimized);
        build_all_pages();
        return *app;
    }
    // The application as it starts: only the pages it builds itself.
    NorvellixApp &start_lazy(bool minimized = false)
    {
        app = std::make_unique<NorvellixApp>(
            ShellContext { db.database(), services, dialogs }, minimized, nullptr, false);
        app->set_quit_function([log = log] { log->record(QStringLiteral("quit")); });
        return *app;
    }
    void build_all_pages()
    {
        for (const QString &key : MainWindow::page_keys())
            QVERIFY(app->main_window->ensure_page(key));
    }
    QList<RecordingTrayIcon::Balloon> balloons(const QString &title) const
    {
        QList<RecordingTrayIcon::Balloon> found;
        for (const auto &balloon : services.tray->balloons) {
            if (balloon.title == title)
                found.append(balloon);
        }
        return found;
    }
    static void delete_old_windows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace norvellix::test
