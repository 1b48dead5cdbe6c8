#include "ai_assistant/assistant_actions.h"
#include "platform/fake/fake_desktop_files.h"
#include "platform/fake/fake_file_ops.h"
#include "platform/linux/xdg_trash.h"
#include "support/temp_home.h"
#include "support/test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kGeneric = QStringLiteral("I tried to help with that, but something got in the way: ");

// An executor over a temporary home, with a fake opener and trash unless the real trash is asked for.
struct FilesRig {
    explicit FilesRig(bool real_trash = false)
        : clock(QStringLiteral("2025-06-03 14:07:09"))
    {
        platform.file_ops = files;
        platform.opener = opener;
        if (real_trash)
            platform.recycle_bin = std::make_shared<XdgTrash>();
        else
            platform.recycle_bin = trash;
        executor = std::make_unique<AssistantActionExecutor>(nullptr, nullptr, nullptr, platform, clock);
    }

    ActionResult run(const QString &name, const QVariantMap &payload = {}) { return executor->execute(name, payload); }
    ActionResult yes() { return run(QStringLiteral("confirm_pending_action")); }

    TempHome home;
    TestClock clock;
    std::shared_ptr<FakeFileOps> files = std::make_shared<FakeFileOps>();
    std::shared_ptr<FakeDesktopOpener> opener = std::make_shared<FakeDesktopOpener>();
    std::shared_ptr<FakeRecycleBin> trash = std::make_shared<FakeRecycleBin>();
    Platform platform;
    std::unique_ptr<AssistantActionExecutor> executor;
};

QVariantMap args(std::initializer_list<std::pair<const char *, QString>> pairs)
{
    QVariantMap map;
    for (const auto &[key, value] : pairs)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

// Every file below `root` with its bytes, for comparing a folder before and after.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator walk(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        files.insert(path, TempHome::read(path));
    }
    return files;
}

} // namespace

class TestAssistantFiles : public QObject {
    Q_OBJECT

private slots:
    // Changes that would reach outside the three folders are refused and change nothing.
    void refusals_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("expected");
        const QString rename = QStringLiteral("I can only rename files inside Desktop, Documents, or Downloads.");
        const QString move_out = QStringLiteral("I can only move files inside Desktop, Documents, or Downloads.");
        const QString move_into = QStringLiteral("I can only move files into Desktop, Documents, or Downloads.");
        const QString remove = QStringLiteral("I can only delete files inside Desktop, Documents, or Downloads.");
        QTest::newRow("sibling folder with a longer name")
            << "delete_path" << args({ { "path", "~/Documents-evil/x.txt" } }) << remove;
        QTest::newRow("lower-case dot-dot out of home")
            << "delete_path" << args({ { "path", "~/documents/../../.profile" } }) << remove;
        QTest::newRow("dot-dot to home") << "delete_path" << args({ { "path", "~/Documents/../.profile" } }) << remove;
        QTest::newRow("rename through a folder link")
            << "rename_path" << args({ { "source", "~/Desktop/escape/secret.txt" }, { "new_name", "s.txt" } })
            << rename;
        QTest::newRow("move through a folder link")
            << "move_path" << args({ { "source", "~/Desktop/escape/secret.txt" }, { "destination", "~/Documents" } })
            << move_out;
        QTest::newRow("delete through a folder link")
            << "delete_path" << args({ { "path", "~/Desktop/escape/secret.txt" } }) << remove;
        QTest::newRow("move into a folder link")
            << "move_path" << args({ { "source", "~/Documents/thesis.txt" }, { "destination", "~/Desktop/escape" } })
            << move_into;
        QTest::newRow("file link leading out") << "delete_path" << args({ { "path", "~/Desktop/out.txt" } }) << remove;
        QTest::newRow("lower-case twin folder is not Documents")
            << "delete_path" << args({ { "path", "~/documents/x.txt" } }) << remove;
        QTest::newRow("move to an absolute place outside")
            << "move_path" << args({ { "source", "~/Documents/thesis.txt" }, { "destination", "/tmp/thesis.txt" } })
            << move_into;
    }
    void refusals()
    {
        QFETCH(QString, action);
        QFETCH(QVariantMap, payload);
        QFETCH(QString, expected);
        FilesRig rig;
        TempHome::write(rig.home.at("Documents/thesis.txt"), "thesis");
        TempHome::write(rig.home.at("Documents-evil/x.txt"), "evil");
        TempHome::write(rig.home.at(".profile"), "profile");
        TempHome::write(rig.home.at("documents/x.txt"), "twin");
        TempHome::write(QFileInfo(rig.home.home()).path() + "/.profile", "above");
        QVERIFY(QFile::link(rig.home.outside(), rig.home.at("Desktop/escape")));
        QVERIFY(QFile::link(rig.home.outside() + "/secret.txt", rig.home.at("Desktop/out.txt")));
        const auto before = snapshot(QFileInfo(rig.home.home()).path());

        const ActionResult result = rig.run(action, payload);
        QCOMPARE(result.message, expected);
        QVERIFY(!result.success);
        QVERIFY(!rig.executor->pending_action);
        QCOMPARE(snapshot(QFileInfo(rig.home.home()).path()), before);
        QVERIFY(rig.trash->trashed.isEmpty());
    }

    // A Documents folder that is itself a link to a folder elsewhere is still Documents.
    void documents_as_a_link_is_allowed()
    {
        FilesRig rig;
        QVERIFY(QDir(rig.home.at("Documents")).removeRecursively());
        TempHome::write(rig.home.outside() + "/docs/plan.txt", "plan");
        QVERIFY(QFile::link(rig.home.outside() + "/docs", rig.home.at("Documents")));
        const ActionResult queued = rig.run("delete_path", args({ { "path", "~/Documents/plan.txt" } }));
        QVERIFY2(queued.success, qPrintable(queued.message));
        QCOMPARE(rig.yes().message, QStringLiteral("I moved plan.txt to the Recycle Bin."));
        QCOMPARE(rig.trash->trashed, QStringList { rig.home.at("Documents/plan.txt") });
    }

    // The folders are tested again at "yes": a folder swapped for a link that leads out in the
    // meantime stops the change.
    void second_test_at_confirmation_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("delete") << "delete_path"
                                << "I can only delete files inside Desktop, Documents, or Downloads.";
        QTest::newRow("move") << "move_path"
                              << "I can only move files into Desktop, Documents, or Downloads.";
    }
    void second_test_at_confirmation()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        FilesRig rig;
        TempHome::write(rig.home.at("Desktop/proj/a.txt"), "inside");
        TempHome::write(rig.home.at("Documents/b.txt"), "b");
        TempHome::write(rig.home.outside() + "/a.txt", "outside");
        const ActionResult queued = action == "delete_path"
            ? rig.run(action, args({ { "path", "~/Desktop/proj/a.txt" } }))
            : rig.run(action, args({ { "source", "~/Documents/b.txt" }, { "destination", "~/Desktop/proj" } }));
        QVERIFY2(queued.success, qPrintable(queued.message));

        QVERIFY(QDir(rig.home.at("Desktop/proj")).removeRecursively());
        QVERIFY(QFile::link(rig.home.outside(), rig.home.at("Desktop/proj")));
        const auto before = snapshot(rig.home.outside());
        QCOMPARE(rig.yes().message, expected);
        QCOMPARE(snapshot(rig.home.outside()), before);
        QCOMPARE(TempHome::read(rig.home.outside() + "/a.txt"), QByteArray("outside"));
        QVERIFY(rig.trash->trashed.isEmpty());
        QVERIFY(rig.files->calls.isEmpty());
        QVERIFY(!rig.executor->pending_action);
    }

    // Where a move goes; "home" marks the temporary home folder in the expected path.
    void destinations_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("current_is_home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("existing folder") << "~/Downloads/inbox" << false << "home/Downloads/inbox/plan.txt";
        QTest::newRow("absolute new name") << "~/Downloads/new name" << false << "home/Downloads/new name";
        QTest::newRow("folder inside an allowed folder") << "inbox" << false << "home/Downloads/inbox/plan.txt";
        QTest::newRow("two components from home") << "Desktop/renamed.md" << false << "home/Desktop/renamed.md";
        QTest::newRow("single new name") << "later" << false << "home/Documents/later/plan.txt";
        QTest::newRow("lower-case, current folder empty") << "desktop" << false << "home/Documents/desktop/plan.txt";
        QTest::newRow("lower-case, current folder home") << "desktop" << true << "home/Desktop/plan.txt";
        QTest::newRow("lower-case path") << "~/downloads/INBOX" << false << "home/Downloads/inbox/plan.txt";
        QTest::newRow("quoted, with a variable")
            << "'$HOME/Downloads/inbox'" << false << "home/Downloads/inbox/plan.txt";
    }
    void destinations()
    {
        QFETCH(QString, destination);
        QFETCH(bool, current_is_home);
        QFETCH(QString, expected);
        FilesRig rig;
        TempHome::write(rig.home.at("Documents/plan.txt"), "plan");
        QVERIFY(QDir().mkpath(rig.home.at("Downloads/inbox")));
        if (current_is_home)
            QDir::setCurrent(rig.home.home());
        const ActionResult queued
            = rig.run("move_path", args({ { "source", "~/Documents/plan.txt" }, { "destination", destination } }));
        QVERIFY2(queued.success, qPrintable(queued.message));
        const QString target = rig.home.home() + expected.mid(4);
        QCOMPARE(rig.executor->pending_action->data.value("destination").toString(), target);
        // Nothing is made before "yes".
        if (QFileInfo(target).path().startsWith(rig.home.at("Documents/")))
            QVERIFY(!QFileInfo::exists(QFileInfo(target).path()));
        QCOMPARE(rig.yes().success, true);
        QCOMPARE(TempHome::read(target), QByteArray("plan"));
    }

    // Nothing is ever overwritten, also when the item appears after queuing or is a dangling link.
    void never_overwrites()
    {
        FilesRig rig;
        TempHome::write(rig.home.at("Documents/plan.txt"), "plan");
        TempHome::write(rig.home.at("Documents/taken.txt"), "taken");
        QVERIFY(QFile::link(rig.home.at("Documents/nowhere"), rig.home.at("Documents/dangling.txt")));
        QCOMPARE(
            rig.run("rename_path", args({ { "source", "~/Documents/plan.txt" }, { "new_name", "taken.txt" } })).message,
            QStringLiteral("taken.txt already exists, so I won't overwrite it."));
        QCOMPARE(rig.run("rename_path", args({ { "source", "~/Documents/plan.txt" }, { "new_name", "dangling.txt" } }))
                     .message,
            QStringLiteral("dangling.txt already exists, so I won't overwrite it."));
        QCOMPARE(rig.run("move_path", args({ { "source", "~/Documents/plan.txt" }, { "destination", "~/Documents" } }))
                     .message,
            QStringLiteral("plan.txt already exists at the destination, so I won't overwrite it."));

        // Renaming Plan to plan is a different name on this system.
        QVERIFY(
            rig.run("rename_path", args({ { "source", "~/Documents/plan.txt" }, { "new_name", "late.txt" } })).success);
        TempHome::write(rig.home.at("Documents/late.txt"), "appeared");
        QVERIFY(rig.yes().message.startsWith(kGeneric));
        QCOMPARE(TempHome::read(rig.home.at("Documents/plan.txt")), QByteArray("plan"));
        QCOMPARE(TempHome::read(rig.home.at("Documents/late.txt")), QByteArray("appeared"));

        // A name with a separator fails through the generic reply.
        const ActionResult slash
            = rig.run("rename_path", args({ { "source", "~/Documents/plan.txt" }, { "new_name", "../x.txt" } }));
        QVERIFY(slash.message.startsWith(kGeneric));
        QVERIFY(!rig.executor->pending_action);
    }

    // Names typed in chat arrive lower-cased.
    void case_insensitive_names()
    {
        FilesRig rig;
        TempHome::write(rig.home.at("Documents/Plan.txt"), "plan");
        const ActionResult queued = rig.run("delete_path", args({ { "path", "~/documents/plan.txt" } }));
        QVERIFY2(queued.success, qPrintable(queued.message));
        QCOMPARE(rig.executor->pending_action->data.value("target").toString(), rig.home.at("Documents/Plan.txt"));

        TempHome::write(rig.home.at("Desktop/Notes.txt"), "1");
        TempHome::write(rig.home.at("Desktop/NOTES.txt"), "2");
        QCOMPARE(rig.run("read_text_file", args({ { "path", "~/desktop/notes.txt" } })).message,
            QStringLiteral("I couldn't find ~/desktop/notes.txt on this computer."));

        QCOMPARE(
            rig.run("rename_path", args({ { "source", "~/Documents/Plan.txt" }, { "new_name", "plan.txt" } })).success,
            true);
    }

    // The real trash takes a link as the link, into the home trash, and never into ./files.
    void real_trash_takes_the_link()
    {
        FilesRig rig(true);
        TempHome::write(rig.home.at("Documents/thesis.txt"), "thesis");
        QVERIFY(QFile::link(rig.home.at("Documents/thesis.txt"), rig.home.at("Desktop/shortcut.txt")));
        QVERIFY(rig.run("delete_path", args({ { "path", "~/Desktop/shortcut.txt" } })).success);
        const ActionResult done = rig.yes();
        QCOMPARE(done.message, QStringLiteral("I moved shortcut.txt to the Recycle Bin."));
        QCOMPARE(done.data->value("target").toString(), rig.home.at("Desktop/shortcut.txt"));
        QCOMPARE(TempHome::read(rig.home.at("Documents/thesis.txt")), QByteArray("thesis"));
        const QString trashed = rig.home.data_home() + "/Trash/files/shortcut.txt";
        QVERIFY(QFileInfo(trashed).isSymLink());
        const QByteArray info = TempHome::read(rig.home.data_home() + "/Trash/info/shortcut.txt.trashinfo");
        QVERIFY2(info.contains("Path="), info.constData());
        QVERIFY(!QFileInfo::exists(rig.home.current() + "/files"));

        // A target that vanished before "yes".
        TempHome::write(rig.home.at("Documents/gone.txt"), "x");
        QVERIFY(rig.run("delete_path", args({ { "path", "~/Documents/gone.txt" } })).success);
        QVERIFY(QFile::remove(rig.home.at("Documents/gone.txt")));
        QCOMPARE(rig.yes().message, kGeneric + rig.home.at("Documents/gone.txt"));
    }

    // Search ranking, and a best match that is a program opens its folder.
    void search_ranks_and_never_starts_a_program()
    {
        FilesRig rig;
        QVERIFY(QDir().mkpath(rig.home.at("Desktop/Budget")));
        TempHome::write(rig.home.at("Desktop/Budget/q1.txt"), "q1");
        TempHome::write(rig.home.at("Desktop/budget.txt"), "b");
        TempHome::write(rig.home.at("Desktop/budgets 2024.xlsx"), "x");
        QCOMPARE(rig.executor->_find_paths("budget", "name"),
            (QStringList { rig.home.at("Desktop/Budget"), rig.home.at("Desktop/budget.txt"),
                rig.home.at("Desktop/budgets 2024.xlsx"), rig.home.at("Desktop/Budget/q1.txt") }));
        const ActionResult found = rig.run("search_path", args({ { "query", " Budget " } }));
        QCOMPARE(found.message,
            QStringLiteral(
                "I opened the closest match for 'Budget'. I also found Budget, budget.txt, budgets 2024.xlsx."));
        QCOMPARE(rig.opener->opened_paths, QStringList { rig.home.at("Desktop/Budget") });

        TempHome::write(rig.home.at("Downloads/installer.sh"), "#!/bin/sh\n");
        rig.opener->opened_paths.clear();
        QCOMPARE(rig.run("search_path", args({ { "query", "installer.sh" } })).message,
            QStringLiteral("I found installer.sh and opened its folder for you."));
        QCOMPARE(rig.opener->opened_paths, QStringList { rig.home.at("Downloads") });

        // Content search leaves invalid bytes out.
        TempHome::write(rig.home.at("Documents/log.txt"), "quar\xFFterly numbers");
        QCOMPARE(rig.run("search_path",
                        args({ { "query", "QUARTERLY" }, { "search_mode", " CONTENT " }, { "open_first", "" } }))
                     .message,
            QStringLiteral("I found log.txt for you."));

        // Nothing inside a link to a folder elsewhere is found.
        QVERIFY(QFile::link(rig.home.outside(), rig.home.at("Desktop/escape")));
        QCOMPARE(rig.run("search_path", args({ { "query", "secret" } })).message,
            QStringLiteral("I couldn't find anything matching 'secret' in your common folders."));
    }

    // The start of a text file: line ends, byte order mark, invalid bytes and the cut.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QVariant>("truncated");
        QTest::newRow("letters and a line end") << QByteArray("abcdefghi\n") << "abcdefghi" << QVariant(true);
        QTest::newRow("line ends") << QByteArray("a\r\nb\rc") << "a\nb\nc" << QVariant(false);
        QTest::newRow("byte order mark kept")
            << QByteArray("\xEF\xBB\xBFhi") << QString(QChar(0xFEFF)) + "hi" << QVariant(false);
        QTest::newRow("invalid byte") << QByteArray("a\xFF"
                                                    "b")
                                      << QString("a") + QChar(0xFFFD) + "b" << QVariant(false);
        QTest::newRow("1600 letters") << QByteArray(1600, 'x') << QString(1600, 'x') << QVariant(false);
        QTest::newRow("1601 letters") << QByteArray(1601, 'x') << QString(1600, 'x') << QVariant(true);
        QTest::newRow("1600 emoji count as 1600")
            << QString(QStringLiteral("\U0001F600")).repeated(1600).toUtf8()
            << QString(QStringLiteral("\U0001F600")).repeated(1600) << QVariant(false);
        QTest::newRow("blank start") << QByteArray(1600, ' ') + "x"
                                     << "" << QVariant();
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, content);
        QFETCH(QVariant, truncated);
        FilesRig rig;
        TempHome::write(rig.home.at("Documents/note.txt"), bytes);
        const ActionResult result = rig.run("read_text_file", args({ { "path", "note.txt" } }));
        QVERIFY(result.success);
        QCOMPARE(result.data->value("content").toString(), content);
        QCOMPARE(result.data->value("truncated"), truncated);
        QCOMPARE(result.message,
            content.isEmpty() ? QStringLiteral("note.txt is empty.")
                              : QStringLiteral("Here's the start of note.txt: ") + content);
    }

    void listing()
    {
        FilesRig rig;
        TempHome::write(rig.home.at("Documents/b.txt"), "b");
        TempHome::write(rig.home.at("Documents/A.txt"), "a");
        QVERIFY(QDir().mkpath(rig.home.at("Documents/zeta")));
        const ActionResult result = rig.run("list_directory", args({ { "path", "~/documents" } }));
        QCOMPARE(result.message, QStringLiteral("In Documents I can see: zeta/, A.txt, b.txt."));
        QCOMPARE(result.data->value("entries").toStringList(), (QStringList { "zeta", "A.txt", "b.txt" }));
        QCOMPARE(rig.run("list_directory", args({ { "path", "~/Documents/b.txt" } })).message,
            QStringLiteral("b.txt is a file, not a folder."));
        QCOMPARE(rig.run("list_directory", args({ { "path", "~/Documents/zeta" } })).message,
            QStringLiteral("zeta is empty."));
    }
};

NORVELLIX_TEST_CLASS(TestAssistantFiles)
#include "test_assistant_files.moc"
