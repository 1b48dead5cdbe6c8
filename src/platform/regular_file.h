#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace norvellix {

// The first bytes of a regular file; `whole` when the file ends within them.
struct FileStart {
    QByteArray bytes;
    bool whole = false;
};

// Reads at most `max_bytes` from the start of the regular file at `path` (links followed) without
// ever waiting on a pipe, socket or device: the file is opened non-blocking, and its type is taken
// from what was opened, so an item swapped after a check is still caught. Nothing when it is no
// regular file; PlatformError with the system's error number when it cannot be opened or read.
std::optional<FileStart> read_regular_file_start(const QString &path, qint64 max_bytes);

} // namespace norvellix
