#pragma once

#include "platform/platform.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace norvellix {

// File changes on real files for tests, with scripted failures: every rename can be made to fail
// with an error number (EXDEV drives the copy across volumes), and the copy of the n-th file can
// be made to fail. Each call is recorded as "<operation> <path>".
class FakeFileOps final : public FileOps {
public:
    FakeFileOps();
    ~FakeFileOps() override;

    void rename_no_replace(const QString &from, const QString &to) override;
    void copy_file_new(const QString &from, const QString &to) override;
    void copy_link_new(const QString &from, const QString &to) override;
    void make_folder_new(const QString &path) override;
    void remove_file(const QString &path) override;
    void remove_folder(const QString &path) override;

    // Every rename throws PlatformError with this error number.
    std::optional<int> rename_error;
    // The copy of file number `failing_copy` (counted from 1) is written, removed again and
    // throws `copy_error`, as a copy that breaks off at its end does.
    int failing_copy = 0;
    int copy_error = 5; // EIO
    QStringList calls;

private:
    std::unique_ptr<FileOps> real_;
    int copies_ = 0;
};

} // namespace norvellix
