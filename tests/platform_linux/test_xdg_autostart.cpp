#include "platform/linux/xdg_autostart.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <optional>

using namespace norvellix;
using namespace norvellix::test;

namespace {

// The value of `key` in an entry file, as written.
QString entry_value(const QString &path, const QString &key = QStringLiteral("Exec"))
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QStringLiteral("<no %1>").arg(key);
}

// A string value with its escapes undone, as a desktop reads it; nothing for an unknown escape.
std::optional<QString> parse_string(const QString &value)
{
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) != QLatin1Char('\\') || i + 1 == value.size()) {
            text += value.at(i);
            continue;
        }
        const QChar next = value.at(++i);
        if (next == QLatin1Char('s'))
            text += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            text += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            text += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            text += QLatin1Char('\\');
        else
            return std::nullopt;
    }
    return text;
}

// Reads an Exec value back as a desktop's launcher does: the string-value escapes first, then the
// quoting of the Exec key and its "%%". Nothing for a value it cannot read.
std::optional<QStringList> parse_exec(const QString &value)
{
    const std::optional<QString> unescaped = parse_string(value);
    if (!unescaped)
        return std::nullopt;
    const QString &text = *unescaped;
    QStringList arguments;
    QString current;
    bool started = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            if (i + 1 == text.size() || text.at(i + 1) != QLatin1Char('%'))
                return std::nullopt; // a field code
            current += c;
            started = true;
            ++i;
        } else if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                if (i + 1 == text.size() || !QStringLiteral("\"`$\\").contains(text.at(i + 1)))
                    return std::nullopt;
                current += text.at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            started = true;
        } else if (c == QLatin1Char(' ')) {
            if (started)
                arguments.append(current);
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (started)
        arguments.append(current);
    return arguments;
}

} // namespace

// The autostart entry of the real backend, in a private XDG_CONFIG_HOME.
class TestXdgAutostart : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDataDir> data_;
    std::optional<ScopedEnv> appimage_;

    QString config_home() const { return data_->home() + QStringLiteral("/.config"); }
    QString entry() const { return config_home() + QStringLiteral("/autostart/Norvellix.desktop"); }

private Q_SLOTS:
    void init()
    {
        data_ = std::make_unique<TempDataDir>();
        appimage_.emplace("APPIMAGE", std::nullopt);
    }
    void cleanup()
    {
        appimage_.reset();
        data_.reset();
    }

    void exec_line_is_quoted_by_the_desktop_entry_rules_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "/usr/bin/norvellix" << false << "\"/usr/bin/norvellix\"";
        QTest::newRow("minimized") << "/usr/bin/norvellix" << true << "\"/usr/bin/norvellix\" --minimized";
        QTest::newRow("blank") << "/home/u/My Apps/norvellix" << false << "\"/home/u/My Apps/norvellix\"";
        QTest::newRow("percent") << "/opt/100%/norvellix" << false << "\"/opt/100%%/norvellix\"";
        QTest::newRow("dollar") << "/opt/a$b/norvellix" << false << "\"/opt/a\\\\$b/norvellix\"";
        QTest::newRow("quotes") << "/opt/say \"hi\"/norvellix" << true
                                << "\"/opt/say \\\\\"hi\\\\\"/norvellix\" --minimized";
        QTest::newRow("backslash") << "/opt/x\\y/norvellix" << false << "\"/opt/x\\\\\\\\y/norvellix\"";
        QTest::newRow("backtick") << "/opt/t`/norvellix" << false << "\"/opt/t\\\\`/norvellix\"";
        QTest::newRow("everything") << "/o p/'a'$`\\\"%;|&/n" << true
                                    << "\"/o p/'a'\\\\$\\\\`\\\\\\\\\\\\\"%%;|&/n\" --minimized";
    }
    void exec_line_is_quoted_by_the_desktop_entry_rules()
    {
        QFETCH(QString, program);
        QFETCH(bool, minimized);
        QFETCH(QString, written);
        XdgAutostart autostart(program);
        const QStringList arguments = minimized ? QStringList { QStringLiteral("--minimized") } : QStringList {};
        QVERIFY(autostart.write(arguments));
        QCOMPARE(entry_value(entry()), written);
        QCOMPARE(XdgAutostart::escape_string_value(autostart.command(arguments)), written);
        // A launcher reading the entry runs exactly this program with these arguments, and only
        // while the program is there.
        QCOMPARE(parse_exec(written), std::optional<QStringList>(QStringList { program } + arguments));
        QCOMPARE(parse_string(entry_value(entry(), QStringLiteral("TryExec"))), std::optional<QString>(program));
    }

    void entry_file_and_folder()
    {
        QVERIFY(!QFileInfo::exists(config_home() + QStringLiteral("/autostart")));
        XdgAutostart autostart(QStringLiteral("/usr/bin/norvellix"));
        QVERIFY(!autostart.exists());
        QCOMPARE(XdgAutostart::entry_path(), entry());
        QVERIFY(autostart.write({}));
        QVERIFY(autostart.exists());
        QFile file(entry());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()),
            QStringLiteral("[Desktop Entry]\nType=Application\nName=Norvellix\nTryExec=/usr/bin/norvellix\n"
                           "Exec=\"/usr/bin/norvellix\"\n"));
        file.close();
        QVERIFY(autostart.remove());
        QVERIFY(!autostart.exists());
        QVERIFY(autostart.remove()); // a missing entry counts as removed
    }

    void any_existing_file_counts()
    {
        QVERIFY(QDir().mkpath(config_home() + QStringLiteral("/autostart")));
        QFile file(entry());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(XdgAutostart().exists());
    }

    void config_home_from_the_environment()
    {
        {
            ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
            QCOMPARE(
                XdgAutostart::entry_path(), data_->home() + QStringLiteral("/.config/autostart/Norvellix.desktop"));
        }
        {
            ScopedEnv relative("XDG_CONFIG_HOME", QStringLiteral("relative/config"));
            QCOMPARE(
                XdgAutostart::entry_path(), data_->home() + QStringLiteral("/.config/autostart/Norvellix.desktop"));
        }
        ScopedEnv other("XDG_CONFIG_HOME", data_->path() + QStringLiteral("/other"));
        XdgAutostart autostart(QStringLiteral("/usr/bin/norvellix"));
        QVERIFY(autostart.write({}));
        QVERIFY(QFileInfo::exists(data_->path() + QStringLiteral("/other/autostart/Norvellix.desktop")));
    }

    void self_mounting_bundle_starts_from_its_image()
    {
        ScopedEnv image("APPIMAGE", QStringLiteral("/home/u/Apps/Norvellix-2.1.2.AppImage"));
        XdgAutostart autostart(QStringLiteral("/tmp/.mount_Norvel/usr/bin/norvellix"));
        QCOMPARE(autostart.command({ QStringLiteral("--minimized") }),
            QStringLiteral("\"/home/u/Apps/Norvellix-2.1.2.AppImage\" --minimized"));
    }

    void running_executable_by_default()
    {
        const QString command = XdgAutostart().command({});
        QVERIFY(command.startsWith(QLatin1Char('"')));
        QVERIFY2(command.contains(QStringLiteral("test_platform_linux")), qPrintable(command));
    }

    void failures_write_nothing()
    {
        // A path holding a control character cannot be written into an entry.
        XdgAutostart bad(QStringLiteral("/opt/a\nb/norvellix"));
        QVERIFY(bad.command({}).isEmpty());
        QVERIFY(!bad.write({}));
        QVERIFY(!QFileInfo::exists(entry()));

        // A regular file where the folder should be.
        QFile blocker(config_home() + QStringLiteral("/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        XdgAutostart autostart(QStringLiteral("/usr/bin/norvellix"));
        QVERIFY(!autostart.write({}));
        QVERIFY(!autostart.exists());
        QVERIFY(autostart.remove());
    }
};

NORVELLIX_TEST_CLASS(TestXdgAutostart)
#include "test_xdg_autostart.moc"
