#pragma once

#include "support/db_fixture.h"
#include "support/fake_analytics_data.h"
#include "support/widget_probes.h"
#include "views/analytics_view.h"

#include <QVBoxLayout>


#include <memory>

namespace norvellix::test {

// An analytics tab over given answers and a virtual clock (2025-06-03 16:00 local).
struct AnalyticsViewFixture {
    explicit AnalyticsViewFixture(const QString &now = QStringLiteral("2025-06-03 16:00:00"))
        : db(true, now)
        , data(std::make_shared<FakeAnalyticsData>(db.database(), db.clock()))
    {
    }

    AnalyticsView &build()
    {
        view = std::make_unique<AnalyticsView>(data, db.clock());
        return *view;
    }
    TestClock &clock() { return db.clock(); }

    DbFixture db;
    std::shared_ptr<FakeAnalyticsData> data;
    std::unique_ptr<AnalyticsView> view;
};

} // namespace norvellix::test
