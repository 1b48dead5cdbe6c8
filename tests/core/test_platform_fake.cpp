#include "platform/fake/fake_platform.h"
#include "support/test_main.h"

#include <QTest>

using namespace norvellix;

class TestPlatformFake : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void window_script_plays_in_order_and_repeats_its_last_step()
    {
        FakeDesktop desktop;
        desktop.script_windows({FakeDesktop::NoWindow{}, FakeDesktop::Window{42, "code", "main.cpp"},
                                FakeDesktop::Throw{"display lost"}, FakeDesktop::Window{7, "slack", ""}});
        QVERIFY(!desktop.foreground());
        const auto window = desktop.foreground();
        QVERIFY(window);
        QCOMPARE(window->pid, 42);
        QCOMPARE(window->title, QStringLiteral("main.cpp"));
        QCOMPARE(desktop.process_name(42), std::optional<QString>(QStringLiteral("code")));
        QVERIFY_THROWS_EXCEPTION(PlatformError, desktop.foreground());
        QCOMPARE(desktop.foreground()->pid, 7);
        QCOMPARE(desktop.foreground()->pid, 7);
        QCOMPARE(desktop.foreground_calls(), 5);
        QVERIFY(!desktop.process_name(99));
        desktop.forget_process(42);
        QVERIFY(!desktop.process_name(42));
    }

    void idle_script_and_availability()
    {
        FakeDesktop desktop;
        QCOMPARE(desktop.idle_ms(), 0);
        desktop.script_idle({std::int64_t{1500}, FakeDesktop::Throw{}, std::int64_t{400000}});
        QCOMPARE(desktop.idle_ms(), 1500);
        QVERIFY_THROWS_EXCEPTION(PlatformError, desktop.idle_ms());
        QCOMPARE(desktop.idle_ms(), 400000);
        QCOMPARE(desktop.idle_ms(), 400000);
        QCOMPARE(desktop.idle_calls(), 5);
        QVERIFY(desktop.available());
        desktop.set_available(false);
        QVERIFY(!desktop.available());
    }

    void load_script_drops_totals_and_throws()
    {
        FakeSystemLoad load;
        const LoadReading full = load.read();
        QVERIFY(full.disk && full.network);
        QCOMPARE(full.process_count, 123);
        load.script({FakeSystemLoad::without_disk(FakeSystemLoad::sample_reading()),
                     FakeSystemLoad::without_network(FakeSystemLoad::sample_reading()), FakeSystemLoad::Throw{}});
        QVERIFY(!load.read().disk);
        QVERIFY(!load.read().network);
        QVERIFY_THROWS_EXCEPTION(PlatformError, load.read());
        QVERIFY_THROWS_EXCEPTION(PlatformError, load.read());
        QCOMPARE(load.read_calls(), 5);
    }

    void bundle_shares_one_desktop()
    {
        auto desktop = std::make_shared<FakeDesktop>();
        auto load = std::make_shared<FakeSystemLoad>();
        const Platform platform = make_fake_platform(desktop, load);
        desktop->show_window(5, QStringLiteral("spotify"), QStringLiteral("Song"));
        QCOMPARE(platform.foreground->foreground()->pid, 5);
        QCOMPARE(platform.processes->process_name(5), std::optional<QString>(QStringLiteral("spotify")));
        desktop->set_idle_ms(7000);
        QCOMPARE(platform.idle->idle_ms(), 7000);
        QCOMPARE(platform.load->read().cpu_percent, 12.5);
    }
};

NORVELLIX_TEST_CLASS(TestPlatformFake)

#include "test_platform_fake.moc"
