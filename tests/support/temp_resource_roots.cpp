#include "support/temp_resource_roots.h"

#include "assistant/companion/resource_roots.h"
#include "config.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace norvellix::test {

TempResourceRoots::TempResourceRoots()
    : previous_data_(config().DATA_DIR)
    , previous_resources_(config().RESOURCES_DIR)
    , previous_working_(QDir::currentPath())
{
    QDir(dir_.path()).mkpath(QStringLiteral("work"));
    QDir(dir_.path()).mkpath(QStringLiteral("program"));
    config().DATA_DIR = user();
    config().RESOURCES_DIR = configured();
    QDir::setCurrent(dir_.path() + QStringLiteral("/work"));
    ResourceRoots::set_program_folder(dir_.path() + QStringLiteral("/program"));
}

TempResourceRoots::~TempResourceRoots()
{
    ResourceRoots::set_program_folder(QString());
    QDir::setCurrent(previous_working_);
    config().RESOURCES_DIR = previous_resources_;
    config().DATA_DIR = previous_data_;
}

bool TempResourceRoots::write(const QString &root, const QString &relative, const QByteArray &data)
{
    const QString path = root + QLatin1Char('/') + relative;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

bool TempResourceRoots::write_png(const QString &root, const QString &relative, QSize size, const QColor &colour)
{
    const QString path = root + QLatin1Char('/') + relative;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image.save(path, "PNG");
}

bool TempResourceRoots::add_character(const QString &root, const QString &name)
{
    return QDir().mkpath(root + QStringLiteral("/images/buddy/characters/") + name);
}

} // namespace norvellix::test
