#include "core/identity/app_identity.h"
#include "support/test_main.h"

#include <QTest>

using namespace norvellix;

namespace {

// The test tables use "<null>" for a title or name that is not given.
QString arg(const QString &text)
{
    return text == QLatin1String("<null>") ? QString() : text;
}

} // namespace

class TestAppIdentity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void normalize_key_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks and case") << " Code.EXE "
                                         << "code";
        QTest::newRow("dash") << "ms-teams.exe"
                              << "ms teams";
        QTest::newRow("underscore") << "sublime_text.exe"
                                    << "sublime text";
        QTest::newRow("one exe only") << "foo.exe.exe"
                                      << "foo.exe";
        QTest::newRow("null") << "<null>"
                              << "";
        QTest::newRow("runs collapse") << "a  \t b__c"
                                       << "a b c";
        QTest::newRow("other characters stay") << "Notepad++ 2.0"
                                               << "notepad++ 2.0";
        QTest::newRow("only exe") << ".exe"
                                  << "";
    }
    void normalize_key()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(AppIdentity::normalize_key(arg(input)), expected);
    }

    void tables_as_written()
    {
        const auto &exact = AppIdentity::EXACT_ALIASES();
        const auto &keywords = AppIdentity::KEYWORD_ALIASES();
        QCOMPARE(exact.size(), size_t(43));
        QCOMPARE(keywords.size(), size_t(23));
        QCOMPARE(keywords.front().key, QStringLiteral("youtube"));
        auto position = [&keywords](const char *key) {
            for (size_t i = 0; i < keywords.size(); ++i) {
                if (keywords[i].key == QLatin1String(key))
                    return int(i);
            }
            return -1;
        };
        QVERIFY(position("visual studio code") < position("visual studio"));
        QStringList categories;
        for (const AppAlias &alias : exact)
            categories << alias.category;
        for (const AppAlias &alias : keywords)
            categories << alias.category;
        categories.removeDuplicates();
        categories.sort();
        QCOMPARE(categories, QStringList({ "Development", "Entertainment", "Productive", "Social" }));
    }

    void identify_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");

        QTest::newRow("nothing") << "<null>"
                                 << "<null>"
                                 << "Unknown"
                                 << "Other";
        QTest::newRow("empty") << ""
                               << ""
                               << "Unknown"
                               << "Other";
        QTest::newRow("blanks") << "   "
                                << "<null>"
                                << "Unknown"
                                << "Other";
        QTest::newRow("exe only") << ".exe"
                                  << "<null>"
                                  << "Unknown"
                                  << "Other";
        QTest::newRow("Unknown as name") << "Unknown"
                                         << "<null>"
                                         << "Unknown"
                                         << "Other";
        QTest::newRow("code") << "Code.exe"
                              << "<null>"
                              << "VS Code"
                              << "Development";
        QTest::newRow("winword") << "WINWORD.EXE"
                                 << "<null>"
                                 << "Microsoft Word"
                                 << "Productive";
        QTest::newRow("notepad++") << "notepad++.exe"
                                   << "<null>"
                                   << "Notepad++"
                                   << "Development";
        QTest::newRow("sublime") << "sublime_text.exe"
                                 << "<null>"
                                 << "Sublime Text"
                                 << "Development";
        QTest::newRow("explorer") << "explorer.exe"
                                  << "<null>"
                                  << "Explorer"
                                  << "Other";
        QTest::newRow("ms teams by keyword") << "ms-teams.exe"
                                             << "<null>"
                                             << "Microsoft Teams"
                                             << "Productive";
        QTest::newRow("steamwebhelper") << "steamwebhelper.exe"
                                        << "<null>"
                                        << "Steam"
                                        << "Entertainment";
        QTest::newRow("exact beats keyword") << "chrome.exe"
                                             << "Funny cats - YouTube"
                                             << "Google Chrome"
                                             << "Social";
        QTest::newRow("keyword order decides") << "player.exe"
                                               << "Spotify - YouTube"
                                               << "YouTube"
                                               << "Entertainment";
        QTest::newRow("title keyword inside a word") << "<null>"
                                                     << "Daily Crossword"
                                                     << "Daily Crossword"
                                                     << "Other";
        QTest::newRow("keyword spans the join") << "visual"
                                                << "Studio"
                                                << "Visual Studio"
                                                << "Development";
        QTest::newRow("vs code title") << "electron"
                                       << "main.cpp - Visual Studio Code"
                                       << "VS Code"
                                       << "Development";
        QTest::newRow("blank name with title") << "   "
                                               << "Some Title"
                                               << "Unknown"
                                               << "Other";
        QTest::newRow("title label") << "<null>"
                                     << "My Doc"
                                     << "MY DOC"
                                     << "Other";
        QTest::newRow("double exe") << "foo.exe.exe"
                                    << "<null>"
                                    << "Foo.exe"
                                    << "Other";
        QTest::newRow("label of three letters") << "vlc media player"
                                                << "<null>"
                                                << "VLC Media Player"
                                                << "Other";
        QTest::newRow("label words") << "my_cool-app.exe"
                                     << "<null>"
                                     << "MY Cool APP"
                                     << "Other";
        QTest::newRow("unicode title case") << "éditeur.exe"
                                            << "<null>"
                                            << "Éditeur"
                                            << "Other";
        QTest::newRow("linux firefox by title") << "firefox-esr"
                                                << "Start page — Mozilla Firefox"
                                                << "Mozilla Firefox"
                                                << "Social";

        // A display name of the exact table identifies as itself, whatever the title.
        QTest::newRow("idempotent VS Code") << "VS Code"
                                            << "<null>"
                                            << "VS Code"
                                            << "Development";
        QTest::newRow("idempotent GitHub Desktop") << "GitHub Desktop"
                                                   << "<null>"
                                                   << "GitHub Desktop"
                                                   << "Development";
        QTest::newRow("idempotent OneNote") << "Microsoft OneNote"
                                            << "<null>"
                                            << "Microsoft OneNote"
                                            << "Productive";
        QTest::newRow("idempotent Windows Terminal") << "Windows Terminal"
                                                     << "<null>"
                                                     << "Windows Terminal"
                                                     << "Development";
        QTest::newRow("idempotent Command Prompt") << "Command Prompt"
                                                   << "<null>"
                                                   << "Command Prompt"
                                                   << "Development";
        QTest::newRow("idempotent Node.js") << "Node.js"
                                            << "<null>"
                                            << "Node.js"
                                            << "Development";
        QTest::newRow("idempotent VLC") << "VLC Media Player"
                                        << "<null>"
                                        << "VLC Media Player"
                                        << "Entertainment";
        QTest::newRow("idempotent OBS") << "OBS Studio"
                                        << "<null>"
                                        << "OBS Studio"
                                        << "Productive";
        QTest::newRow("idempotent Photoshop") << "Adobe Photoshop"
                                              << "<null>"
                                              << "Adobe Photoshop"
                                              << "Productive";
        QTest::newRow("idempotent Illustrator") << "Adobe Illustrator"
                                                << "<null>"
                                                << "Adobe Illustrator"
                                                << "Productive";
        QTest::newRow("idempotent whatever the title") << "VS Code"
                                                       << "YouTube"
                                                       << "VS Code"
                                                       << "Development";
        QTest::newRow("display name case as written") << "vs code"
                                                      << "<null>"
                                                      << "VS Code"
                                                      << "Other";
        QTest::newRow("Google Chrome itself") << "Google Chrome"
                                              << "<null>"
                                              << "Google Chrome"
                                              << "Social";
    }
    void identify()
    {
        QFETCH(QString, app);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(QString, category);
        const AppIdentityInfo info = AppIdentity::identify(arg(app), arg(title));
        QCOMPARE(info.display_name, name);
        QCOMPARE(info.category, category);
        QCOMPARE(info.category_key, category.toLower());
        QCOMPARE(AppIdentity::friendly_name(arg(app), arg(title)), name);
        QCOMPARE(AppIdentity::categorize(arg(app), arg(title)), category);
    }

    // Title keywords count as whole words only: a keyword inside a longer word of the title
    // names nothing, while the process name keeps matching anywhere.
    void title_keywords_are_whole_words_data()
    {
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");

        QTest::newRow("password") << "xterm"
                                  << "Reset your password - xterm"
                                  << "Xterm";
        QTest::newRow("Steamed") << "xterm"
                                 << "Steamed"
                                 << "Xterm";
        QTest::newRow("teamspeak") << "xterm"
                                   << "teamspeak"
                                   << "Xterm";
        QTest::newRow("wordlist") << "xterm"
                                  << "wordlist"
                                  << "Xterm";
        QTest::newRow("title alone") << "<null>"
                                     << "wordlist"
                                     << "Wordlist";
        QTest::newRow("keyword followed by digits") << "xterm"
                                                    << "word2vec notes"
                                                    << "Xterm";
        QTest::newRow("keyword after a letter") << "xterm"
                                                << "MSWord"
                                                << "Xterm";
        QTest::newRow("non-ASCII letter counts") << "xterm"
                                                 << "wordé"
                                                 << "Xterm";

        QTest::newRow("document title") << "soffice.bin"
                                        << "Microsoft Word - a.docx"
                                        << "Microsoft Word";
        QTest::newRow("the word alone") << "<null>"
                                        << "Word"
                                        << "Microsoft Word";
        QTest::newRow("punctuation around") << "xterm"
                                            << "(word)"
                                            << "Microsoft Word";
        QTest::newRow("dash joins") << "xterm"
                                    << "steam-notes.txt"
                                    << "Steam";
        QTest::newRow("end of title") << "xterm"
                                      << "Watching - YouTube"
                                      << "YouTube";
        QTest::newRow("process name inside a word") << "steamwebhelper"
                                                    << "Store"
                                                    << "Steam";
        QTest::newRow("process name with dash") << "ms-teams"
                                                << "<null>"
                                                << "Microsoft Teams";
        QTest::newRow("span of name and title") << "visual"
                                                << "Studio"
                                                << "Visual Studio";
        QTest::newRow("two-word keyword in a title") << "electron"
                                                     << "a.py - Visual Studio Code"
                                                     << "VS Code";
    }
    void title_keywords_are_whole_words()
    {
        QFETCH(QString, app);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QCOMPARE(AppIdentity::friendly_name(arg(app), arg(title)), name);
    }

    void long_names_are_shown_cut()
    {
        const QString limit(AppIdentity::kMaxNameLength, QLatin1Char('a'));
        QCOMPARE(AppIdentity::shown_name(limit), limit);
        const QString shown = AppIdentity::shown_name(QString(10000, QLatin1Char('b')));
        QCOMPARE(AppIdentity::name_length(shown), qsizetype(AppIdentity::kMaxNameLength));
        QVERIFY(shown.endsWith(QChar(0x2026)));
        // Characters outside the basic plane count once and are never split.
        QString wide;
        for (int i = 0; i < 200; ++i)
            wide += QString::fromUcs4(U"\U0001F600", 1);
        QCOMPARE(AppIdentity::name_length(wide), qsizetype(200));
        const QString cut = AppIdentity::shown_name(wide);
        QCOMPARE(AppIdentity::name_length(cut), qsizetype(AppIdentity::kMaxNameLength));
        QVERIFY(cut.chopped(1).back().isLowSurrogate());
    }

    void every_display_name_is_a_fixed_point()
    {
        for (const AppAlias &alias : AppIdentity::EXACT_ALIASES()) {
            const AppIdentityInfo first = AppIdentity::identify(alias.key);
            QCOMPARE(AppIdentity::identify(first.display_name), first);
        }
    }
};

NORVELLIX_TEST_CLASS(TestAppIdentity)

#include "test_app_identity.moc"
