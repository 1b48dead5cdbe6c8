#include "focus_rig.h"
#include "platform/fake/fake_session_autostart.h"
#include "support/shell_fixture.h"
#include "support/test_main.h"

#include "app/main_window.h"
#include "views/view_factory.h"

#include <QTabWidget>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

class TestFocusWiring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void program_builds_the_real_focus_view()
    {
        DbFixture db;
        FakeDialogs dialogs;
        FakeSessionAutostart autostart;
        DefaultViewFactory factory(db.database(), db.clock(), dialogs, autostart);
        std::unique_ptr<FocusViewBase> view = factory.create_focus_view(nullptr);
        QVERIFY(dynamic_cast<FocusView *>(view.get()));
        QCOMPARE(choice_labels(*static_cast<FocusView *>(view.get())),
            QStringList({ "Chrome", "Discord", "YouTube", "WhatsApp" }));
    }

    void start_focus_session_drives_the_real_view_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("selected_before");
        QTest::addColumn<QString>("mode");
        QTest::newRow("45 selects deep work") << 45 << 0 << "deep";
        QTest::newRow("30 starts the current type") << 30 << 2 << "flow";
        QTest::newRow("15 never selects the break") << 15 << 0 << "focus";
    }
    void start_focus_session_drives_the_real_view()
    {
        QFETCH(int, minutes);
        QFETCH(int, selected_before);
        ShellFixture fixture;
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start(true);
        FocusView &view = *views.focus;
        view.mode_combo()->setCurrentIndex(selected_before);
        QVERIFY(QMetaObject::invokeMethod(&app, "start_focus_session", Qt::QueuedConnection, Q_ARG(int, minutes)));
        QTRY_VERIFY(view.running());
        QTEST(view.mode(), "mode");
        QCOMPARE(view.remaining(), view.mode_seconds());
        QCOMPARE(app.main_window->tabs->currentWidget(), &view);
        QVERIFY(app.isVisible());
    }

    void shell_hands_its_app_lock_to_the_choices()
    {
        ShellFixture fixture;
        FocusViewFactory views(fixture.db.database(), fixture.db.clock(), fixture.dialogs);
        fixture.services.other_views = &views;
        NorvellixApp &app = fixture.start(true);
        QCOMPARE(choice_labels(*views.focus), QStringList({ "Chrome", "Discord", "YouTube", "WhatsApp" }));
        fixture.services.app_lock->blocked_apps = QStringList { "Arcade" };
        fixture.services.app_lock->limited_apps = LimitedApps { { "Video", 20 } };
        app.main_window->set_app_lock_system(fixture.services.app_lock);
        QCOMPARE(choice_labels(*views.focus), QStringList({ "Arcade", "Video (20 min cap)" }));
    }
};

NORVELLIX_TEST_CLASS(TestFocusWiring)

#include "test_focus_wiring.moc"
