#pragma once

#include "core/identity/app_identity.h"
#include "core/app_lock.h"
#include "core/database/settings_keys.h"
#include "platform/fake/fake_controls.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_process_info.h"
#include "support/db_fixture.h"

#include <SQLiteCpp/Statement.h>

#include <QStringList>
#include <QVariant>

#include <memory>

namespace norvellix::test {

// One restriction_events row as "app|action_type|reason|enforcement_mode".
inline QStringList event_rows(const DbFixture &fixture)
{
    Connection conn = fixture.connect();
    SQLite::Statement query(conn,
        "SELECT app_name, action_type, COALESCE(reason, '<null>'), COALESCE(enforcement_mode, '<null>') "
        "FROM restriction_events ORDER BY id");
    QStringList rows;
    while (query.executeStep()) {
        QStringList fields;
        for (int i = 0; i < 4; ++i)
            fields << QString::fromStdString(query.getColumn(i).getString());
        rows << fields.join(QLatin1Char('|'));
    }
    return rows;
}

// A scripted desktop around one database in a fixed time zone (UTC+2): the foreground comes
// from a FakeDesktop, process names and owners from a FakeProcessInfo, window and process
// requests go to the fake controls, which log them with the clock's time.
struct AppLockRig {
    // The fake controls log and wait on `controls_clock`, the database's TestClock when null.
    explicit AppLockRig(const QString &now = QStringLiteral("2025-06-03 10:00:00"), Clock *controls_clock = nullptr)
        : fixture(true, now)
        , clock(controls_clock ? *controls_clock : fixture.clock())
        , log(std::make_shared<FakeControlLog>(clock))
        , control(std::make_shared<FakeProcessControl>(clock, log))
        , windows(std::make_shared<FakeWindowControl>(log, control))
    {
    }

    static std::uint64_t window_of(std::int64_t pid) { return 0x100000 + static_cast<std::uint64_t>(pid); }

    Platform platform() const
    {
        Platform platform;
        platform.foreground = desktop;
        platform.processes = processes;
        platform.window_control = windows;
        platform.process_control = control;
        return platform;
    }

    // A running process with a window.
    void add_app(std::int64_t pid, const QString &process_name,
        FakeProcessControl::Behaviour behaviour = FakeProcessControl::Behaviour::exits_on_terminate,
        FakeProcessInfo::State state = FakeProcessInfo::State::running)
    {
        FakeProcessInfo::Process process;
        process.name = process_name;
        process.state = state;
        processes->add_process(pid, process);
        control->set_behaviour(pid, behaviour);
        windows->add_window(window_of(pid), pid);
    }
    void show(std::int64_t pid, const QString &title = QString())
    {
        desktop->script_windows({ FakeDesktop::Window { pid, QString(), title, window_of(pid) } });
    }

    // Rule rows written straight into the table.
    void rule(const QString &app_name, int is_blocked, int daily_limit, const QVariant &start = QVariant(),
        const QVariant &end = QVariant()) const
    {
        Connection conn = fixture.connect();
        SQLite::Statement insert(conn,
            "INSERT INTO app_restrictions (app_name, is_blocked, daily_limit, schedule_start, schedule_end) "
            "VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, app_name.toStdString());
        insert.bind(2, is_blocked);
        insert.bind(3, daily_limit);
        for (int i = 0; i < 2; ++i) {
            const QVariant &value = i == 0 ? start : end;
            if (value.isNull())
                insert.bind(4 + i);
            else
                insert.bind(4 + i, value.toString().toStdString());
        }
        insert.exec();
    }
    void set_mode(const QString &mode)
    {
        fixture.database().set_setting(settings::app_lock_enforcement_mode.key(), mode);
    }

    ScopedTimeZone zone { QStringLiteral("XST-2") };
    DbFixture fixture;
    Clock &clock;
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeProcessInfo> processes = std::make_shared<FakeProcessInfo>();
    std::shared_ptr<FakeControlLog> log;
    std::shared_ptr<FakeProcessControl> control;
    std::shared_ptr<FakeWindowControl> windows;
};

} // namespace norvellix::test
