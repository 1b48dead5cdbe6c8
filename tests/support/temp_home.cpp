#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace norvellix::test {

TempHome::TempHome()
    : data_home_env_("XDG_DATA_HOME", data_.path() + QStringLiteral("/xdg-data"))
    , previous_current_(QDir::currentPath())
{
    for (const char *folder : { "Desktop", "Documents", "Downloads" })
        QDir().mkpath(at(QString::fromLatin1(folder)));
    write(outside() + QStringLiteral("/secret.txt"), "secret");
    QDir().mkpath(current());
    QDir::setCurrent(current());
}

TempHome::~TempHome()
{
    QDir::setCurrent(previous_current_);
}

void TempHome::write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray TempHome::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace norvellix::test
