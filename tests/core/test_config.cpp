#include "config.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace norvellix;
using namespace norvellix::test;

namespace {

constexpr QFileDevice::Permissions kOwnerOnly
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
    | QFileDevice::WriteUser | QFileDevice::ExeUser;

QFileDevice::Permissions mode_of(const QString &path)
{
    // ReadUser etc. mirror the owner bits for the current user; compare the whole set.
    return QFile::permissions(path);
}

struct PaletteRow {
    const char *role;
    const char *dark;
    const char *light;
};

const PaletteRow kPaletteTable[] = {
    {"primary", "#4F8BFF", "#2563EB"},
    {"accent", "#12B886", "#0F9F74"},
    {"accent_alt", "#0F9F74", "#0C7C5A"},
    {"success", "#12B886", "#0F9F74"},
    {"warning", "#FF8A4C", "#D97706"},
    {"danger", "#FF6B6B", "#DC2626"},
    {"dark", "#171A22", "#F4F7FB"},
    {"gray", "#8E97A3", "#64748B"},
    {"light", "#E4E7EC", "#FFFFFF"},
    {"white", "#FFFFFF", "#FFFFFF"},
    {"text_primary", "#E4E7EC", "#152033"},
    {"text_secondary", "#AEB4BC", "#334155"},
    {"card_bg", "#242933", "#FFFFFF"},
    {"surface_alt", "#1D2230", "#E9EEF7"},
    {"panel_bg", "#202634", "#F8FAFD"},
    {"border", "#384152", "#D6DFEC"},
    {"chart_bg", "#171A22", "#F4F7FB"},
    {"chart_text", "#E4E7EC", "#152033"},
    {"input_bg", "rgba(255,255,255,0.06)", "#F2F6FC"},
    {"button_text", "#FFFFFF", "#FFFFFF"},
    {"primary_hover", "#5C98FF", "#1D4ED8"},
    {"hero_bg", "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #20304D, stop:0.55 #1E293B, stop:1 #143C3A)",
     "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #EAF2FF, stop:0.55 #F8FAFD, stop:1 #DCFCEB)"},
    {"hero_eyebrow", "#8BB5FF", "#1D4ED8"},
    {"soft_surface", "rgba(255,255,255,0.06)", "#FFFFFF"},
    {"soft_surface_hover", "rgba(255,255,255,0.10)", "#F2F6FC"},
    {"soft_surface_strong", "rgba(255,255,255,0.10)", "#FFFFFF"},
    {"selected_surface", "rgba(79,139,255,0.18)", "#DBEAFE"},
    {"accent_surface", "rgba(18,184,134,0.12)", "#DDF8ED"},
    {"scrollbar_bg", "rgba(255,255,255,0.05)", "#E9EEF7"},
    {"scrollbar_handle", "rgba(255,255,255,0.15)", "#CBD5E1"},
    {"scrollbar_handle_hover", "rgba(255,255,255,0.25)", "#94A3B8"},
};

} // namespace

class TestConfig : public QObject {
    Q_OBJECT

private:
    // A workspace with "src" and "resources", so the configuration never writes into the
    // repository while tests run.
    std::unique_ptr<Config> make_config(const TempDataDir &data)
    {
        QDir(data.path()).mkpath(QStringLiteral("ws/src"));
        QDir(data.path()).mkpath(QStringLiteral("ws/resources"));
        return std::make_unique<Config>(false, data.path() + QStringLiteral("/ws/src"), QString());
    }

private Q_SLOTS:
    void constants()
    {
        TempDataDir data;
        auto cfg = make_config(data);
        QCOMPARE(cfg->APP_NAME, QStringLiteral("Norvellix"));
        QCOMPARE(cfg->APP_VERSION, QStringLiteral("2.1.2"));
        QCOMPARE(cfg->ORGANIZATION, QStringLiteral("Quastrel"));
        QCOMPARE(cfg->UPDATE_ASSET_PREFIX, QStringLiteral("Norvellix-Setup-"));
        QCOMPARE(cfg->UPDATE_CHECKSUM_EXT, QStringLiteral(".sha256"));
        QCOMPARE(cfg->FEEDBACK_SMTP_PORT, 465);
        QCOMPARE(cfg->POLL_INTERVAL.load(), 1.0);
        QCOMPARE(cfg->IDLE_THRESHOLD.load(), 300);
        QCOMPARE(cfg->BUFFER_MAX_SIZE, 10);
        QCOMPARE(cfg->BUFFER_FLUSH_THRESHOLD, 5);
        QCOMPARE(cfg->MIN_DURATION_FOR_BUFFER, 2);
        QVERIFY(cfg->BUFFER_ENABLED && cfg->SYSTEM_STATS_ENABLED && cfg->ERROR_LOGGING_ENABLED);
        QCOMPARE(cfg->DB_CLEANUP_DAYS, 30);
        QVERIFY(cfg->UPDATE_URL.startsWith(QStringLiteral("https://")));
        QVERIFY(cfg->UPDATE_URL.endsWith(QStringLiteral("/repos/") + cfg->RELEASE_REPO + QStringLiteral("/releases/latest")));
        QCOMPARE(cfg->FEEDBACK_SMTP_USER, cfg->FEEDBACK_EMAIL);
        QCOMPARE(cfg->FEEDBACK_FROM_EMAIL, cfg->FEEDBACK_EMAIL);
        QCOMPARE(cfg->CURRENT_THEME, QStringLiteral("dark"));
        QCOMPARE(cfg->COLORS, cfg->THEMES.value(QStringLiteral("dark")));
    }

    void palettes_hold_the_roles_in_order()
    {
        TempDataDir data;
        auto cfg = make_config(data);
        QCOMPARE(cfg->THEMES.keys(), QStringList({QStringLiteral("dark"), QStringLiteral("light")}));
        const Palette dark = cfg->THEMES.value(QStringLiteral("dark"));
        const Palette light = cfg->THEMES.value(QStringLiteral("light"));
        QCOMPARE(dark.size(), 31);
        QCOMPARE(light.size(), 31);
        int i = 0;
        for (const PaletteRow &row : kPaletteTable) {
            QCOMPARE(dark.entries()[i].first, QString::fromLatin1(row.role));
            QCOMPARE(dark.entries()[i].second, QString::fromLatin1(row.dark));
            QCOMPARE(light.entries()[i].first, QString::fromLatin1(row.role));
            QCOMPARE(light.entries()[i].second, QString::fromLatin1(row.light));
            ++i;
        }
    }

    void assistant_config_has_exactly_its_keys()
    {
        TempDataDir data;
        auto cfg = make_config(data);
        const QVariantMap &a = cfg->ASSISTANT_CONFIG;
        QStringList keys = a.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({"auto_start", "auto_talk", "enabled", "opacity", "position", "resource_throttling", "rules", "type"}));
        QCOMPARE(a.value("enabled").toBool(), true);
        QCOMPARE(a.value("type").toString(), QStringLiteral("desktop_buddy"));
        QCOMPARE(a.value("opacity").toDouble(), 0.95);
        QCOMPARE(a.value("position").toString(), QStringLiteral("bottom_right"));
        const QVariantMap throttling = a.value("resource_throttling").toMap();
        QCOMPARE(throttling.size(), 5);
        QCOMPARE(throttling.value("enabled").toBool(), true);
        QCOMPARE(throttling.value("constrained_cpu").toInt(), 70);
        QCOMPARE(throttling.value("critical_cpu").toInt(), 88);
        QCOMPARE(throttling.value("constrained_memory").toInt(), 75);
        QCOMPARE(throttling.value("critical_memory").toInt(), 90);
        const QVariantMap rules = a.value("rules").toMap();
        QCOMPARE(rules.size(), 4);
        for (const QVariant &flag : rules)
            QCOMPARE(flag.toBool(), true);
        // Keys the companion looks up but the record does not hold: the reader's default applies.
        QVERIFY(!a.contains("enable_buddy"));
        QCOMPARE(a.value("suggestion_check_interval", 300).toInt(), 300);
    }

    void set_theme_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << QString() << "dark";
        QTest::newRow("empty") << "" << "dark";
        QTest::newRow("upper case") << "LIGHT" << "light";
        QTest::newRow("trailing blank") << "light " << "dark";
        QTest::newRow("unknown") << "blue" << "dark";
        QTest::newRow("light") << "light" << "light";
    }
    void set_theme()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        TempDataDir data;
        auto cfg = make_config(data);
        cfg->set_theme(QStringLiteral("light"));
        cfg->set_theme(name);
        QCOMPARE(cfg->CURRENT_THEME, expected);
        QCOMPARE(cfg->COLORS, cfg->THEMES.value(expected));
    }

    void colors_is_a_copy()
    {
        TempDataDir data;
        auto cfg = make_config(data);
        cfg->set_theme(QStringLiteral("light"));
        const Palette earlier = cfg->COLORS;
        cfg->COLORS[QStringLiteral("primary")] = QStringLiteral("#000000");
        QCOMPARE(cfg->THEMES.value(QStringLiteral("light")).value(QStringLiteral("primary")), QStringLiteral("#2563EB"));
        QCOMPARE(earlier.value(QStringLiteral("primary")), QStringLiteral("#2563EB"));
        cfg->set_theme(QStringLiteral("dark"));
        QCOMPARE(earlier.value(QStringLiteral("primary")), QStringLiteral("#2563EB"));
        cfg->set_theme(QStringLiteral("light"));
        QCOMPARE(cfg->COLORS.value(QStringLiteral("primary")), QStringLiteral("#2563EB"));
    }

    void data_dir_location_data()
    {
        QTest::addColumn<QString>("appdata");       // "<unset>" leaves APPDATA unset
        QTest::addColumn<QString>("xdg_data_home"); // "<unset>" leaves it unset
        QTest::addColumn<QString>("expected");      // relative to the temp folder; "@cwd" = working dir
        QTest::newRow("appdata") << "x" << "<unset>" << "x/Quastrel/Norvellix";
        QTest::newRow("appdata wins over xdg") << "x" << "y" << "x/Quastrel/Norvellix";
        QTest::newRow("xdg when appdata unset") << "<unset>" << "y" << "y/Quastrel/Norvellix";
        QTest::newRow("home when both unset") << "<unset>" << "<unset>" << "h/.local/share/Quastrel/Norvellix";
        QTest::newRow("empty appdata is relative") << "" << "y" << "@cwd";
    }
    void data_dir_location()
    {
        QFETCH(QString, appdata);
        QFETCH(QString, xdg_data_home);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        const QString root = tmp.path();
        auto value = [&root](const QString &v) -> std::optional<QString> {
            if (v == QLatin1String("<unset>"))
                return std::nullopt;
            return v.isEmpty() ? QString() : root + QLatin1Char('/') + v;
        };
        ScopedEnv a("APPDATA", value(appdata));
        ScopedEnv x("XDG_DATA_HOME", value(xdg_data_home));
        ScopedEnv h("HOME", root + QStringLiteral("/h"));
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(root);
        const QString dir = Config::get_data_dir();
        QDir::setCurrent(cwd);
        if (expected == QLatin1String("@cwd")) {
            QCOMPARE(dir, QStringLiteral("Quastrel/Norvellix"));
            QVERIFY(QFileInfo(root + QStringLiteral("/Quastrel/Norvellix")).isDir());
        } else {
            QCOMPARE(dir, root + QLatin1Char('/') + expected);
            QVERIFY(QFileInfo(dir).isDir());
            QCOMPARE(mode_of(dir), kOwnerOnly);
            QCOMPARE(mode_of(QFileInfo(dir).path()), kOwnerOnly); // "Quastrel" was created too
        }
    }

    void existing_data_dir_is_left_alone()
    {
        TempDataDir data;
        QDir().mkpath(data.data_dir());
        const auto open_mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser | QFileDevice::ExeUser | QFileDevice::ReadGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::ExeOther;
        QFile::setPermissions(data.data_dir(), open_mode);
        QFile keep(data.data_dir() + QStringLiteral("/keep.txt"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("x");
        keep.close();
        auto cfg = make_config(data);
        QCOMPARE(cfg->DATA_DIR, data.data_dir());
        QCOMPARE(cfg->DB_PATH, data.data_dir() + QStringLiteral("/norvellix.db"));
        QCOMPARE(mode_of(data.data_dir()), open_mode);
        QVERIFY(QFile::exists(data.data_dir() + QStringLiteral("/keep.txt")));

        // Deleted later: the next call creates it again; DATA_DIR keeps its value.
        QVERIFY(QDir(data.data_dir()).removeRecursively());
        QCOMPARE(Config::get_data_dir(), data.data_dir());
        QVERIFY(QFileInfo(data.data_dir()).isDir());
        QCOMPARE(cfg->DATA_DIR, data.data_dir());
    }

    void uncreatable_data_dir_throws()
    {
        TempDataDir data;
        QFile blocker(data.path() + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScopedEnv appdata("APPDATA", data.path() + QStringLiteral("/file"));
        QVERIFY_THROWS_EXCEPTION(ConfigError, Config::get_data_dir());
    }

    void source_layout_chooses_root()
    {
        QTemporaryDir tmp;
        QDir(tmp.path()).mkpath(QStringLiteral("legacy/ws/src"));
        const QString legacy = QFileInfo(tmp.path() + QStringLiteral("/legacy")).canonicalFilePath();
        const QString ws = legacy + QStringLiteral("/ws");

        Layout layout = Config::source_layout(ws + QStringLiteral("/src"));
        QCOMPARE(layout.script_dir, ws + QStringLiteral("/src"));
        QCOMPARE(layout.workspace_root, ws);
        QCOMPARE(layout.legacy_root, legacy);
        QCOMPARE(layout.base_dir, legacy);

        QDir(ws).mkdir(QStringLiteral("resources"));
        QCOMPARE(Config::source_layout(ws + QStringLiteral("/src")).base_dir, ws);
    }

    void initialize_creates_resources_in_source_layout_only()
    {
        TempDataDir data;
        QDir(data.path()).mkpath(QStringLiteral("legacy/ws/src"));
        const QString legacy = QFileInfo(data.path() + QStringLiteral("/legacy")).canonicalFilePath();
        Config source(false, legacy + QStringLiteral("/ws/src"), QString());
        QCOMPARE(source.BASE_DIR, legacy);
        QCOMPARE(source.APP_DIR, legacy + QStringLiteral("/norvellix"));
        QVERIFY(QFileInfo(legacy + QStringLiteral("/resources/icons")).isDir());
        QCOMPARE(source.ICONS_DIR, legacy + QStringLiteral("/resources/icons"));
        QCOMPARE(source.get_style_path(), legacy + QStringLiteral("/norvellix/ui/theme/style.qss"));

        // Installed: the program in <prefix>/lib/norvellix, its resources in <prefix>/share/norvellix,
        // whatever the prefix; neither folder is made.
        QDir(data.path()).mkpath(QStringLiteral("prefix/lib/norvellix"));
        const QString prefix = QFileInfo(data.path() + QStringLiteral("/prefix")).canonicalFilePath();
        const QString install = prefix + QStringLiteral("/lib/norvellix");
        Config installed(true, QString(), install);
        QCOMPARE(installed.BASE_DIR, install);
        QCOMPARE(installed.RESOURCES_DIR, prefix + QStringLiteral("/share/norvellix"));
        QVERIFY(!QFileInfo::exists(install + QStringLiteral("/resources")));
        QVERIFY(!QFileInfo::exists(installed.RESOURCES_DIR));
        QVERIFY(installed._script_dir.isEmpty());
    }

    void password_is_read_once()
    {
        TempDataDir data;
        {
            ScopedEnv unset("NORVELLIX_FEEDBACK_SMTP_PASSWORD", std::nullopt);
            auto cfg = make_config(data);
            QCOMPARE(cfg->FEEDBACK_SMTP_PASSWORD, QString());
        }
        ScopedEnv set("NORVELLIX_FEEDBACK_SMTP_PASSWORD", QStringLiteral("s3cret"));
        auto cfg = make_config(data);
        QCOMPARE(cfg->FEEDBACK_SMTP_PASSWORD, QStringLiteral("s3cret"));
        // Gone from the environment, so no process started later inherits it.
        QVERIFY(!qEnvironmentVariableIsSet("NORVELLIX_FEEDBACK_SMTP_PASSWORD"));
        qputenv("NORVELLIX_FEEDBACK_SMTP_PASSWORD", "changed");
        QCOMPARE(cfg->FEEDBACK_SMTP_PASSWORD, QStringLiteral("s3cret"));
    }

    void monitoring_values_are_shared_across_threads()
    {
        TempDataDir data;
        auto cfg = make_config(data);
        std::thread raiser([&cfg] {
            for (int i = 0; i < 1000; ++i) {
                cfg->POLL_INTERVAL.store(0.1 + i * 0.001);
                cfg->IDLE_THRESHOLD.store(5 + i);
            }
        });
        double seen = 0;
        for (int i = 0; i < 1000; ++i)
            seen = std::max(seen, cfg->POLL_INTERVAL.load());
        raiser.join();
        QCOMPARE(cfg->IDLE_THRESHOLD.load(), 1004);
        QVERIFY(seen <= 1.1);
    }
};

NORVELLIX_TEST_CLASS(TestConfig)

#include "test_config.moc"
