#include "support/temp_data_dir.h"

#include <QDir>

#include <ctime>

namespace norvellix::test {

ScopedEnv::ScopedEnv(const char *name, const std::optional<QString> &value)
    : name_(name)
{
    if (qEnvironmentVariableIsSet(name))
        previous_ = qgetenv(name);
    if (value)
        qputenv(name, value->toLocal8Bit());
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (previous_)
        qputenv(name_.constData(), *previous_);
    else
        qunsetenv(name_.constData());
}

TempDataDir::TempDataDir()
{
    QDir root(dir_.path());
    root.mkpath(QStringLiteral("home"));
    root.mkpath(QStringLiteral("home/.local/share"));
    root.mkpath(QStringLiteral("home/.config"));
    env_.push_back(new ScopedEnv("APPDATA", dir_.path()));
    env_.push_back(new ScopedEnv("HOME", home()));
    env_.push_back(new ScopedEnv("XDG_DATA_HOME", home() + QStringLiteral("/.local/share")));
    env_.push_back(new ScopedEnv("XDG_CONFIG_HOME", home() + QStringLiteral("/.config")));
}

TempDataDir::~TempDataDir()
{
    // Restore in reverse order of setting.
    for (auto it = env_.rbegin(); it != env_.rend(); ++it)
        delete *it;
}

ScopedTimeZone::ScopedTimeZone(const QString &tz)
{
    env_.emplace("TZ", tz);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    env_.reset();
    tzset();
}

} // namespace norvellix::test
