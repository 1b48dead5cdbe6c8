#include "support/companion_folders.h"

#include "config.h"

#include <QDir>

namespace norvellix::test {

CompanionFolders::CompanionFolders(const QStringList &names)
    : previous_(config().RESOURCES_DIR)
{
    config().RESOURCES_DIR = dir_.path();
    for (const QString &name : names)
        add(name);
}

CompanionFolders::~CompanionFolders()
{
    config().RESOURCES_DIR = previous_;
}

void CompanionFolders::add(const QString &name) const
{
    QDir(dir_.path()).mkpath(QStringLiteral("images/buddy/characters/") + name);
}

} // namespace norvellix::test
