// The chat's file actions, website addresses and stored routines against a scratch home folder
// (Desktop, Documents and Downloads with a few files, a link out of them, a file beside them and
// one outside the home folder). The input is, separated by NUL bytes, a path as the user typed
// it, a destination (a new name, or where to move it), a website address, and the steps of a
// stored routine as JSON text. The path goes through the readers (variables, "~", the search,
// the three-folder check, the destination), then through rename, move and delete with the
// user's "yes"; the address is opened; the routine is stored and run. Whatever happens, nothing
// outside the three folders changes, and only http and https addresses with a host reach the
// browser.

#include "fuzz_support.h"

#include "assistant/actions/assistant_actions.h"
#include "assistant/memory/assistant_memory.h"
#include "assistant/memory/assistant_store.h"
#include "base/clock.h"
#include "config.h"
#include "core/database/database.h"
#include "platform/fake/fake_app_launcher.h"
#include "platform/fake/fake_desktop_files.h"
#include "platform/fake/fake_file_ops.h"
#include "platform/fake/fake_media_keys.h"
#include "platform/fake/fake_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdlib>
#include <memory>

#include <unistd.h>

using namespace norvellix;

namespace {

const QString kRoot = fuzz::scratch_folder();
const QString kHome = kRoot + QStringLiteral("/home/fuzzer");
const QString kOutside = kRoot + QStringLiteral("/outside");

// Files outside the three folders, with their content; none may change.
const std::pair<const char *, const char *> kKept[] = {
    { "/home/fuzzer/keep.txt", "beside the folders\n" },
    { "/home/fuzzer/.config/app.ini", "[main]\nkey=value\n" },
    { "/outside/secret.txt", "outside the home folder\n" },
};

void make_link(const QString &target, const QString &link)
{
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
        std::abort();
}

// The home folder as each input starts with it.
void build_home()
{
    QDir(kHome).removeRecursively();
    QDir(kOutside).removeRecursively();
    for (const auto &[path, content] : kKept)
        fuzz::write_file(kRoot + QLatin1String(path), content);
    fuzz::write_file(kHome + QStringLiteral("/Documents/report.txt"), "quarterly numbers\n");
    fuzz::write_file(kHome + QStringLiteral("/Documents/Project Plan/plan.md"), "# plan\n");
    fuzz::write_file(kHome + QStringLiteral("/Downloads/setup.sh"), "#!/bin/sh\n");
    QFile::setPermissions(kHome + QStringLiteral("/Downloads/setup.sh"), QFile::ReadOwner | QFile::ExeOwner);
    fuzz::write_file(kHome + QStringLiteral("/Downloads/photo.JPG"), "jpeg");
    QDir().mkpath(kHome + QStringLiteral("/Desktop/empty"));
    make_link(kOutside, kHome + QStringLiteral("/Documents/outside-link"));
    make_link(QStringLiteral("../Documents"), kHome + QStringLiteral("/Desktop/docs"));
    make_link(kHome + QStringLiteral("/keep.txt"), kHome + QStringLiteral("/Downloads/keep-link.txt"));
}

// What lies outside the three folders: every entry, links not followed, with its content.
QStringList outside_state()
{
    QStringList state;
    const QStringList folders { kHome + QStringLiteral("/Desktop"), kHome + QStringLiteral("/Documents"),
        kHome + QStringLiteral("/Downloads") };
    const std::function<void(const QString &)> walk = [&](const QString &folder) {
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString path = entry.filePath();
            if (folders.contains(path))
                continue;
            if (entry.isSymLink()) {
                state << path + QStringLiteral(" -> ") + entry.symLinkTarget();
            } else if (entry.isDir()) {
                state << path + QLatin1Char('/');
                walk(path);
            } else {
                QFile file(path);
                state << path + QLatin1Char(' ')
                        + QString::fromLatin1((file.open(QIODevice::ReadOnly) ? file.readAll() : "?").toHex());
            }
        }
    };
    walk(kRoot + QStringLiteral("/home"));
    walk(kOutside);
    return state;
}

// Whether an existing item, links resolved, is one of the three folders or lies beneath one.
bool really_inside(const QString &path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return false;
    for (const char *name : { "/Desktop", "/Documents", "/Downloads" }) {
        const QString folder = QFileInfo(kHome + QLatin1String(name)).canonicalFilePath();
        if (real == folder || real.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool exists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The scratch home folder and data folders, set before anything reads them.
bool use_scratch_home()
{
    setenv("HOME", QFile::encodeName(kHome).constData(), 1);
    setenv("XDG_DATA_HOME", QFile::encodeName(kRoot + QStringLiteral("/data")).constData(), 1);
    setenv("XDG_DATA_DIRS", QFile::encodeName(kRoot + QStringLiteral("/none")).constData(), 1);
    setenv("PATH", QFile::encodeName(kRoot + QStringLiteral("/bin")).constData(), 1);
    // A variable the typed paths may name ("$FUZZ_FOLDER/report.txt", "%fuzz_folder%").
    setenv("FUZZ_FOLDER", "Documents", 1);
    build_home();
    return fuzz::use_scratch_data_folder();
}

struct Rig {
    bool scratch = use_scratch_home();
    Config config { true, QString(), kRoot + QStringLiteral("/app") };
    Config *previous = set_config(&config); // config() answers before the database opens
    TestClock clock { QStringLiteral("2025-06-03 14:05:09") };
    Database database { kRoot + QStringLiteral("/actions.db"), clock };
    std::shared_ptr<DatabaseAssistantStore> store = std::make_shared<DatabaseAssistantStore>(database);
    QStringList kept = outside_state();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static fuzz::QuietDiag quiet;
    static Rig rig;
    const QList<QByteArray> parts = fuzz::parts_of(data, size, 4);
    const QString path = QString::fromUtf8(parts[0]);
    const QString destination = QString::fromUtf8(parts[1]);
    const QString url = QString::fromUtf8(parts[2]);

    // Each input gets fresh fakes (they record every call) and the stored routine.
    auto desktop = std::make_shared<FakeDesktop>();
    Platform platform = make_fake_platform(desktop, std::make_shared<FakeSystemLoad>());
    auto opener = std::make_shared<FakeDesktopOpener>();
    auto trash = std::make_shared<FakeRecycleBin>();
    platform.opener = opener;
    platform.recycle_bin = trash;
    platform.file_ops = std::make_shared<FakeFileOps>();
    platform.app_launcher = std::make_shared<FakeAppLauncher>();
    platform.app_discovery = std::make_shared<FakeAppDiscovery>();
    platform.media_keys = std::make_shared<FakeMediaKeys>();
    FUZZ_CHECK(rig.database.set_setting(QStringLiteral("assistant_memory"),
        QStringLiteral("{\"routines\": {\"fuzz\": ") + QString::fromUtf8(parts[3]) + QStringLiteral("}}")));
    auto memory = std::make_shared<AssistantMemoryStore>(rig.store);
    try {
        (void)memory->load();
    } catch (const std::exception &) {
    }
    AssistantActionExecutor executor(nullptr, rig.store.get(), nullptr, platform, rig.clock, memory);

    // The readers.
    if (!path.contains(QLatin1Char('~')))
        FUZZ_CHECK(expand_tilde(path) == path);
    if (!path.contains(QLatin1Char('$')) && !path.contains(QLatin1Char('%')))
        FUZZ_CHECK(expand_variables(path) == path);
    (void)expand_tilde(expand_variables(path));
    const std::optional<QString> resolved = executor._resolve_user_path(path);
    if (resolved)
        FUZZ_CHECK(exists(*resolved));
    const QString item = resolved.value_or(path);
    if (executor._is_safe_file_action_target(item) && exists(item))
        FUZZ_CHECK(really_inside(item));
    (void)AssistantActionExecutor::_protected_folder_name(item);
    const QString target = executor._resolve_destination_path(destination, item);
    if (executor._is_safe_file_action_target(target) && exists(target))
        FUZZ_CHECK(really_inside(target));

    // The changes, each confirmed as the user's "yes" would.
    const QVariantMap yes;
    (void)executor.execute(QStringLiteral("rename_path"),
        { { QStringLiteral("source"), path }, { QStringLiteral("new_name"), destination } });
    (void)executor.execute(QStringLiteral("confirm_pending_action"), yes);
    (void)executor.execute(
        QStringLiteral("move_path"), { { QStringLiteral("source"), path }, { QStringLiteral("destination"), destination } });
    (void)executor.execute(QStringLiteral("confirm_pending_action"), yes);
    (void)executor.execute(QStringLiteral("delete_path"), { { QStringLiteral("path"), path } });
    (void)executor.execute(QStringLiteral("confirm_pending_action"), yes);
    for (const QString &trashed : trash->trashed)
        FUZZ_CHECK(really_inside(QFileInfo(trashed).path()) && trashed != kHome + QStringLiteral("/Documents"));
    (void)executor.execute(QStringLiteral("list_directory"), { { QStringLiteral("path"), path } });
    (void)executor.execute(QStringLiteral("read_text_file"), { { QStringLiteral("path"), path } });

    // The address.
    const ActionResult opened = executor.execute(QStringLiteral("open_website"), { { QStringLiteral("url"), url } });
    if (opened.success) {
        FUZZ_CHECK(opener->opened_urls.size() == 1);
        const QUrl address(opener->opened_urls.front());
        FUZZ_CHECK(address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https"));
        FUZZ_CHECK(!address.host().isEmpty());
    }

    // The stored routine.
    (void)executor.execute(QStringLiteral("execute_routine"), { { QStringLiteral("routine_name"), QStringLiteral("fuzz") } });
    for (const QString &address : opener->opened_urls) {
        const QUrl opened_url(address);
        FUZZ_CHECK(opened_url.scheme() == QLatin1String("http") || opened_url.scheme() == QLatin1String("https"));
    }

    const QStringList now = outside_state();
    if (now != rig.kept) {
        for (const QString &line : now)
            if (!rig.kept.contains(line))
                std::fprintf(stderr, "new outside: %s\n", qPrintable(line));
        for (const QString &line : rig.kept)
            if (!now.contains(line))
                std::fprintf(stderr, "gone outside: %s\n", qPrintable(line));
    }
    FUZZ_CHECK(now == rig.kept);
    build_home();
    return 0;
}
