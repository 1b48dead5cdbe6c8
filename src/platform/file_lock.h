#pragma once

#include <QByteArray>
#include <QString>

namespace norvellix {

// An exclusive advisory lock (flock) on a file, held through an open descriptor for as long as
// this object holds it. Two holders never coexist, also when the file was deleted and made
// anew in between: the lock only counts when the locked file is still the one at the path.
class ExclusiveFileLock {
public:
    // cannot_open: an entry at the path cannot be opened as the lock file (another user's file,
    // a symbolic link, a socket); failed: any other failure.
    enum class Result { acquired, held_elsewhere, cannot_open, failed };

    ExclusiveFileLock() = default;
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock &) = delete;
    ExclusiveFileLock &operator=(const ExclusiveFileLock &) = delete;

    // Opens (creating it with mode 0600 when missing) and locks `path` without waiting. A lock
    // held already is released first. `error` receives the reason of a failure.
    Result acquire(const QString &path, QString *error = nullptr);
    bool held() const { return fd_ >= 0; }
    // Whether the held lock is on the file that `path` names now.
    bool still_at_path() const;
    // Replaces the locked file's content; false with `error` on a failed write.
    bool write_content(const QByteArray &content, QString *error = nullptr);
    // Deletes the file at the path (while still locked, so no other process takes the old file),
    // then unlocks. False with `error` when the file could not be deleted; the lock is released
    // either way.
    bool remove_and_release(QString *error = nullptr);
    void release();

private:
    int fd_ = -1;
    QString path_;
};

} // namespace norvellix
