#pragma once

#include "support/db_fixture.h"
#include "support/fake_dashboard_store.h"
#include "support/fake_shell.h"
#include "support/widget_probes.h"
#include "views/dashboard_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QStringList>

#include <memory>

namespace norvellix::test {

// A dashboard over a scripted store and a virtual clock (2025-06-03 16:00 local), with the
// configuration registered and no database file.
struct DashboardFixture {
    explicit DashboardFixture(const QString &now = QStringLiteral("2025-06-03 16:00:00"))
        : db(false, now)
    {
    }

    DashboardView &build()
    {
        view = std::make_unique<DashboardView>(store, db.clock());
        return *view;
    }
    TestClock &clock() { return db.clock(); }
    // A monitor without a thread that reports `status`, handed to the view.
    FakeActivityMonitor &attach_monitor(const MonitorStatus &status)
    {
        monitor = std::make_unique<FakeActivityMonitor>(db.clock(), std::make_shared<ShellLog>());
        monitor->scripted_status = status;
        view->set_activity_monitor(monitor.get());
        return *monitor;
    }

    DbFixture db;
    std::shared_ptr<FakeDashboardStore> store = std::make_shared<FakeDashboardStore>();
    std::unique_ptr<FakeActivityMonitor> monitor;
    std::unique_ptr<DashboardView> view;
};

inline MonitorStatus running_status(const QString &app, std::int64_t live_seconds)
{
    MonitorStatus status;
    status.status = QStringLiteral("running");
    status.current_app = app;
    status.current_session_seconds = live_seconds;
    return status;
}

// Value and description of the four cards, in row order.
inline QStringList card_texts(const DashboardView &view)
{
    QStringList texts;
    for (const ModernStatCard *card : { view.card_screen, view.card_productivity, view.card_focus, view.card_trend })
        texts << card->lbl_value->text() << card->lbl_desc->text();
    return texts;
}

// Each row of the top-applications list as "rank|title|note|duration"; the empty state as its
// label's text.
inline QStringList top_rows(const DashboardView &view)
{
    QStringList rows;
    for (int i = 0; i < view.apps_content->count(); ++i) {
        if (QWidget *widget = view.apps_content->itemAt(i)->widget())
            rows << label_texts(widget).join(QLatin1Char('|'));
    }
    return rows;
}

// Widgets held by `layout` (nested layouts included), each counted with its descendants.
inline int widget_count(const QLayout *layout)
{
    int count = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            count += 1 + static_cast<int>(widget->findChildren<QWidget *>().size());
        else if (QLayout *nested = item->layout())
            count += widget_count(nested);
    }
    return count;
}

} // namespace norvellix::test
