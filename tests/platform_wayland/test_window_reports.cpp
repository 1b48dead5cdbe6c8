#include "platform/linux/window_reports.h"
#include "support/test_main.h"

#include <QDir>
#include <QTest>

using namespace norvellix;

// The hint for each way the GNOME Shell extension can fail to show this program the window in
// front: each names what is wrong and the step that fixes it.
class TestGnomeExtensionHints : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_state_has_its_own_step_data()
    {
        QTest::addColumn<QVariantMap>("details");
        QTest::addColumn<int>("extensions_enabled"); // -1 unknown, 0 off, 1 on
        QTest::addColumn<bool>("folder_found");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("hint");
        const QString system_path
            = QStringLiteral("/usr/share/gnome-shell/extensions/norvellix-foreground@quastrel.com");
        const QString user_folder = QDir::homePath() + QStringLiteral("/.local/share/gnome-shell/extensions");
        const auto state = [&](int value, const QString &path = {}) {
            return QVariantMap { { QStringLiteral("state"), double(value) }, { QStringLiteral("path"), path },
                { QStringLiteral("error"), QStringLiteral("SyntaxError: x") } };
        };
        QTest::newRow("off") << state(2) << 1 << true << false
                             << "the Norvellix GNOME Shell extension is off; turn it on with: gnome-extensions "
                                "enable norvellix-foreground@quastrel.com";
        QTest::newRow("out of date")
            << state(4) << 1 << true << false
            << "the Norvellix GNOME Shell extension is not marked as made for GNOME Shell 46.1, so GNOME Shell does "
               "not run it; install the Norvellix release for this GNOME Shell, or let it run anyway with: gsettings "
               "set org.gnome.shell disable-extension-version-validation true, then log out and back in";
        QTest::newRow("failed") << state(3) << 1 << true << false
                                << "the Norvellix GNOME Shell extension failed in GNOME Shell (SyntaxError: x); turn "
                                   "it off with: gnome-extensions disable norvellix-foreground@quastrel.com, then on "
                                   "again with: gnome-extensions enable norvellix-foreground@quastrel.com";
        // Switched off as a whole, every extension shows as off or initialised: the switch is named.
        for (const int value : { 2, 4, 6 })
            QTest::addRow("all extensions off, state %d", value)
                << state(value) << 0 << true << false
                << "GNOME Shell's extensions are switched off as a whole, so the Norvellix GNOME Shell extension "
                   "does not run; switch them on in the Extensions app, or with: gsettings set org.gnome.shell "
                   "disable-user-extensions false";
        QTest::newRow("copied after login")
            << QVariantMap() << -1 << true << false
            << "the Norvellix GNOME Shell extension is installed but GNOME Shell loads it only at login; log out "
               "and back in, then run: gnome-extensions enable norvellix-foreground@quastrel.com";
        QTest::newRow("not installed") << QVariantMap() << -1 << false << false
                                       << "the Norvellix GNOME Shell extension is not installed; the Norvellix "
                                          "package puts it in /usr/share/gnome-shell/extensions (for one user, copy "
                                          "the folder norvellix-foreground@quastrel.com into "
                                          "~/.local/share/gnome-shell/extensions); GNOME Shell loads it at the next "
                                          "login, then run: gnome-extensions enable norvellix-foreground@quastrel.com";
        QTest::newRow("packaged, program elsewhere")
            << state(1, system_path) << 1 << true << true
            << QStringLiteral("the Norvellix GNOME Shell extension answers only /usr/lib/norvellix/norvellix or "
                              "/usr/local/lib/norvellix/norvellix, and this program is /home/u/build/norvellix; "
                              "start Norvellix from there, or copy the folder %1 into %2, add "
                              "\"/home/u/build/norvellix\" to \"norvellix-programs\" in the copy's metadata.json, "
                              "then log out and back in")
                   .arg(system_path, user_folder);
        QTest::newRow("user's copy, program elsewhere")
            << state(1, user_folder + QStringLiteral("/norvellix-foreground@quastrel.com")) << 1 << true << true
            << QStringLiteral("the Norvellix GNOME Shell extension answers only /usr/lib/norvellix/norvellix or "
                              "/usr/local/lib/norvellix/norvellix, and this program is /home/u/build/norvellix; "
                              "start Norvellix from there, or add \"/home/u/build/norvellix\" to "
                              "\"norvellix-programs\" in %1/norvellix-foreground@quastrel.com/metadata.json, then "
                              "log out and back in")
                   .arg(user_folder);
    }
    void each_state_has_its_own_step()
    {
        QFETCH(QVariantMap, details);
        QFETCH(int, extensions_enabled);
        QFETCH(bool, folder_found);
        QFETCH(bool, refused);
        QFETCH(QString, hint);
        GnomeExtensionFacts facts;
        facts.details = details;
        if (extensions_enabled >= 0)
            facts.extensions_enabled = extensions_enabled == 1;
        facts.shell_version = QStringLiteral("46.1");
        facts.folder_found = folder_found;
        facts.refused = refused;
        facts.programs = QStringList { QStringLiteral("/usr/lib/norvellix/norvellix"),
            QStringLiteral("/usr/local/lib/norvellix/norvellix") };
        facts.program = QStringLiteral("/home/u/build/norvellix");
        QCOMPARE(gnome_extension_hint(facts), hint);
    }
};

NORVELLIX_TEST_CLASS(TestGnomeExtensionHints)

#include "test_window_reports.moc"
