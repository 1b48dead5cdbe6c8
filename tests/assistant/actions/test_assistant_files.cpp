#include "assistant/actions/assistant_actions.h"
#include "platform/fake/fake_desktop_files.h"
#include "platform/fake/fake_file_ops.h"
#include "platform/linux/xdg_trash.h"
#include "support/temp_home.h"
#include "support/test_main.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <memory>

#include <sys/stat.h>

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

    // Rebuilds the executor around another opener (the real one, where it is the point).
    void use_opener(std::shared_ptr<DesktopOpener> other)
    {
        platform.opener = std::move(other);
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

// Paths below the temporary home as the tests write them: "Documents/a.txt".
QStringList under_home(const TempHome &home, const QStringList &relative)
{
    QStringList paths;
    for (const QString &path : relative)
        paths.append(home.at(path));
    return paths;
}

} // namespace

// Stands in for the desktop's handler of an address scheme: records what it is asked to open and
// on which thread, and starts nothing.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls() const
    {
        QMutexLocker lock(&mutex_);
        return urls_;
    }
    QList<QThread *> threads() const
    {
        QMutexLocker lock(&mutex_);
        return threads_;
    }

public slots:
    void open(const QUrl &url)
    {
        QMutexLocker lock(&mutex_);
        urls_.append(url);
        threads_.append(QThread::currentThread());
    }

    void clear()
    {
        QMutexLocker lock(&mutex_);
        urls_.clear();
        threads_.clear();
    }

private:
    mutable QMutex mutex_;
    QList<QUrl> urls_;
    QList<QThread *> threads_;
};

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
        // The three folders and the home folder are the boundary, never the target.
        const auto itself = [](const char *verb, const char *folder) {
            return QStringLiteral("I won't %1 %2 itself, only what's inside Desktop, Documents, or Downloads.")
                .arg(QLatin1String(verb), QLatin1String(folder));
        };
        QTest::newRow("delete ~/downloads")
            << "delete_path" << args({ { "path", "~/downloads" } }) << itself("delete", "the Downloads folder");
        QTest::newRow("delete documents by name, not a file inside")
            << "delete_path" << args({ { "path", "documents" } }) << itself("delete", "the Documents folder");
        QTest::newRow("delete downloads/") << "delete_path" << args({ { "path", "Downloads/" } })
                                           << itself("delete", "the Downloads folder");
        QTest::newRow("delete through dot-dot")
            << "delete_path" << args({ { "path", "~/Desktop/../Documents" } }) << itself("delete", "the Documents folder");
        QTest::newRow("delete home") << "delete_path" << args({ { "path", "~" } }) << itself("delete", "your home folder");
        QTest::newRow("move documents to desktop")
            << "move_path" << args({ { "source", "documents" }, { "destination", "desktop" } })
            << itself("move", "the Documents folder");
        QTest::newRow("move desktop to downloads")
            << "move_path" << args({ { "source", "desktop" }, { "destination", "downloads" } })
            << itself("move", "the Desktop folder");
        QTest::newRow("rename ~/downloads at once")
            << "rename_path" << args({ { "source", "~/downloads" }, { "new_name", "dl2" } })
            << itself("rename", "the Downloads folder");
        QTest::newRow("move into a file")
            << "move_path" << args({ { "source", "~/Documents/thesis.txt" }, { "destination", "~/Desktop/todo.txt/x" } })
            << "todo.txt is a file, not a folder, so I can't move anything into it.";
    }
    void refusals()
    {
        QFETCH(QString, action);
        QFETCH(QVariantMap, payload);
        QFETCH(QString, expected);
        FilesRig rig;
        TempHome::write(rig.home.at("Documents/thesis.txt"), "thesis");
        TempHome::write(rig.home.at("Desktop/todo.txt"), "todo");
        TempHome::write(rig.home.at("Downloads/recipe.txt"), "recipe");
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
        QCOMPARE(rig.yes().message, QStringLiteral("I moved plan.txt to the trash."));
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
        QTest::newRow("rename") << "rename_path"
                                << "I can only rename files inside Desktop, Documents, or Downloads.";
    }
    void second_test_at_confirmation()
    {
        QFETCH(QString, action);
        QFETCH(QString, expected);
        FilesRig rig;
        TempHome::write(rig.home.at("Desktop/proj/a.txt"), "inside");
        TempHome::write(rig.home.at("Documents/b.txt"), "b");
        TempHome::write(rig.home.outside() + "/a.txt", "outside");
        QVariantMap payload = args({ { "path", "~/Desktop/proj/a.txt" } });
        if (action == "move_path")
            payload = args({ { "source", "~/Documents/b.txt" }, { "destination", "~/Desktop/proj" } });
        else if (action == "rename_path")
            payload = args({ { "source", "~/Desktop/proj/a.txt" }, { "new_name", "c.txt" } });
        const ActionResult queued = rig.run(action, payload);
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

    // Where a move goes; "home" marks the temporary home folder in the expected path. The same
    // from an empty working folder and from the home folder: the working folder plays no part.
    void destinations_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("expected");
        QTest::newRow("existing folder") << "~/Downloads/inbox" << "home/Downloads/inbox/plan.txt";
        QTest::newRow("new folder") << "~/Downloads/new name" << "home/Downloads/new name/plan.txt";
        QTest::newRow("new name with a suffix") << "~/Downloads/renamed.md" << "home/Downloads/renamed.md";
        QTest::newRow("folder inside an allowed folder") << "inbox" << "home/Downloads/inbox/plan.txt";
        QTest::newRow("two components from home") << "Desktop/renamed.md" << "home/Desktop/renamed.md";
        QTest::newRow("missing folder below downloads") << "downloads/archive" << "home/Downloads/archive/plan.txt";
        QTest::newRow("single new name") << "later" << "home/Documents/later/plan.txt";
        QTest::newRow("desktop by name") << "desktop" << "home/Desktop/plan.txt";
        QTest::newRow("downloads in capitals") << "DOWNLOADS" << "home/Downloads/plan.txt";
        QTest::newRow("lower-case path") << "~/downloads/INBOX" << "home/Downloads/inbox/plan.txt";
        QTest::newRow("quoted, with a variable") << "'$HOME/Downloads/inbox'" << "home/Downloads/inbox/plan.txt";
    }
    void destinations()
    {
        QFETCH(QString, destination);
        QFETCH(QString, expected);
        for (const bool current_is_home : { false, true }) {
            FilesRig rig;
            TempHome::write(rig.home.at("Documents/plan.txt"), "plan");
            QVERIFY(QDir().mkpath(rig.home.at("Downloads/inbox")));
            // Folders of the same names in the home folder itself would catch a look there.
            QVERIFY(QDir().mkpath(rig.home.at("desktop")));
            QVERIFY(QDir().mkpath(rig.home.at("inbox")));
            if (current_is_home)
                QDir::setCurrent(rig.home.home());
            const ActionResult queued
                = rig.run("move_path", args({ { "source", "plan.txt" }, { "destination", destination } }));
            QVERIFY2(queued.success, qPrintable(queued.message));
            const QString target = rig.home.home() + expected.mid(4);
            QCOMPARE(rig.executor->pending_action->data.value("destination").toString(), target);
            const QString folder = QFileInfo(target).path();
            // Nothing is made before "yes", and the question says what will be.
            QCOMPARE(queued.message.contains(", making the new folder " + folder), !QFileInfo::exists(folder));
            const ActionResult done = rig.yes();
            QVERIFY2(done.success, qPrintable(done.message));
            QCOMPARE(TempHome::read(target), QByteArray("plan"));
            // The reply names the exact place.
            QCOMPARE(done.message,
                "I moved plan.txt to " + (QFileInfo(target).fileName() == "plan.txt" ? folder : target) + ".");
        }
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
        // So do the names of the folder itself and of its parent.
        for (const char *dots : { ".", ".." }) {
            const ActionResult refused
                = rig.run("rename_path", args({ { "source", "~/Documents/plan.txt" }, { "new_name", QString::fromLatin1(dots) } }));
            QVERIFY2(refused.message.startsWith(kGeneric), dots);
            QVERIFY(!rig.executor->pending_action);
        }
        QCOMPARE(TempHome::read(rig.home.at("Documents/plan.txt")), QByteArray("plan"));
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
        QCOMPARE(done.message, QStringLiteral("I moved shortcut.txt to the trash."));
        QCOMPARE(done.data->value("target").toString(), rig.home.at("Desktop/shortcut.txt"));
        QCOMPARE(TempHome::read(rig.home.at("Documents/thesis.txt")), QByteArray("thesis"));
        const QString trashed = rig.home.data_home() + "/Trash/files/shortcut.txt";
        QVERIFY(QFileInfo(trashed).isSymLink());
        const QByteArray info = TempHome::read(rig.home.data_home() + "/Trash/info/shortcut.txt.trashinfo");
        QVERIFY2(info.contains("Path="), info.constData());
        QVERIFY(!QFileInfo::exists(rig.home.current() + "/files"));
        // The data folder the trash lives in was made for this user alone.
        QCOMPARE(QFileInfo(rig.home.data_home()).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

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
                "I opened Budget, the closest match for 'Budget'. I also found budget.txt, budgets 2024.xlsx, q1.txt."));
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

    // An item named by part of its name: every word in its name or the folders it is in, and a
    // kind such as "spreadsheet" as its suffix.
    void items_found_by_part_of_their_name()
    {
        FilesRig rig;
        TempHome::write(rig.home.at("Downloads/boarding pass LIS.pdf"), "pdf");
        TempHome::write(rig.home.at("Documents/Recipes/banana bread.txt"), "flour");
        TempHome::write(rig.home.at("Documents/budget 2026.xlsx"), "x");
        TempHome::write(rig.home.at("Documents/budget notes.txt"), "n");
        QCOMPARE(rig.run("search_path", { { "query", "boarding pass" }, { "open_first", false } }).message,
            QStringLiteral("I found boarding pass LIS.pdf for you."));
        QCOMPARE(rig.run("search_path", { { "query", "banana bread recipe" }, { "open_first", false } }).message,
            QStringLiteral("I found banana bread.txt for you."));
        QCOMPARE(rig.run("open_path", { { "path", "budget spreadsheet" } }).message,
            QStringLiteral("I opened budget 2026.xlsx for you."));
        QCOMPARE(rig.opener->opened_paths, QStringList { rig.home.at("Documents/budget 2026.xlsx") });
        QVERIFY(rig.executor->can_find_item_by_part(QStringLiteral("banana bread recipe")));
        QVERIFY(rig.executor->can_find_item_by_part(QStringLiteral("Boarding Pass")));
        // Every word must be there, and the kind must fit.
        QVERIFY(!rig.executor->can_find_item_by_part(QStringLiteral("banana cake recipe")));
        QVERIFY(!rig.executor->can_find_item_by_part(QStringLiteral("boarding pass photo")));
        QVERIFY(!rig.executor->can_find_item_by_part(QStringLiteral("cheap flight to lisbon")));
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

    // The walk stops collecting at 20 matches: a query every entry's full path holds (the name
    // of the home folder) fills the list from Desktop, and the later folders are never looked at.
    void search_stops_collecting_at_twenty_data()
    {
        QTest::addColumn<int>("desktop_entries");
        QTest::addColumn<int>("documents_seen");
        QTest::addColumn<bool>("downloads_seen");
        QTest::newRow("17 leave room for all three") << 17 << 2 << true;
        QTest::newRow("18 leave room for Documents") << 18 << 2 << false;
        QTest::newRow("19 leave room for one") << 19 << 1 << false;
        QTest::newRow("20 fill the list") << 20 << 0 << false;
        QTest::newRow("25 fill the list") << 25 << 0 << false;
    }
    void search_stops_collecting_at_twenty()
    {
        QFETCH(int, desktop_entries);
        QFETCH(int, documents_seen);
        QFETCH(bool, downloads_seen);
        FilesRig rig;
        for (int i = 0; i < desktop_entries; ++i)
            TempHome::write(rig.home.at(QStringLiteral("Desktop/entry-%1.txt").arg(i, 2, 10, QLatin1Char('0'))), "x");
        // Shorter full paths than any Desktop entry: ranked first whenever they were collected.
        TempHome::write(rig.home.at("Documents/d1.txt"), "x");
        TempHome::write(rig.home.at("Documents/d2.txt"), "x");
        TempHome::write(rig.home.at("Downloads/e.txt"), "x");
        const QString query = QFileInfo(rig.home.home()).fileName();
        const ActionResult result = rig.run("search_path", { { "query", query }, { "open_first", false } });
        const QStringList matches = result.data->value("matches").toStringList();
        QCOMPARE(matches.size(), 5);
        QCOMPARE(matches.filter(rig.home.at("Documents/")).size(), documents_seen);
        QCOMPARE(matches.contains(rig.home.at("Downloads/e.txt")), downloads_seen);
    }

    // Matches equal in score and length rank by name in character order, counted by code point.
    void search_ties_rank_by_code_point()
    {
        FilesRig rig;
        const QString wide = rig.home.at(QString::fromUtf8("Desktop/\uFF5A.txt"));
        const QString emoji = rig.home.at(QString::fromUtf8("Desktop/\U0001F600.txt"));
        TempHome::write(emoji, "");
        TempHome::write(wide, "");
        QCOMPARE(rig.executor->_find_paths(".txt", "name"), (QStringList { wide, emoji }));
    }

    // A file that cannot be read is passed over: the content search goes on through the rest of
    // its folder and the other folders. The unreadable file is made the first one its folder lists
    // (the order the walk meets them), so a search that stopped there would find nothing beside it.
    void an_unreadable_file_is_passed_over()
    {
        FilesRig rig;
        QStringList expected;
        for (int i = 1; i <= 4; ++i) {
            expected << rig.home.at(QStringLiteral("Desktop/match-%1.txt").arg(i));
            TempHome::write(expected.last(), "a needlexyz here");
        }
        expected << rig.home.at("Documents/notes.txt");
        TempHome::write(expected.last(), "the Needlexyz is here");

        // A file without permissions; where that does not stop this user (root), a link to this
        // process's memory, which fails to read from address 0. Named until the folder lists it first.
        const auto make_unreadable = [](const QString &path) {
            TempHome::write(path, "needlexyz");
            QVERIFY(QFile::setPermissions(path, {}));
            QFile probe(path);
            if (probe.open(QIODevice::ReadOnly)) {
                probe.close();
                QVERIFY(QFile::remove(path));
                QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
            }
        };
        const auto first_listed = [&rig] {
            QDirIterator listing(rig.home.at("Desktop"), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            return listing.hasNext() ? listing.next() : QString();
        };
        QString locked;
        for (int attempt = 0; attempt < 200 && (locked.isEmpty() || first_listed() != locked); ++attempt) {
            if (!locked.isEmpty()) {
                QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                QVERIFY(QFile::remove(locked));
            }
            locked = rig.home.at(QStringLiteral("Desktop/locked-%1.txt").arg(attempt));
            make_unreadable(locked);
        }
        QCOMPARE(first_listed(), locked);
        QFile probe(locked);
        if (probe.open(QIODevice::ReadOnly)) {
            probe.readAll();
            if (probe.error() == QFileDevice::NoError)
                QSKIP("no file here is unreadable for this user");
        }

        const ActionResult result = rig.run(
            "search_path", QVariantMap { { "query", "needlexyz" }, { "search_mode", "content" }, { "open_first", false } });
        QVERIFY2(result.success, qPrintable(result.message));
        QStringList matches = result.data->value("matches").toStringList();
        matches.sort();
        expected.sort();
        QCOMPARE(matches, expected);
    }

    // The best match of a search is opened only when it starts no program; otherwise its folder is.
    void search_opens_the_folder_of_a_program_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("opens_folder");
        QTest::newRow("execute bit") << "tool"
                                     << "exec" << true;
        QTest::newRow("launcher without execute bit") << "setup.desktop"
                                                      << "plain" << true;
        QTest::newRow("suffix in capitals") << "Setup.AppImage"
                                            << "plain" << true;
        QTest::newRow("script without execute bit") << "install.sh"
                                                    << "plain" << true;
        QTest::newRow("link to a program elsewhere") << "run-me"
                                                     << "link" << true;
        QTest::newRow("document") << "notes.txt"
                                  << "plain" << false;
        QTest::newRow("folder, whose bits allow entry") << "bin"
                                                        << "folder" << false;
    }
    void search_opens_the_folder_of_a_program()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, opens_folder);
        FilesRig rig;
        const QString path = rig.home.at("Downloads/stuff/" + name);
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == "link") {
            TempHome::write(rig.home.outside() + "/program",
                "\x7F"
                "ELF");
            QVERIFY(QFile::setPermissions(rig.home.outside() + "/program", QFile::ReadOwner | QFile::ExeOwner));
            QDir().mkpath(QFileInfo(path).path());
            QVERIFY(QFile::link(rig.home.outside() + "/program", path));
        } else {
            TempHome::write(path, "content");
            const QFile::Permissions read_write = QFile::ReadOwner | QFile::WriteOwner;
            QVERIFY(QFile::setPermissions(path, kind == "exec" ? read_write | QFile::ExeOwner : read_write));
        }
        const ActionResult result = rig.run("search_path", args({ { "query", name } }));
        QCOMPARE(result.message,
            opens_folder ? QStringLiteral("I found %1 and opened its folder for you.").arg(name)
                         : QStringLiteral("I found and opened %1 for you.").arg(name));
        QCOMPARE(rig.opener->opened_paths, QStringList { opens_folder ? rig.home.at("Downloads/stuff") : path });
        QCOMPARE(result.data->value("matches").toStringList(), QStringList { path });
    }

    // The replies of a search: nothing found, one match, several, by name or content, opened or not.
    void search_replies_data()
    {
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("matches");
        QTest::addColumn<QVariant>("mode");
        QTest::addColumn<QStringList>("opened");
        const QVariant none;
        QTest::newRow("blank query") << QVariantMap { { "query", "  " } } << false
                                     << "I need a file or folder name to search for." << QStringList() << none
                                     << QStringList();
        QTest::newRow("no name matches") << QVariantMap { { "query", " Zebra " } } << false
                                         << "I couldn't find anything matching 'Zebra' in your common folders."
                                         << QStringList() << none << QStringList();
        QTest::newRow("no text matches") << QVariantMap { { "query", " Zebra " }, { "search_mode", "content" } }
                                         << false
                                         << "I couldn't find any text files mentioning 'Zebra' in your common folders."
                                         << QStringList() << none << QStringList();
        QTest::newRow("content mode ignores names and documents that are no text")
            << QVariantMap { { "query", "lonely" }, { "search_mode", "content" } } << false
            << "I couldn't find any text files mentioning 'lonely' in your common folders." << QStringList() << none
            << QStringList();
        QTest::newRow("one name match") << QVariantMap { { "query", "Lonely" } } << true
                                        << "I found and opened lonely.pdf for you."
                                        << QStringList { "Downloads/lonely.pdf" } << none
                                        << QStringList { "Downloads/lonely.pdf" };
        QTest::newRow("one name match, not opened")
            << QVariantMap { { "query", "lonely" }, { "open_first", false } } << true << "I found lonely.pdf for you."
            << QStringList { "Downloads/lonely.pdf" } << none << QStringList();
        QTest::newRow("several name matches")
            << QVariantMap { { "query", "budget" } } << true
            << "I opened Budget, the closest match for 'budget'. I also found budget.txt."
            << QStringList { "Desktop/Budget", "Desktop/budget.txt" } << QVariant("name")
            << QStringList { "Desktop/Budget" };
        QTest::newRow("several, not opened")
            << QVariantMap { { "query", "budget" }, { "open_first", "" } } << true
            << "I found these for 'budget': Budget, budget.txt."
            << QStringList { "Desktop/Budget", "Desktop/budget.txt" } << QVariant("name") << QStringList();
        QTest::newRow("an unknown mode searches names")
            << QVariantMap { { "query", "budget" }, { "search_mode", "fuzzy" } } << true
            << "I opened Budget, the closest match for 'budget'. I also found budget.txt."
            << QStringList { "Desktop/Budget", "Desktop/budget.txt" } << QVariant("fuzzy")
            << QStringList { "Desktop/Budget" };
        QTest::newRow("one text match") << QVariantMap { { "query", "REVIEW" }, { "search_mode", " Content " } } << true
                                        << "I found one text match for 'REVIEW' and opened minutes.md."
                                        << QStringList { "Documents/minutes.md" } << none
                                        << QStringList { "Documents/minutes.md" };
        QTest::newRow("several text matches")
            << QVariantMap { { "query", "quarter" }, { "search_mode", "content" } } << true
            << "I opened budget.txt, the closest match for 'quarter'. I also found install.sh, minutes.md."
            << QStringList { "Desktop/budget.txt", "Downloads/install.sh", "Documents/minutes.md" }
            << QVariant("content") << QStringList { "Desktop/budget.txt" };
        QTest::newRow("one text match that is a script")
            << QVariantMap { { "query", "echo" }, { "search_mode", "content" } } << true
            << "I found one text match for 'echo' and opened the folder of install.sh."
            << QStringList { "Downloads/install.sh" } << none << QStringList { "Downloads" };
        QTest::newRow("several, the closest a script")
            << QVariantMap { { "query", "install" } } << true
            << "I opened the folder of install.sh, the closest match for 'install'. I also found install-notes.txt."
            << QStringList { "Downloads/install.sh", "Downloads/install-notes.txt" } << QVariant("name")
            << QStringList { "Downloads" };
        QTest::newRow("more than five, three named")
            << QVariantMap { { "query", "part" } } << true
            << "I opened part1.txt, the closest match for 'part'. I also found part2.txt, part3.txt, part4.txt."
            << QStringList { "Documents/part1.txt", "Documents/part2.txt", "Documents/part3.txt", "Documents/part4.txt",
                   "Documents/part5.txt" }
            << QVariant("name") << QStringList { "Documents/part1.txt" };
    }
    void search_replies()
    {
        QFETCH(QVariantMap, payload);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(QStringList, matches);
        QFETCH(QVariant, mode);
        QFETCH(QStringList, opened);
        FilesRig rig;
        QVERIFY(QDir().mkpath(rig.home.at("Desktop/Budget")));
        TempHome::write(rig.home.at("Desktop/budget.txt"), "A plan for the Quarter");
        TempHome::write(rig.home.at("Documents/minutes.md"), "quarter review");
        TempHome::write(rig.home.at("Downloads/install.sh"), "echo quarter");
        TempHome::write(rig.home.at("Downloads/install-notes.txt"), "");
        TempHome::write(rig.home.at("Downloads/lonely.pdf"), "lonely");
        for (int i = 1; i <= 6; ++i)
            TempHome::write(rig.home.at(QStringLiteral("Documents/part%1.txt").arg(i)), "");

        const ActionResult result = rig.run("search_path", payload);
        QCOMPARE(result.message, message);
        QCOMPARE(result.success, success);
        QCOMPARE(result.data.has_value(), success);
        if (success) {
            QCOMPARE(result.data->value("matches").toStringList(), under_home(rig.home, matches));
            QCOMPARE(result.data->value("search_mode"), mode);
        }
        QCOMPARE(rig.opener->opened_paths, under_home(rig.home, opened));
    }

    // open_path: what the user named opens as asked; a name only the search found never starts a
    // program.
    void open_path_replies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("opened");
        QTest::newRow("empty") << "" << false << "I need a file or folder path to open."
                               << "";
        QTest::newRow("blank") << "   " << false << "I need a file or folder path to open."
                               << "";
        // The name search would find Documents/plan.txt by its full path.
        QTest::newRow("absolute path that is missing is not searched")
            << "/Documents/plan" << false << "I couldn't find /Documents/plan on this computer."
            << "";
        QTest::newRow("name found nowhere, shown trimmed")
            << " nowhere at all " << false << "I couldn't find nowhere at all on this computer."
            << "";
        QTest::newRow("name in an allowed folder") << "plan.txt" << false << "I opened plan.txt for you."
                                                   << "Documents/plan.txt";
        QTest::newRow("quoted path from home") << "'~/Documents/plan.txt'" << false << "I opened plan.txt for you."
                                               << "Documents/plan.txt";
        QTest::newRow("folder in other letter case") << "projects" << false << "I opened Projects for you."
                                                     << "Desktop/Projects";
        QTest::newRow("script named exactly") << "~/downloads/tools/deploy.sh" << false << "I opened deploy.sh for you."
                                              << "Downloads/tools/deploy.sh";
        QTest::newRow("script found by the search") << "deploy" << false << "I opened the folder of deploy.sh for you."
                                                    << "Downloads/tools";
        QTest::newRow("the desktop refuses") << "plan.txt" << true << ""
                                             << "";
    }
    void open_path_replies()
    {
        QFETCH(QString, path);
        QFETCH(bool, refuse);
        QFETCH(QString, message);
        QFETCH(QString, opened);
        FilesRig rig;
        TempHome::write(rig.home.at("Documents/plan.txt"), "plan");
        TempHome::write(rig.home.at("Downloads/tools/deploy.sh"), "#!/bin/sh\n");
        QVERIFY(QDir().mkpath(rig.home.at("Desktop/Projects")));
        rig.opener->refuse = refuse;
        const ActionResult result = rig.run("open_path", { { "path", path } });
        QCOMPARE(result.message,
            refuse ? QStringLiteral("I couldn't open plan.txt: no program on this desktop is set up to open it.")
                   : message);
        QCOMPARE(result.success, !opened.isEmpty());
        QVERIFY(!result.data);
        QCOMPARE(rig.opener->opened_paths, opened.isEmpty() ? QStringList() : QStringList { rig.home.at(opened) });
    }

    // The common opener checks that the path is still there and names it in full when it is not.
    void open_checks_the_path_is_there()
    {
        FilesRig rig;
        const QString gone = rig.home.at("Documents/gone.txt");
        const ActionResult result = rig.executor->_open_path(gone, QStringLiteral("unused"));
        QCOMPARE(result.message, QStringLiteral("I couldn't find ") + gone + QStringLiteral(" on this computer."));
        QVERIFY(!result.success);
        QVERIFY(rig.opener->opened_paths.isEmpty());
    }

    // The replies of the three changes before "yes"; "{home}" marks the temporary home folder.
    // A refusal leaves the change already waiting in place.
    void change_replies_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("message");
        const QString rename_needs = "I need the current file name and the new name to rename something.";
        const QString move_needs = "I need both the item to move and where it should go.";
        const QString confirm = "I can do that. Say yes to confirm: ";
        QTest::newRow("rename, no source") << "rename_path" << args({ { "new_name", "x.txt" } }) << rename_needs;
        QTest::newRow("rename, blank new name")
            << "rename_path" << args({ { "source", "plan.txt" }, { "new_name", "  " } }) << rename_needs;
        QTest::newRow("rename, not found, named as typed")
            << "rename_path" << args({ { "source", " nope.txt " }, { "new_name", "x.txt" } })
            << "I couldn't find nope.txt on this computer.";
        QTest::newRow("rename, no extension added")
            << "rename_path" << args({ { "source", "plan.txt" }, { "new_name", "Plan v2" } })
            << confirm + "Rename {home}/Documents/plan.txt to {home}/Documents/Plan v2.";
        QTest::newRow("rename to its own name")
            << "rename_path" << args({ { "source", "plan.txt" }, { "new_name", "plan.txt" } })
            << "plan.txt already exists, so I won't overwrite it.";
        QTest::newRow("rename to a single dot")
            << "rename_path" << args({ { "source", "plan.txt" }, { "new_name", "." } })
            << kGeneric + "\".\" is not a valid name";
        QTest::newRow("rename with a backslash")
            << "rename_path" << args({ { "source", "plan.txt" }, { "new_name", "a\\b" } })
            << kGeneric + "\"a\\b\" is not a valid name";
        QTest::newRow("move, no destination")
            << "move_path" << args({ { "source", "plan.txt" }, { "destination", " " } }) << move_needs;
        QTest::newRow("move, not found") << "move_path"
                                         << args({ { "source", "nope.txt" }, { "destination", "~/Desktop" } })
                                         << "I couldn't find nope.txt on this computer.";
        QTest::newRow("move from beside home")
            << "move_path" << args({ { "source", "~outside/secret.txt" }, { "destination", "~/Desktop" } })
            << "I can only move files inside Desktop, Documents, or Downloads.";
        QTest::newRow("move into an allowed folder itself")
            << "move_path" << args({ { "source", "plan.txt" }, { "destination", "~/Desktop" } })
            << confirm + "Move {home}/Documents/plan.txt to {home}/Desktop/plan.txt.";
        QTest::newRow("move into folders made at yes")
            << "move_path" << args({ { "source", "plan.txt" }, { "destination", "~/Downloads/new/deeper/plan.md" } })
            << confirm
                + "Move {home}/Documents/plan.txt to {home}/Downloads/new/deeper/plan.md, making the new folder "
                  "{home}/Downloads/new/deeper.";
        QTest::newRow("move to a folder of home that is not allowed")
            << "move_path" << args({ { "source", "plan.txt" }, { "destination", "Music/plan.txt" } })
            << "I can only move files into Desktop, Documents, or Downloads.";
        QTest::newRow("move to where it is")
            << "move_path" << args({ { "source", "plan.txt" }, { "destination", "~/Documents" } })
            << "plan.txt already exists at the destination, so I won't overwrite it.";
        QTest::newRow("delete, blank") << "delete_path" << args({ { "path", " \t " } })
                                       << "I need the file or folder name you want deleted.";
        QTest::newRow("delete, not found")
            << "delete_path" << args({ { "path", "nope.txt" } }) << "I couldn't find nope.txt on this computer.";
        QTest::newRow("delete an allowed folder itself")
            << "delete_path" << args({ { "path", "~/Downloads" } })
            << "I won't delete the Downloads folder itself, only what's inside Desktop, Documents, or Downloads.";
        QTest::newRow("delete a name found in a folder")
            << "delete_path" << args({ { "path", "plan.txt" } })
            << confirm + "Move {home}/Documents/plan.txt to the trash.";
    }
    void change_replies()
    {
        QFETCH(QString, action);
        QFETCH(QVariantMap, payload);
        QFETCH(QString, message);
        FilesRig rig;
        TempHome::write(rig.home.at("Documents/plan.txt"), "plan");
        TempHome::write(rig.home.at("Desktop/keep.txt"), "keep");
        QVERIFY(rig.run("delete_path", args({ { "path", "keep.txt" } })).success);
        const auto before = snapshot(QFileInfo(rig.home.home()).path());

        const ActionResult result = rig.run(action, payload);
        QCOMPARE(result.message, QString(message).replace("{home}", rig.home.home()));
        const bool queued = message.startsWith("I can do that.");
        QCOMPARE(result.success, queued);
        QVERIFY(rig.executor->pending_action);
        QCOMPARE(rig.executor->pending_action->name, queued ? action : QStringLiteral("delete_path"));
        if (!queued)
            QCOMPARE(rig.executor->pending_action->data.value("target").toString(), rig.home.at("Desktop/keep.txt"));
        QCOMPARE(snapshot(QFileInfo(rig.home.home()).path()), before);
    }

    // Listing: hidden entries, the eight names of the reply and the fifty of the data, the home
    // folder by default.
    void listing_replies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("home_missing");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("entries");
        QTest::newRow("home by default") << "" << false
                                         << "In home I can see: .config/, .local/, Desktop/, Documents/, Downloads/."
                                         << 5;
        QTest::newRow("twelve entries, eight named")
            << "~/Documents/twelve" << false
            << "In twelve I can see: f01.txt, f02.txt, f03.txt, f04.txt, f05.txt, f06.txt, f07.txt, f08.txt." << 12;
        QTest::newRow("sixty entries, fifty returned")
            << "sixty" << false
            << "In sixty I can see: f01.txt, f02.txt, f03.txt, f04.txt, f05.txt, f06.txt, f07.txt, f08.txt." << 50;
        QTest::newRow("hidden entries") << "~/Documents/hid" << false << "In hid I can see: shown/, .hidden." << 2;
        QTest::newRow("names in code point order")
            << "~/Documents/wide" << false << QString::fromUtf8("In wide I can see: \uFF5A.txt, \U0001F600.txt.") << 2;
        QTest::newRow("missing folder") << "~/Documents/none" << false
                                        << "I couldn't find ~/Documents/none on this computer." << -1;
        QTest::newRow("no home folder") << "" << true << "I couldn't find that folder on this computer." << -1;
    }
    void listing_replies()
    {
        QFETCH(QString, path);
        QFETCH(bool, home_missing);
        QFETCH(QString, message);
        QFETCH(int, entries);
        FilesRig rig;
        for (int i = 1; i <= 60; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            if (i <= 12)
                TempHome::write(rig.home.at("Documents/twelve/" + name), "");
            TempHome::write(rig.home.at("Downloads/sixty/" + name), "");
        }
        TempHome::write(rig.home.at("Documents/hid/.hidden"), "");
        QVERIFY(QDir().mkpath(rig.home.at("Documents/hid/shown")));
        TempHome::write(rig.home.at(QString::fromUtf8("Documents/wide/\U0001F600.txt")), "");
        TempHome::write(rig.home.at(QString::fromUtf8("Documents/wide/\uFF5A.txt")), "");
        std::optional<ScopedEnv> home;
        if (home_missing)
            home.emplace("HOME", rig.home.at("gone"));
        const ActionResult result = rig.run("list_directory", args({ { "path", path } }));
        QCOMPARE(result.message, message);
        QCOMPARE(result.success, entries >= 0);
        if (entries >= 0)
            QCOMPARE(result.data->value("entries").toStringList().size(), entries);
    }

    // A FIFO (or a device) with a text name is never opened in a way that waits for a writer:
    // reading refuses it, a content search passes over it, and the answers come at once.
    void special_files_are_never_waited_on()
    {
        FilesRig rig;
        QVERIFY(::mkfifo(QFile::encodeName(rig.home.at("Documents/pipe.txt")).constData(), 0600) == 0);
        TempHome::write(rig.home.at("Documents/later.txt"), "the pipe word");
        const ActionResult read = rig.run("read_text_file", args({ { "path", "pipe.txt" } }));
        QCOMPARE(read.message, QStringLiteral("pipe.txt isn't a regular file, so I won't read it."));
        QVERIFY(!read.success);
        const ActionResult found = rig.run("search_path",
            QVariantMap { { "query", "pipe word" }, { "search_mode", "content" }, { "open_first", false } });
        QCOMPARE(found.data->value("matches").toStringList(), QStringList { rig.home.at("Documents/later.txt") });
        // A device is no text file to read either, whatever its name.
        QVERIFY(QFile::link("/dev/zero", rig.home.at("Desktop/zero.txt")));
        QCOMPARE(rig.run("read_text_file", args({ { "path", "~/Desktop/zero.txt" } })).message,
            QStringLiteral("zero.txt isn't a regular file, so I won't read it."));
    }

    // Reading refuses folders and what is no text, and finds a bare name below the folders.
    void reading_refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << " " << false << "I need a file path to read.";
        QTest::newRow("absolute and missing")
            << "~/Documents/deep.md" << false << "I couldn't find ~/Documents/deep.md on this computer.";
        QTest::newRow("folder") << "~/Documents" << false << "Documents is a folder. Ask me to list it instead.";
        QTest::newRow("best match a folder")
            << "projects" << false << "Projects is a folder. Ask me to list it instead.";
        QTest::newRow("no text suffix") << "report.pdf" << false
                                        << "report.pdf doesn't look like a text file I can read safely yet.";
        QTest::newRow("name that only starts with a dot")
            << "~/.bashrc" << false << ".bashrc doesn't look like a text file I can read safely yet.";
        QTest::newRow("bare name in a subfolder") << "deep.md" << true << "Here's the start of deep.md: deep";
        QTest::newRow("suffix in capitals, name in other case")
            << "NOTES.TXT" << true << "Here's the start of Notes.TXT: notes";
    }
    void reading_refusals()
    {
        QFETCH(QString, path);
        QFETCH(bool, success);
        QFETCH(QString, message);
        FilesRig rig;
        TempHome::write(rig.home.at("Documents/sub/deep.md"), "deep");
        TempHome::write(rig.home.at("Documents/Notes.TXT"), "notes");
        TempHome::write(rig.home.at("Downloads/report.pdf"), "%PDF");
        TempHome::write(rig.home.at(".bashrc"), "alias");
        QVERIFY(QDir().mkpath(rig.home.at("Desktop/Projects")));
        const ActionResult result = rig.run("read_text_file", args({ { "path", path } }));
        QCOMPARE(result.message, message);
        QCOMPARE(result.success, success);
    }

    // What the user typed: quotes, variables in three spellings, a tilde.
    void path_expansion_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("content");
        QTest::newRow("$NAME") << "$HOME/Documents/note.txt"
                               << "documents";
        QTest::newRow("${name} in lower case") << "${home}/Documents/note.txt"
                                               << "documents";
        QTest::newRow("%NAME%") << "%HOME%/Documents/note.txt"
                                << "documents";
        QTest::newRow("variable in the middle") << "~/$NORVELLIX_TEST_FOLDER/note.txt"
                                                << "documents";
        QTest::newRow("unset variable stays as written") << "$NORVELLIX_TEST_UNSET/note.txt"
                                                         << "unset";
        QTest::newRow("longer name than a set one stays") << "$HOMEDOCS/note.txt"
                                                          << "homedocs";
        QTest::newRow("unclosed percent stays") << "%HOME/note.txt"
                                                << "percent";
        QTest::newRow("tilde") << "~/Documents/note.txt"
                               << "documents";
        QTest::newRow("tilde with a name is a folder beside home") << "~outside/secret.txt"
                                                                   << "secret";
        QTest::newRow("quotes around") << "\"'~/Documents/note.txt'\""
                                       << "documents";
    }
    void path_expansion()
    {
        QFETCH(QString, path);
        QFETCH(QString, content);
        FilesRig rig;
        ScopedEnv unset("NORVELLIX_TEST_UNSET", std::nullopt);
        ScopedEnv folder("NORVELLIX_TEST_FOLDER", QStringLiteral("Documents"));
        TempHome::write(rig.home.at("Documents/note.txt"), "documents");
        TempHome::write(rig.home.at("Documents/$NORVELLIX_TEST_UNSET/note.txt"), "unset");
        TempHome::write(rig.home.at("Documents/$HOMEDOCS/note.txt"), "homedocs");
        TempHome::write(rig.home.at("Documents/%HOME/note.txt"), "percent");
        const ActionResult result = rig.run("read_text_file", { { "path", path } });
        QVERIFY2(result.success, qPrintable(result.message));
        QCOMPARE(result.data->value("content").toString(), content);
    }
};

// The real opener from the assistant's worker thread: the call is carried out on the
// user-interface thread, and a user-interface thread that is busy waiting for the worker makes
// the call give up instead of hanging both.
class TestQtDesktopOpener : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder_, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder_, "open");
    }
    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        recorder_.clear();
    }

    void worker_calls_run_on_the_ui_thread()
    {
        FilesRig rig;
        rig.use_opener(std::make_shared<QtDesktopOpener>());
        TempHome::write(rig.home.at("Documents/plan.txt"), "plan");
        ActionResult opened;
        bool url_answer = false;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            opened = rig.run("open_path", args({ { "path", "plan.txt" } }));
            url_answer = rig.platform.opener->open_url(QUrl(QStringLiteral("https://example.org/a b")));
        }));
        QSignalSpy finished(worker.get(), &QThread::finished);
        worker->start();
        QVERIFY(finished.wait(30000));

        QCOMPARE(opened.message, QStringLiteral("I opened plan.txt for you."));
        QVERIFY(url_answer);
        QCOMPARE(recorder_.urls(),
            (QList<QUrl> { QUrl::fromLocalFile(rig.home.at("Documents/plan.txt")),
                QUrl(QStringLiteral("https://example.org/a b")) }));
        QCOMPARE(recorder_.threads(), (QList<QThread *> { QThread::currentThread(), QThread::currentThread() }));
    }

    // The user-interface thread waits for the worker without handling events (as when it stops
    // the assistant): the worker's call gives up after its wait, and the abandoned call is not
    // carried out later.
    void busy_ui_thread_makes_the_call_give_up()
    {
        FilesRig rig;
        rig.use_opener(std::make_shared<QtDesktopOpener>(200));
        TempHome::write(rig.home.at("Documents/plan.txt"), "plan");
        ActionResult opened;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            opened = rig.run("open_path", args({ { "path", "plan.txt" } }));
        }));
        worker->start();
        QVERIFY(worker->wait(QDeadlineTimer(30000)));
        QCOMPARE(opened.message, QStringLiteral("I couldn't open plan.txt: the desktop did not answer."));
        QVERIFY(!opened.success);

        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(recorder_.urls().isEmpty());
    }

private:
    UrlRecorder recorder_;
};

NORVELLIX_TEST_CLASS(TestAssistantFiles)
NORVELLIX_TEST_CLASS(TestQtDesktopOpener)
#include "test_assistant_files.moc"
