#include "platform/fake/fake_media_keys.h"

namespace norvellix {

void FakeMediaKeys::press(int virtual_key)
{
    std::lock_guard lock(mutex_);
    if (failure_)
        throw PlatformError(failure_->toStdString());
    events_.append(QStringLiteral("down %1").arg(virtual_key));
    events_.append(QStringLiteral("up %1").arg(virtual_key));
}

QStringList FakeMediaKeys::events() const
{
    std::lock_guard lock(mutex_);
    return events_;
}

void FakeMediaKeys::set_failure(const QString &text)
{
    std::lock_guard lock(mutex_);
    failure_ = text;
}

} // namespace norvellix
