#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

class QColor;

namespace norvellix::test {

// Four private resource roots in one temporary folder: the user's data folder (the live
// configuration's DATA_DIR), the configured resources folder (its RESOURCES_DIR), "resources" under
// the working directory (the process changes into "work") and "resources" beside the program
// (ResourceRoots' program folder). None of the roots exists until a test creates it. Everything is
// restored on destruction; build it after the configuration and destroy it before.
class TempResourceRoots {
public:
    TempResourceRoots();
    ~TempResourceRoots();
    TempResourceRoots(const TempResourceRoots &) = delete;
    TempResourceRoots &operator=(const TempResourceRoots &) = delete;

    QString user() const { return dir_.path() + QStringLiteral("/user/Quastrel/Norvellix"); }
    QString configured() const { return dir_.path() + QStringLiteral("/configured/resources"); }
    QString working() const { return dir_.path() + QStringLiteral("/work/resources"); }
    QString beside_program() const { return dir_.path() + QStringLiteral("/program/resources"); }

    // Writes `data` to `relative` under `root`, creating the folders; false when that fails.
    static bool write(const QString &root, const QString &relative, const QByteArray &data);
    // Saves a PNG of the given size and colour to `relative` under `root`.
    static bool write_png(const QString &root, const QString &relative, QSize size, const QColor &colour);
    // Creates images/buddy/characters/<name> under `root`.
    static bool add_character(const QString &root, const QString &name);

private:
    QTemporaryDir dir_;
    QString previous_data_;
    QString previous_resources_;
    QString previous_working_;
};

} // namespace norvellix::test
