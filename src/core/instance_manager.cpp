#include "core/instance_manager.h"

#include "config.h"
#include "base/diag.h"
#include "platform/platform.h"
#include "platform/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <charconv>
#include <stdexcept>

namespace norvellix {

namespace {

// The lock file cannot be read or does not hold a process ID.
class LockReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr QFileDevice::Permissions kPrivateDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

// The whole content, white space trimmed at both ends, as a decimal process ID above zero.
std::int64_t read_lock_pid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LockReadError(file.errorString().toStdString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw LockReadError(file.errorString().toStdString());
    QByteArray text = content.trimmed();
    if (text.startsWith('+'))
        text.remove(0, 1);
    std::int64_t value = 0;
    const char *begin = text.constData();
    const char *end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (text.isEmpty() || error != std::errc() || stop != end)
        throw LockReadError("the lock file holds no process ID");
    if (value <= 0)
        throw LockReadError("the lock file holds an invalid process ID: " + std::to_string(value));
    return value;
}

// Deletes the lock file; one that is already gone counts as deleted.
bool delete_lock(const QString &path, QString *error = nullptr)
{
    QFile file(path);
    if (file.remove() || !QFileInfo::exists(path))
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

// Creates `path` with its missing parents; folders made here are private to the user.
bool make_folder(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    const QString absolute = info.absoluteFilePath();
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !make_folder(parent, error))
        return false;
    if (QDir().mkdir(absolute, kPrivateDir) || QFileInfo(absolute).isDir())
        return true;
    *error = QFileInfo::exists(absolute) ? QStringLiteral("%1 exists and is not a folder").arg(absolute)
                                         : QStringLiteral("cannot create folder %1").arg(absolute);
    return false;
}

// Deletes a lock file that cannot be opened when it lies in the user's own folder; true when
// it is gone.
bool replace_unusable_lock(const QString &path, const QString &reason)
{
    const QFileInfo entry(path);
    if (!entry.exists() && !entry.isSymLink())
        return false;
    if (entry.isDir() || !is_own_private_folder(entry.absolutePath()))
        return false;
    if (!QFile::remove(path))
        return false;
    diag_line(QStringLiteral("Replacing an instance lock file that could not be opened: ") + reason);
    return true;
}

} // namespace

InstanceManager::InstanceManager(ProcessInfoSource &processes, const QString &app_name)
    : app_name(app_name)
    , lock_file(QDir(config().DATA_DIR).filePath(app_name.toLower() + QStringLiteral(".lock")))
    , channel_file(QDir(config().DATA_DIR).filePath(app_name.toLower() + QStringLiteral(".socket")))
    , processes_(processes)
{
}

bool InstanceManager::is_already_running()
{
    if (!QFileInfo::exists(lock_file))
        return false;
    try {
        const std::int64_t recorded = read_lock_pid(lock_file);
        if (recorded == processes_.current_pid())
            return false;
        if (is_norvellix_process(recorded))
            return true;
    } catch (const LockReadError &) {
    } catch (const PlatformError &) {
    }
    // Stale or unreadable. A file that cannot be deleted is left; the answer stays false.
    delete_lock(lock_file);
    return false;
}

bool InstanceManager::is_norvellix_process(std::int64_t pid)
{
    if (pid <= 0)
        throw ProcessLookupError(ProcessLookupFailure::invalid_pid, "invalid process ID " + std::to_string(pid));
    try {
        const ProcessRef process = processes_.look_up_process(pid);
        const QString command = processes_.process_command_line(process).join(QLatin1Char(' ')).toLower();
        if (!command.contains(QStringLiteral("norvellix")))
            return false;
        return processes_.process_is_running(process);
    } catch (const ProcessLookupError &error) {
        if (error.failure() == ProcessLookupFailure::invalid_pid)
            throw;
        return false;
    }
}

InstanceManager::Acquired InstanceManager::acquire_lock()
{
    removed_ = false;
    pid = processes_.current_pid();
    QString error;
    if (!make_folder(QFileInfo(lock_file).path(), &error)) {
        diag_line(QStringLiteral("Could not create instance lock: ") + error);
        return Acquired::failed;
    }
    if (!file_lock_.held() || !file_lock_.still_at_path()) {
        ExclusiveFileLock::Result result = file_lock_.acquire(lock_file, &error);
        // A file nobody can lock here (another user's, left by a start as root, or a link) in
        // the user's own data folder is the user's to replace.
        if (result == ExclusiveFileLock::Result::cannot_open && replace_unusable_lock(lock_file, error))
            result = file_lock_.acquire(lock_file, &error);
        switch (result) {
        case ExclusiveFileLock::Result::acquired:
            break;
        case ExclusiveFileLock::Result::held_elsewhere:
            return Acquired::running_elsewhere;
        case ExclusiveFileLock::Result::cannot_open:
        case ExclusiveFileLock::Result::failed:
            diag_line(QStringLiteral("Could not create instance lock: ") + error);
            return Acquired::failed;
        }
    }
    // The file holds exactly the digits.
    if (!file_lock_.write_content(QByteArray::number(static_cast<qlonglong>(*pid)), &error)) {
        diag_line(QStringLiteral("Could not create instance lock: ") + error);
        return Acquired::acquired;
    }
    diag_line(QStringLiteral("Instance lock created: PID ") + QString::number(*pid));
    return Acquired::acquired;
}

bool InstanceManager::create_lock()
{
    if (acquire_lock() != Acquired::acquired)
        return false;
    return verify_lock();
}

void InstanceManager::remove_lock()
{
    if (removed_)
        return;
    // Whatever happens to the file, this process stops holding the lock.
    const auto release = qScopeGuard([this] { file_lock_.release(); });
    try {
        QString error;
        bool deleted = false;
        if (file_lock_.held() && file_lock_.still_at_path()) {
            // The file this process holds the lock on is its own whatever it holds: a start whose
            // write of the process ID failed (a full disk) leaves no empty lock file behind.
            deleted = file_lock_.remove_and_release(&error);
        } else {
            if (!QFileInfo::exists(lock_file))
                return;
            const std::int64_t recorded = read_lock_pid(lock_file);
            if (recorded != processes_.current_pid()) {
                diag_line(
                    QStringLiteral("Not removing lock file - contains different PID: ") + QString::number(recorded));
                return;
            }
            deleted = delete_lock(lock_file, &error);
        }
        if (!deleted) {
            diag_line(QStringLiteral("Error removing instance lock: ") + error);
            return;
        }
        removed_ = true;
        diag_line(QStringLiteral("Instance lock removed"));
    } catch (const std::exception &error) {
        diag_line(QStringLiteral("Error removing instance lock: ") + error_text(error));
    }
}

std::int64_t InstanceManager::lock_pid() const
{
    return read_lock_pid(lock_file);
}

bool InstanceManager::verify_lock()
{
    if (!QFileInfo::exists(lock_file))
        return false;
    try {
        return read_lock_pid(lock_file) == processes_.current_pid()
            && (!file_lock_.held() || file_lock_.still_at_path());
    } catch (const LockReadError &) {
        return false;
    }
}

} // namespace norvellix
