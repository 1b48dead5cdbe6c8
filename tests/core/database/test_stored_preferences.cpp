#include "core/database/database.h"
#include "core/stored_preferences.h"
#include "support/db_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QStringList kCompanions { u"zephel"_qs, u"ember"_qs, u"glint"_qs, u"moss"_qs, u"night_owl"_qs };

QString field(const StoredPreferences &preferences, const QString &key)
{
    if (key == u"theme")
        return preferences.theme;
    if (key == u"idle_threshold")
        return QString::number(preferences.idle_threshold);
    if (key == u"daily_limit")
        return QString::number(preferences.daily_limit);
    if (key == u"assistant_character")
        return preferences.assistant_character;
    return preferences.app_lock_enforcement_mode;
}

} // namespace

class TestStoredPreferences : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_value_is_used_or_replaced_by_its_default_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // "<absent>" for no row
        QTest::addColumn<QString>("used");
        QTest::addColumn<bool>("replaced");
        const auto row = [](const char *name, const char *key, const char *stored, const char *used, bool replaced) {
            QTest::newRow(name) << QString::fromLatin1(key) << QString::fromLatin1(stored) << QString::fromLatin1(used)
                                << replaced;
        };
        row("idle in range", "idle_threshold", "120", "120", false);
        row("idle with blanks", "idle_threshold", " 90 ", "90", false);
        row("idle lowest", "idle_threshold", "60", "60", false);
        row("idle highest", "idle_threshold", "3600", "3600", false);
        row("idle text", "idle_threshold", "abc", "300", true);
        row("idle fraction", "idle_threshold", "90.5", "300", true);
        row("idle below", "idle_threshold", "59", "300", true);
        row("idle above", "idle_threshold", "3601", "300", true);
        row("idle beyond int", "idle_threshold", "99999999999", "300", true);
        row("idle empty", "idle_threshold", "", "300", true);
        row("idle absent", "idle_threshold", "<absent>", "300", false);
        row("limit in range", "daily_limit", "360", "360", false);
        row("limit below", "daily_limit", "0", "480", true);
        row("limit text", "daily_limit", "lots", "480", true);
        row("theme light", "theme", "light", "light", false);
        row("theme Light", "theme", "Light", "light", false);
        row("theme unknown", "theme", "sepia", "dark", true);
        row("theme empty", "theme", "", "dark", true);
        row("companion moss", "assistant_character", "moss", "moss", false);
        row("companion folder", "assistant_character", "night_owl", "night_owl", false);
        row("companion unknown", "assistant_character", "gone", "zephel", true);
        row("companion other case", "assistant_character", "Moss", "zephel", true);
        row("companion absent", "assistant_character", "<absent>", "zephel", false);
        row("mode soft", "app_lock_enforcement_mode", "soft", "soft", false);
        row("mode SOFT", "app_lock_enforcement_mode", "SOFT", "soft", false);
        row("mode unknown", "app_lock_enforcement_mode", "off", "hard", true);
        row("mode absent", "app_lock_enforcement_mode", "<absent>", "hard", false);
    }
    void each_value_is_used_or_replaced_by_its_default()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, used);
        QFETCH(bool, replaced);
        DbFixture f;
        if (stored == u"<absent>")
            f.exec(QStringLiteral("DELETE FROM settings WHERE key = '%1'").arg(key));
        else
            QVERIFY(f.database().set_setting(key, stored));

        const StoredPreferences preferences = read_stored_preferences(f.database(), f.config(), kCompanions);

        QCOMPARE(field(preferences, key), used);
        QCOMPARE(preferences.fallbacks.size(), replaced ? std::size_t(1) : std::size_t(0));
        if (replaced) {
            QCOMPARE(fallback_line(preferences.fallbacks.front()),
                QStringLiteral("Setting \"%1\" holds \"%2\", which is not usable; using \"%3\"")
                    .arg(key, stored, used));
        }
        // Nothing is rewritten.
        if (stored != u"<absent>")
            QCOMPARE(f.database().get_setting(key), std::optional<QString>(stored));
    }

    void the_line_keeps_a_long_or_multi_line_value_short_and_on_one_line()
    {
        const PreferenceFallback fallback { u"theme"_qs, QStringLiteral("a\nb") + QString(100, u'x'), u"dark"_qs };
        const QString line = fallback_line(fallback);
        QVERIFY(!line.contains(u'\n'));
        QVERIFY(line.contains(QStringLiteral("\"a?b") + QString(61, u'x') + QStringLiteral("...\"")));
    }

    void the_idle_threshold_goes_into_the_configuration()
    {
        DbFixture f;
        StoredPreferences preferences;
        preferences.idle_threshold = 120;
        apply_to_config(preferences, f.config());
        QCOMPARE(f.config().IDLE_THRESHOLD.load(), 120);
    }
};

NORVELLIX_TEST_CLASS(TestStoredPreferences)

#include "test_stored_preferences.moc"
