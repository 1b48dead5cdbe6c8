#include "config.h"
#include "support/temp_data_dir.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <filesystem>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kSourceDir = QStringLiteral(NORVELLIX_SOURCE_TREE);
const QList<int> kIconSizes { 16, 24, 32, 48, 64, 128, 256 };

QList<QSize> squares(const QList<int> &sides)
{
    QList<QSize> sizes;
    for (const int side : sides)
        sizes.append(QSize(side, side));
    return sizes;
}

// Every image in the file, in file order; an image that does not decode is a null entry.
QList<QImage> read_all(const QString &path)
{
    QImageReader reader(path);
    QList<QImage> images;
    const int count = qMax(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        images.append(reader.read());
    }
    return images;
}

// The art is a round mark: its middle is opaque, its corners are clear. A render that came out
// blank, or flattened onto a background, fails one of the two.
bool looks_like_the_mark(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    const int h = argb.height();
    return qAlpha(argb.pixel(w / 2, h / 2)) == 255 && qAlpha(argb.pixel(0, 0)) == 0
        && qAlpha(argb.pixel(w - 1, h - 1)) == 0;
}

// The keys of a desktop file's [Desktop Entry] group.
QMap<QString, QString> desktop_entry(const QString &path)
{
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool in_group = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            in_group = line == QStringLiteral("[Desktop Entry]");
        else if (in_group && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// Runs a checker that prints its findings; returns its exit code, or -1 when it did not run.
int run_checker(const QString &program, const QStringList &arguments, QByteArray &output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return -1;
    output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

// The rendered artwork, as the program and the menu load it.
class TestArtwork : public QObject {
    Q_OBJECT

private slots:
    void rendered_files_load_at_their_sizes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::newRow("window and splash logo") << QStringLiteral("resources/logo/norvellix.png") << squares({ 256 });
        QTest::newRow("window and tray icon") << QStringLiteral("resources/logo/norvellix.ico") << squares(kIconSizes);
        // Shown 44 px high: 176 px keeps it sharp up to a 4x screen.
        QTest::newRow("header logo") << QStringLiteral("resources/logo/norvellixy.png") << squares({ 176 });
        for (const int side : kIconSizes) {
            const QString file = QStringLiteral("packaging/icons/hicolor/%1x%1/apps/norvellix.png").arg(side);
            QTest::newRow(qPrintable(QStringLiteral("menu icon %1").arg(side))) << file << squares({ side });
        }
    }

    void rendered_files_load_at_their_sizes()
    {
        QFETCH(QString, file);
        QFETCH(QList<QSize>, sizes);
        const QList<QImage> images = read_all(kSourceDir + QLatin1Char('/') + file);
        QList<QSize> found;
        for (const QImage &image : images) {
            QVERIFY2(!image.isNull(), qPrintable(file));
            QVERIFY2(
                looks_like_the_mark(image), qPrintable(QStringLiteral("%1 at %2 px").arg(file).arg(image.width())));
            found.append(image.size());
        }
        QCOMPARE(found, sizes);
    }

    // The tray and the window take the ICO through QIcon, which must offer every size, so the
    // panel gets a drawn 16 or 24 px image rather than a scaled-down large one.
    void icon_offers_every_size()
    {
        const QIcon icon(kSourceDir + QStringLiteral("/resources/logo/norvellix.ico"));
        QVERIFY(!icon.isNull());
        for (const QSize &size : squares(kIconSizes))
            QVERIFY2(icon.availableSizes().contains(size), qPrintable(QString::number(size.width())));
    }

    void scalable_icon_is_an_svg_document()
    {
        QFile file(kSourceDir + QStringLiteral("/packaging/icons/hicolor/scalable/apps/norvellix.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QStringLiteral("svg"));
        QCOMPARE(xml.attributes().value(QStringLiteral("viewBox")), QStringLiteral("0 0 256 256"));
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
};

// `cmake --install` of this build into a temporary prefix: the tree the package is made from.
class TestInstallTree : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> prefix_;

    QString installed(const QString &relative) const { return prefix_->path() + QLatin1Char('/') + relative; }

private slots:
    void initTestCase()
    {
        prefix_ = std::make_unique<QTemporaryDir>();
        QVERIFY(prefix_->isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(NORVELLIX_CMAKE_COMMAND),
            { QStringLiteral("--install"), QStringLiteral(NORVELLIX_BUILD_TREE), QStringLiteral("--prefix"),
                prefix_->path() });
        QVERIFY(install.waitForStarted());
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(
            install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0, install.readAll().constData());
    }

    void tree_holds_the_installed_files_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("program") << QStringLiteral("lib/norvellix/norvellix");
        QTest::newRow("icon") << QStringLiteral("lib/norvellix/resources/logo/norvellix.ico");
        QTest::newRow("logo") << QStringLiteral("lib/norvellix/resources/logo/norvellix.png");
        QTest::newRow("header logo") << QStringLiteral("lib/norvellix/resources/logo/norvellixy.png");
        QTest::newRow("arrows") << QStringLiteral("lib/norvellix/resources/arrows/arrow-down-334155.png");
        QTest::newRow("menu entry") << QStringLiteral("share/applications/norvellix.desktop");
        QTest::newRow("metainfo") << QStringLiteral("share/metainfo/com.quastrel.Norvellix.metainfo.xml");
        QTest::newRow("scalable icon") << QStringLiteral("share/icons/hicolor/scalable/apps/norvellix.svg");
        QTest::newRow("GNOME Shell extension")
            << QStringLiteral("share/gnome-shell/extensions/norvellix-foreground@quastrel.com/extension.js");
        QTest::newRow("GNOME Shell extension metadata")
            << QStringLiteral("share/gnome-shell/extensions/norvellix-foreground@quastrel.com/metadata.json");
        for (const int side : kIconSizes) {
            QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(side)))
                << QStringLiteral("share/icons/hicolor/%1x%1/apps/norvellix.png").arg(side);
        }
    }

    void tree_holds_the_installed_files()
    {
        QFETCH(QString, file);
        QVERIFY2(QFileInfo(installed(file)).isFile(), qPrintable(file));
    }

    void art_sources_stay_out_of_the_tree()
    {
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("lib/norvellix/resources/art"))));
    }

    // bin/norvellix is a relative link, so the tree can move; the program resolves it through
    // /proc/self/exe and looks for its resources beside the real file.
    void program_finds_its_resources_through_the_bin_link()
    {
        const QFileInfo link(installed(QStringLiteral("bin/norvellix")));
        QVERIFY(link.isSymLink());
        const std::filesystem::path target = std::filesystem::read_symlink(link.filePath().toStdString());
        QVERIFY2(target.is_relative(), target.c_str());
        const QFileInfo program(link.canonicalFilePath());
        QCOMPARE(program.canonicalFilePath(),
            QFileInfo(installed(QStringLiteral("lib/norvellix/norvellix"))).canonicalFilePath());
        QVERIFY(program.isExecutable());

        TempDataDir data;
        const Config layout(true, QString(), program.path());
        QVERIFY(!QIcon(layout.RESOURCES_DIR + QStringLiteral("/logo/norvellix.ico")).isNull());
        QVERIFY(!QImage(layout.RESOURCES_DIR + QStringLiteral("/logo/norvellix.png")).isNull());
        QVERIFY(!QImage(layout.RESOURCES_DIR + QStringLiteral("/logo/norvellixy.png")).isNull());
    }

    void menu_entry_starts_the_installed_program()
    {
        const QMap<QString, QString> entry
            = desktop_entry(installed(QStringLiteral("share/applications/norvellix.desktop")));
        QCOMPARE(entry.value(QStringLiteral("Exec")), installed(QStringLiteral("bin/norvellix")));
        QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("norvellix"));
        // Window managers match the entry to the window by its class, which Qt takes from the
        // application name.
        TempDataDir data;
        QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), Config(true, QString(), prefix_->path()).APP_NAME);
    }

    void checkers_accept_the_installed_files_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("menu entry") << QStringLiteral("desktop-file-validate")
                                    << QStringList { installed(
                                           QStringLiteral("share/applications/norvellix.desktop")) };
        QTest::newRow("metainfo") << QStringLiteral("appstreamcli")
                                  << QStringList { QStringLiteral("validate"), QStringLiteral("--no-net"),
                                         installed(
                                             QStringLiteral("share/metainfo/com.quastrel.Norvellix.metainfo.xml")) };
    }

    void checkers_accept_the_installed_files()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            QSKIP(qPrintable(program + QStringLiteral(" is not installed (scripts/install-deps adds it)")));
        QByteArray output;
        QVERIFY2(run_checker(path, arguments, output) == 0, output.constData());
    }

    void cleanupTestCase() { prefix_.reset(); }
};

NORVELLIX_TEST_CLASS(TestArtwork)
NORVELLIX_TEST_CLASS(TestInstallTree)

#include "test_install_tree.moc"
