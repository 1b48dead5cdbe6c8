#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace norvellix::test {

// A private resources folder holding images/buddy/characters/<name> for each name; the live
// configuration's RESOURCES_DIR points at it while this object lives. Build it after the
// configuration (a DbFixture) and destroy it before.
class CompanionFolders {
public:
    explicit CompanionFolders(const QStringList &names = {});
    ~CompanionFolders();
    CompanionFolders(const CompanionFolders &) = delete;
    CompanionFolders &operator=(const CompanionFolders &) = delete;

    QString resources() const { return dir_.path(); }
    // Adds one more companion folder.
    void add(const QString &name) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

} // namespace norvellix::test
