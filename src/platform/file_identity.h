#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace norvellix {

// The device and inode of a file: two paths name the same file, or a path still names the file
// it named before, exactly when these are equal.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file at `path` (symbolic links followed), or none when there is no file
// there or it cannot be examined. One stat.
std::optional<FileIdentity> file_identity(const QString &path);

} // namespace norvellix
