#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace norvellix::test {

// Sets an environment variable (or unsets it with nullopt) and restores the old state.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::optional<QString> &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray name_;
    std::optional<QByteArray> previous_;
};

// A private temporary folder that stands in for the user's folders: APPDATA points at it and
// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME at subfolders. Everything is restored on destruction.
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir &) = delete;
    TempDataDir &operator=(const TempDataDir &) = delete;

    QString path() const { return dir_.path(); }
    QString appdata() const { return dir_.path(); }
    QString home() const { return dir_.path() + QStringLiteral("/home"); }
    // The data directory the configuration derives from APPDATA.
    QString data_dir() const { return dir_.path() + QStringLiteral("/Quastrel/Norvellix"); }

private:
    QTemporaryDir dir_;
    std::vector<ScopedEnv *> env_;
};

// Sets TZ (POSIX form, e.g. "XST-1" for UTC+1) and restores it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QString &tz);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<ScopedEnv> env_;
};

} // namespace norvellix::test
