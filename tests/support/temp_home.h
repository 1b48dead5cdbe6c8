#pragma once

#include "support/temp_data_dir.h"

#include <QString>

namespace norvellix::test {

// A home folder for file actions on a TempDataDir: Desktop, Documents and Downloads made, an
// XDG_DATA_HOME that does not exist yet, an empty current folder (the previous one restored on
// destruction) and a folder "outside" beside the home folder holding "secret.txt".
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    QString home() const { return data_.home(); }
    // A path below the home folder.
    QString at(const QString &relative) const { return data_.home() + QLatin1Char('/') + relative; }
    QString outside() const { return data_.path() + QStringLiteral("/outside"); }
    QString data_home() const { return data_.path() + QStringLiteral("/xdg-data"); }
    QString current() const { return data_.path() + QStringLiteral("/current"); }

    // Writes a file, making its folders.
    static void write(const QString &path, const QByteArray &bytes);
    static QByteArray read(const QString &path);

private:
    TempDataDir data_;
    ScopedEnv data_home_env_;
    QString previous_current_;
};

} // namespace norvellix::test
