#include "platform/fake/fake_file_ops.h"

#include "platform/linux/linux_file_ops.h"

#include <cstring>

namespace norvellix {

FakeFileOps::FakeFileOps()
    : real_(std::make_unique<LinuxFileOps>())
{
}

FakeFileOps::~FakeFileOps() = default;

void FakeFileOps::rename_no_replace(const QString &from, const QString &to)
{
    calls.append(QStringLiteral("rename ") + from);
    if (rename_error)
        throw PlatformError(
            "Could not rename " + from.toStdString() + ": " + std::strerror(*rename_error), *rename_error);
    real_->rename_no_replace(from, to);
}

void FakeFileOps::copy_file_new(const QString &from, const QString &to)
{
    calls.append(QStringLiteral("copy ") + from);
    real_->copy_file_new(from, to);
    if (++copies_ == failing_copy) {
        // A failing copy leaves nothing behind, as the real one does.
        real_->remove_file(to);
        throw PlatformError("Could not write " + to.toStdString() + ": " + std::strerror(copy_error), copy_error);
    }
}

void FakeFileOps::copy_link_new(const QString &from, const QString &to)
{
    calls.append(QStringLiteral("link ") + from);
    real_->copy_link_new(from, to);
}

void FakeFileOps::make_folder_new(const QString &path)
{
    calls.append(QStringLiteral("mkdir ") + path);
    real_->make_folder_new(path);
}

void FakeFileOps::remove_file(const QString &path)
{
    calls.append(QStringLiteral("remove ") + path);
    real_->remove_file(path);
}

void FakeFileOps::remove_folder(const QString &path)
{
    calls.append(QStringLiteral("rmdir ") + path);
    real_->remove_folder(path);
}

} // namespace norvellix
