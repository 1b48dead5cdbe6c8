#pragma once

#include "platform/platform.h"

namespace norvellix {

// File changes through the system calls themselves, so the error number of a failure is kept:
// renameat2 with RENAME_NOREPLACE, and where the file system does not offer it link and unlink
// for a file and a checked rename for a folder.
class LinuxFileOps final : public FileOps {
public:
    void rename_no_replace(const QString &from, const QString &to) override;
    void copy_file_new(const QString &from, const QString &to) override;
    void copy_link_new(const QString &from, const QString &to) override;
    void make_folder_new(const QString &path) override;
    void remove_file(const QString &path) override;
    void remove_folder(const QString &path) override;
};

} // namespace norvellix
