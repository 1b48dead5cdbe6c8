#include "assistant_rig.h"

#include "platform/linux/proc_system_load.h"
#include "support/test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

QVariantMap profile_map(const QString &mode, std::optional<double> cpu, std::optional<double> memory)
{
    ResourceProfile profile;
    profile.mode = mode;
    profile.cpu_percent = cpu;
    profile.memory_percent = memory;
    profile.allow_proactive = mode == QLatin1String("normal");
    profile.allow_deep_analysis = mode != QLatin1String("critical");
    profile.allow_heavy_actions = mode == QLatin1String("normal");
    return profile.to_variant_map();
}

// Copies the fixture tree `name` of the test data into `target`.
void copy_fixture(const QString &name, const QString &target)
{
    const QString source = qEnvironmentVariable("NORVELLIX_TEST_DATA") + QLatin1Char('/') + name;
    QDirIterator files(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = target + file.mid(source.size());
        QDir().mkpath(QFileInfo(copy).path());
        QVERIFY(QFile::copy(file, copy));
    }
}

void write_file(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class TestResourceProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void load_decides_the_mode_data()
    {
        QTest::addColumn<double>("cpu");
        QTest::addColumn<double>("memory");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("busy processor") << 90.0 << 20.0 << profile_map(QStringLiteral("critical"), 90.0, 20.0);
        QTest::newRow("processor at the critical mark")
            << 88.0 << 10.0 << profile_map(QStringLiteral("critical"), 88.0, 10.0);
        QTest::newRow("full memory") << 10.0 << 90.0 << profile_map(QStringLiteral("critical"), 10.0, 90.0);
        QTest::newRow("processor constrained")
            << 75.0 << 30.0 << profile_map(QStringLiteral("constrained"), 75.0, 30.0);
        QTest::newRow("processor at the mark")
            << 70.0 << 10.0 << profile_map(QStringLiteral("constrained"), 70.0, 10.0);
        QTest::newRow("memory constrained") << 87.9 << 89.9 << profile_map(QStringLiteral("constrained"), 87.9, 89.9);
        QTest::newRow("just below") << 65.0 << 74.9 << profile_map(QStringLiteral("normal"), 65.0, 74.9);
        QTest::newRow("halves to even") << 12.25 << 47.75 << profile_map(QStringLiteral("normal"), 12.2, 47.8);
        QTest::newRow("one decimal") << 72.34 << 10.0 << profile_map(QStringLiteral("constrained"), 72.3, 10.0);
    }
    void load_decides_the_mode()
    {
        QFETCH(double, cpu);
        QFETCH(double, memory);
        QFETCH(QVariantMap, expected);
        AssistantRig rig;
        rig.load.script({ load_reading(cpu, memory) });
        rig.parts.load = &rig.load;
        rig.build();
        rig.store->calls.clear();
        QCOMPARE(rig.controller->_get_resource_profile().to_variant_map(), expected);
        QVERIFY(!rig.store->calls.contains(QStringLiteral("get_system_stats_summary 1")));
    }

    void stored_averages_stand_in_for_a_failed_reading_data()
    {
        QTest::addColumn<bool>("with_source");
        QTest::addColumn<std::optional<StoredStatsSummary>>("summary");
        QTest::addColumn<QVariantMap>("expected");
        StoredStatsSummary loaded;
        loaded.avg_cpu = 72.0;
        loaded.avg_memory = 50.0;
        loaded.max_cpu = 99.0;
        QTest::newRow("reading throws") << true << std::optional<StoredStatsSummary>(loaded)
                                        << profile_map(QStringLiteral("constrained"), 72.0, 50.0);
        QTest::newRow("no load source") << false << std::optional<StoredStatsSummary>(loaded)
                                        << profile_map(QStringLiteral("constrained"), 72.0, 50.0);
        QTest::newRow("no summary") << true << std::optional<StoredStatsSummary>()
                                    << profile_map(QStringLiteral("normal"), 0.0, 0.0);
    }
    void stored_averages_stand_in_for_a_failed_reading()
    {
        QFETCH(bool, with_source);
        QFETCH(std::optional<StoredStatsSummary>, summary);
        QFETCH(QVariantMap, expected);
        AssistantRig rig;
        rig.load.script({ FakeSystemLoad::Throw {} });
        if (with_source)
            rig.parts.load = &rig.load;
        rig.store->stats_summary = summary;
        rig.build();
        QCOMPARE(rig.controller->_get_resource_profile().to_variant_map(), expected);
        QVERIFY(rig.store->calls.contains(QStringLiteral("get_system_stats_summary 1")));
    }

    void throttling_off_measures_nothing()
    {
        AssistantRig rig;
        rig.config.ASSISTANT_CONFIG.insert(
            QStringLiteral("resource_throttling"), QVariantMap { { QStringLiteral("enabled"), false } });
        rig.load.script({ load_reading(99.0, 99.0) });
        rig.parts.load = &rig.load;
        rig.build();
        const QVariantMap expected { { QStringLiteral("mode"), QStringLiteral("normal") },
            { QStringLiteral("allow_proactive"), true }, { QStringLiteral("allow_deep_analysis"), true },
            { QStringLiteral("allow_heavy_actions"), true } };
        QCOMPARE(rig.controller->_get_resource_profile().to_variant_map(), expected);
        QCOMPARE(rig.load.read_calls(), 0);
        QVERIFY(!rig.store->calls.contains(QStringLiteral("get_system_stats_summary 1")));
    }

    void configured_thresholds_replace_the_defaults()
    {
        AssistantRig rig;
        rig.config.ASSISTANT_CONFIG.insert(QStringLiteral("resource_throttling"),
            QVariantMap { { QStringLiteral("constrained_cpu"), 40 }, { QStringLiteral("critical_memory"), 60 } });
        rig.load.script({ load_reading(45.0, 10.0), load_reading(10.0, 60.0) });
        rig.parts.load = &rig.load;
        rig.build();
        QCOMPARE(rig.controller->_get_resource_profile().mode, QStringLiteral("constrained"));
        QCOMPARE(rig.controller->_get_resource_profile().mode, QStringLiteral("critical"));
    }

    void the_processor_figure_covers_the_time_since_the_previous_profile()
    {
        TempDataDir proc;
        copy_fixture(QStringLiteral("proc_a"), proc.path());
        write_file(proc.path() + QStringLiteral("/proc/meminfo"),
            "MemTotal:       16000000 kB\nMemFree:         8000000 kB\nMemAvailable:   12000000 kB\n");
        ProcSystemLoad source(proc.path());
        // The program's start: the baseline every later figure is measured from.
        source.read();
        // busy 200 -> 500, total 1000 -> 1400: 300 of 400 ticks busy.
        write_file(proc.path() + QStringLiteral("/proc/stat"),
            "cpu  400 0 100 800 100 0 0 0 0 0\ncpu0 200 0 50 400 50 0 0 0 0 0\ncpu1 200 0 50 400 50 0 0 0 0 0\n");

        AssistantRig rig;
        rig.parts.load = &source;
        rig.build();
        QCOMPARE(rig.controller->_get_resource_profile().to_variant_map(),
            profile_map(QStringLiteral("constrained"), 75.0, 25.0));
        // Nothing happened since: the next figure is 0, and nothing waited for it.
        QCOMPARE(
            rig.controller->_get_resource_profile().to_variant_map(), profile_map(QStringLiteral("normal"), 0.0, 25.0));
    }
};

NORVELLIX_TEST_CLASS(TestResourceProfile)
#include "test_resource_profile.moc"
