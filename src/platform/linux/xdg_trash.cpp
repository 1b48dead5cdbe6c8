#include "platform/linux/xdg_trash.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace norvellix {

namespace {

[[noreturn]] void fail(const QString &text, int error_number)
{
    throw PlatformError(text.toStdString(), error_number != 0 ? error_number : 1);
}

QString data_home()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// Whether `trashed` lies in the files folder of the home trash or of a volume's trash of this
// user.
bool inside_trash(const QString &trashed, const QString &home_trash_files)
{
    if (!QDir::isAbsolutePath(trashed))
        return false;
    const QString clean = QDir::cleanPath(trashed);
    if (clean.startsWith(home_trash_files + QLatin1Char('/')))
        return true;
    const QString uid = QString::number(::getuid());
    const QRegularExpression volume_trash(QStringLiteral("/(\\.Trash-%1|\\.Trash/%1)/files/[^/]+$").arg(uid));
    return volume_trash.match(clean).hasMatch();
}

} // namespace

void XdgTrash::move_to_trash(const QString &path)
{
    const QString data = data_home();
    if (!QFileInfo::exists(data)) {
        QDir().mkpath(QFileInfo(data).path());
        if (!QDir().mkdir(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) && !QFileInfo::exists(data))
            fail(QStringLiteral("could not create ") + data, errno);
    }
    // The parent is resolved and the final component kept, so a link goes as itself.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QFileInfo item(trimmed);
    const QString parent = QFileInfo(item.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        fail(QStringLiteral("could not find the folder of ") + path, ENOENT);
    const QString named = parent + QLatin1Char('/') + item.fileName();

    errno = 0;
    QString trashed;
    const bool moved = QFile::moveToTrash(named, &trashed);
    const int error_number = errno;
    if (!moved)
        fail(QStringLiteral("could not move ") + path + QStringLiteral(" to the trash"), error_number);
    QString home_files = QFileInfo(data).canonicalFilePath();
    if (home_files.isEmpty())
        home_files = QDir::cleanPath(data);
    home_files += QStringLiteral("/Trash/files");
    if (!inside_trash(trashed, home_files))
        fail(QStringLiteral("the trash put ") + path + QStringLiteral(" in an unexpected place: ") + trashed,
            error_number);
}

QtDesktopOpener::QtDesktopOpener(int answer_timeout_ms)
    : answer_timeout_ms_(answer_timeout_ms)
{
}

void QtDesktopOpener::open_path(const QString &path)
{
    if (!open_url(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
        throw PlatformError("no program on this desktop could be found to open it");
}

bool QtDesktopOpener::open_url(const QUrl &url)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        throw PlatformError("there is no desktop session to open it");
    if (QThread::currentThread() == app->thread())
        return QDesktopServices::openUrl(url);
    // Posted, not a blocking queued call: the user-interface thread may itself be waiting for this
    // worker to stop. The state outlives a call that gives up waiting; a call that was given up on
    // before the user-interface thread reached it is dropped there.
    enum Stage { Waiting, Started, Abandoned };
    struct Answer {
        QSemaphore done;
        std::atomic<int> stage { Waiting };
        std::atomic<bool> opened { false };
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        app,
        [answer, url] {
            int expected = Waiting;
            if (!answer->stage.compare_exchange_strong(expected, Started))
                return;
            bool opened = false;
            try {
                opened = QDesktopServices::openUrl(url);
            } catch (...) {
                opened = false;
            }
            answer->opened = opened;
            answer->done.release();
        },
        Qt::QueuedConnection);
    if (!answer->done.tryAcquire(1, answer_timeout_ms_)) {
        // Dropped unless the user-interface thread is already inside the call (and slow there).
        int expected = Waiting;
        answer->stage.compare_exchange_strong(expected, Abandoned);
        throw PlatformError("the desktop did not answer");
    }
    return answer->opened;
}

} // namespace norvellix
