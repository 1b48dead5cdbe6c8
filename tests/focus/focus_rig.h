#pragma once

#include "support/db_fixture.h"
#include "support/fake_dialogs.h"
#include "support/fake_focus_store.h"
#include "support/fake_shell.h"
#include "support/fake_views.h"
#include "support/temp_data_dir.h"
#include "views/focus_store.h"
#include "views/focus_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace norvellix::test {

// A focus view over a fake store, the fake app lock (or none), a virtual clock at 2025-06-03
// 09:00:00 UTC and recording dialogs.
struct FocusRig {
    ScopedTimeZone zone { QStringLiteral("UTC0") };
    DbFixture db { true, QStringLiteral("2025-06-03 09:00:00") };
    std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>();
    std::unique_ptr<FakeAppLockFacade> app_lock = std::make_unique<FakeAppLockFacade>(log);
    std::shared_ptr<FakeFocusStore> store = std::make_shared<FakeFocusStore>();
    FakeDialogs dialogs;
    std::unique_ptr<FocusView> view;

    explicit FocusRig(bool with_app_lock = true, std::shared_ptr<FocusStore> other_store = nullptr)
    {
        view = std::make_unique<FocusView>(with_app_lock ? app_lock.get() : nullptr,
            other_store ? std::move(other_store) : std::shared_ptr<FocusStore>(store), db.clock(), dialogs);
    }

    // Ticks of the countdown, the clock moving one second before each.
    void run(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            db.clock().advance(1);
            view->tick();
        }
    }
    // Runs the selected type to its completion.
    void run_to_completion() { run(view->remaining() + 1); }

    // Offers `labels` as choices, as the applications card would.
    void add_choices(const QStringList &labels)
    {
        for (const QString &label : labels)
            view->block_checkboxes.append({ label, new QCheckBox(label, view.get()) });
    }
    void set_ticked(const QString &label, bool ticked)
    {
        for (const auto &[text, box] : view->block_checkboxes) {
            if (text == label)
                box->setChecked(ticked);
        }
    }

    // The app lock's calls other than its two list reads.
    QStringList lock_calls() const
    {
        QStringList calls;
        for (const QString &call : log->calls) {
            if (!call.startsWith(QStringLiteral("app_lock get_")))
                calls.append(call);
        }
        return calls;
    }
};

// The labels offered for holding back, in display order, and which of them are ticked.
inline QStringList choice_labels(const FocusView &view)
{
    QStringList labels;
    for (const auto &[label, box] : view.block_checkboxes)
        labels.append(label);
    return labels;
}

// The texts of the labels on the history card of `row`, top to bottom; the placeholder's text
// for a row without a card.
inline QStringList card_texts(const FocusView &view, int row)
{
    QListWidgetItem *item = view.history_list->item(row);
    if (!item)
        return {};
    QWidget *card = view.history_list->itemWidget(item);
    if (!card)
        return { item->text() };
    QStringList texts;
    for (const QLabel *label : card->findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

// Builds the real focus view over a database store and hands the other pages to the fakes.
class FocusViewFactory final : public ViewFactory {
public:
    FocusViewFactory(Database &database, Clock &clock, Dialogs &dialogs)
        : database_(database)
        , clock_(clock)
        , dialogs_(dialogs)
    {
    }

    std::unique_ptr<DashboardViewBase> create_dashboard_view() override { return fakes.create_dashboard_view(); }
    std::unique_ptr<AnalyticsViewBase> create_analytics_view() override { return fakes.create_analytics_view(); }
    std::unique_ptr<FocusViewBase> create_focus_view(AppLockFacade *app_lock_system) override
    {
        auto created = std::make_unique<FocusView>(
            app_lock_system, std::make_shared<DatabaseFocusStore>(database_), clock_, dialogs_);
        focus = created.get();
        return created;
    }
    std::unique_ptr<AppLockViewBase> create_app_lock_view(AppLockFacade *app_lock_system) override
    {
        return fakes.create_app_lock_view(app_lock_system);
    }
    std::unique_ptr<SettingsViewBase> create_settings_view() override { return fakes.create_settings_view(); }

    FakeViewFactory fakes;
    QPointer<FocusView> focus;

private:
    Database &database_;
    Clock &clock_;
    Dialogs &dialogs_;
};

} // namespace norvellix::test
