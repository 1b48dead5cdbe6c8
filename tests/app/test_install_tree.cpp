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
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <filesystem>
#include <memory>

using namespace norvellix;
using namespace norvellix::test;

namespace {

const QString kSourceDir = QStringLiteral(NORVELLIX_SOURCE_TREE);
// The sizes in the ICO file (window and tray) and the menu icons' sizes under hicolor.
const QList<int> kIcoSizes { 16, 24, 32, 48, 64, 128, 256 };
const QList<int> kMenuIconSizes { 16, 22, 24, 32, 48, 64, 96, 128, 256, 512 };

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

// The clear border of a mark: the distance from the image's edge to its nearest pixel that is at
// least half opaque, on whichever side it is smallest.
int clear_border(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int border = qMin(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(argb.pixel(x, y)) >= 128)
                border = std::min({ border, x, y, argb.width() - 1 - x, argb.height() - 1 - y });
        }
    }
    return border;
}

// Runs a program and returns its standard output; an empty result when it did not run or failed.
QByteArray output_of(const QString &program, const QStringList &arguments, int *exit_code = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(60000))
        return {};
    if (exit_code)
        *exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// The contents of a gzip file, through gzip itself.
QByteArray gunzip(const QString &path)
{
    return output_of(QStringLiteral("gzip"), { QStringLiteral("-dc"), path });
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
        QTest::newRow("window and tray icon") << QStringLiteral("resources/logo/norvellix.ico") << squares(kIcoSizes);
        // Shown 44 px high: 176 px keeps it sharp up to a 4x screen.
        QTest::newRow("header logo") << QStringLiteral("resources/logo/norvellixy.png") << squares({ 176 });
        for (const int side : kMenuIconSizes) {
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
        for (const QSize &size : squares(kIcoSizes))
            QVERIFY2(icon.availableSizes().contains(size), qPrintable(QString::number(size.width())));
    }

    // Icons leave the usual margin (1/16 of the size a side, at least a pixel), so the mark is
    // as large as its neighbours in a menu or a panel, not larger; the logos inside the program
    // are the mark alone, edge to edge.
    void marks_keep_their_margin_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        for (const int side : kMenuIconSizes) {
            const int margin = qMax(1, qRound(side / 16.0));
            QTest::newRow(qPrintable(QStringLiteral("menu icon %1").arg(side)))
                << QStringLiteral("packaging/icons/hicolor/%1x%1/apps/norvellix.png").arg(side) << margin - 1
                << margin + 1;
        }
        QTest::newRow("splash logo") << QStringLiteral("resources/logo/norvellix.png") << 0 << 256 / 32;
        QTest::newRow("header logo") << QStringLiteral("resources/logo/norvellixy.png") << 0 << 176 / 32;
    }

    void marks_keep_their_margin()
    {
        QFETCH(QString, file);
        QFETCH(int, least);
        QFETCH(int, most);
        const QImage image(kSourceDir + QLatin1Char('/') + file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        const int border = clear_border(image);
        QVERIFY2(border >= least && border <= most,
            qPrintable(QStringLiteral("%1: clear border %2 px, expected %3 to %4")
                           .arg(file)
                           .arg(border)
                           .arg(least)
                           .arg(most)));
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
        QTest::newRow("icon") << QStringLiteral("share/norvellix/logo/norvellix.ico");
        QTest::newRow("logo") << QStringLiteral("share/norvellix/logo/norvellix.png");
        QTest::newRow("header logo") << QStringLiteral("share/norvellix/logo/norvellixy.png");
        QTest::newRow("menu entry") << QStringLiteral("share/applications/norvellix.desktop");
        QTest::newRow("metainfo") << QStringLiteral("share/metainfo/com.quastrel.Norvellix.metainfo.xml");
        QTest::newRow("scalable icon") << QStringLiteral("share/icons/hicolor/scalable/apps/norvellix.svg");
        QTest::newRow("manual page") << QStringLiteral("share/man/man1/norvellix.1.gz");
        QTest::newRow("copyright") << QStringLiteral("share/doc/norvellix/copyright");
        QTest::newRow("changelog") << QStringLiteral("share/doc/norvellix/changelog.gz");
        QTest::newRow("README.Debian") << QStringLiteral("share/doc/norvellix/README.Debian");
        QTest::newRow("GNOME Shell extension")
            << QStringLiteral("share/gnome-shell/extensions/norvellix-foreground@quastrel.com/extension.js");
        QTest::newRow("GNOME Shell extension metadata")
            << QStringLiteral("share/gnome-shell/extensions/norvellix-foreground@quastrel.com/metadata.json");
        for (const int side : kMenuIconSizes) {
            QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(side)))
                << QStringLiteral("share/icons/hicolor/%1x%1/apps/norvellix.png").arg(side);
        }
    }

    void tree_holds_the_installed_files()
    {
        QFETCH(QString, file);
        QVERIFY2(QFileInfo(installed(file)).isFile(), qPrintable(file));
    }

    // lib/norvellix holds the program alone: files that are the same on every architecture go
    // under share/norvellix, as Debian keeps them.
    void program_folder_holds_the_program_alone()
    {
        QCOMPARE(QDir(installed(QStringLiteral("lib/norvellix"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("norvellix") });
    }

    void only_loaded_resources_are_installed_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("art sources") << QStringLiteral("art");
        // The folder a program run from the source tree makes for itself; empty, it would be an
        // empty folder in the package.
        QTest::newRow("source tree's icons") << QStringLiteral("icons");
        // Compiled into the program.
        QTest::newRow("arrows") << QStringLiteral("arrows");
        QTest::newRow("check marks") << QStringLiteral("checks");
    }

    void only_loaded_resources_are_installed()
    {
        QFETCH(QString, folder);
        QVERIFY(!QFileInfo::exists(installed(QStringLiteral("share/norvellix/") + folder)));
    }

    // Debian's form for compressed documentation: best compression and a header without the
    // file name or a time stamp, so two builds of the same source give the same bytes.
    void compressed_files_are_reproducible_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("manual page") << QStringLiteral("share/man/man1/norvellix.1.gz");
        QTest::newRow("changelog") << QStringLiteral("share/doc/norvellix/changelog.gz");
    }

    void compressed_files_are_reproducible()
    {
        QFETCH(QString, file);
        QFile gz(installed(file));
        QVERIFY(gz.open(QIODevice::ReadOnly));
        const QByteArray header = gz.read(10);
        QCOMPARE(header.size(), 10);
        QCOMPARE(header.left(3), QByteArray("\x1f\x8b\x08", 3));
        QCOMPARE(header.at(3) & 0x08, 0); // no file name
        QCOMPARE(header.mid(4, 4), QByteArray(4, '\0')); // no time stamp
        QCOMPARE(static_cast<int>(header.at(8)), 2); // best compression
    }

    // Every option the program lists in its --help has its entry in the manual page, and the
    // page names the version the program reports.
    void manual_page_covers_the_program()
    {
        const QString page = QString::fromUtf8(gunzip(installed(QStringLiteral("share/man/man1/norvellix.1.gz"))));
        QVERIFY(page.startsWith(QStringLiteral(".TH NORVELLIX 1 ")));
        const QString program = installed(QStringLiteral("bin/norvellix"));
        const QString version = QString::fromUtf8(output_of(program, { QStringLiteral("--version") })).trimmed();
        QVERIFY2(version.startsWith(QStringLiteral("Norvellix ")), qPrintable(version));
        QVERIFY2(page.section(QLatin1Char('\n'), 0, 0).contains(QLatin1Char('"') + version + QLatin1Char('"')),
            qPrintable(page.section(QLatin1Char('\n'), 0, 0)));
        for (const char *section : { "SYNOPSIS", "OPTIONS", "SIGNALS", "EXIT STATUS", "ENVIRONMENT", "FILES" })
            QVERIFY2(page.contains(QStringLiteral(".SH ") + QString::fromLatin1(section)), section);

        const QString help = QString::fromUtf8(output_of(program, { QStringLiteral("--help") }));
        const QRegularExpression option(
            QStringLiteral("^\\s+-(\\w), --([\\w-]+)"), QRegularExpression::MultilineOption);
        int options = 0;
        for (auto match = option.globalMatch(help); match.hasNext(); ++options) {
            const QRegularExpressionMatch found = match.next();
            // In the page's roff a dash is written "\-".
            const QString entry
                = QStringLiteral(".BR \\-%1 \", \" \\-\\-%2")
                      .arg(found.captured(1), found.captured(2).replace(QLatin1Char('-'), QStringLiteral("\\-")));
            QVERIFY2(page.contains(entry), qPrintable(entry));
        }
        QVERIFY2(options >= 3, qPrintable(help));
    }

    // GNOME Shell runs the extension only once the user enables it: the texts a user of the package
    // reads give the command, with the extension's own name.
    void gnome_extension_enable_step_is_told_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("manual page") << QStringLiteral("share/man/man1/norvellix.1.gz");
        QTest::newRow("README.Debian") << QStringLiteral("share/doc/norvellix/README.Debian");
    }

    void gnome_extension_enable_step_is_told()
    {
        QFETCH(QString, file);
        const QStringList extensions = QDir(installed(QStringLiteral("share/gnome-shell/extensions")))
                                           .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(extensions.size(), 1);
        QString text;
        if (file.endsWith(QStringLiteral(".gz"))) {
            text = QString::fromUtf8(gunzip(installed(file)));
        } else {
            QFile plain(installed(file));
            QVERIFY(plain.open(QIODevice::ReadOnly));
            text = QString::fromUtf8(plain.readAll());
        }
        // roff writes a hyphen-minus as "\-".
        text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        QVERIFY2(text.contains(QStringLiteral("gnome-extensions enable ") + extensions.first()), qPrintable(file));
    }

    // man's own check of the page, as lintian runs it: no warning from groff.
    void manual_page_formats_without_warnings()
    {
        const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
        if (man.isEmpty())
            QSKIP("man is not installed");
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        process.setProcessEnvironment(environment);
        process.start(man,
            { QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"), QStringLiteral("-l"),
                QStringLiteral("-Tutf8"), QStringLiteral("-Z"),
                installed(QStringLiteral("share/man/man1/norvellix.1.gz")) });
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardError()), QString());
    }

    // The changelog's latest entry is this version: a release without its entry fails here.
    void changelog_starts_with_this_version()
    {
        const QString changelog
            = QString::fromUtf8(gunzip(installed(QStringLiteral("share/doc/norvellix/changelog.gz"))));
        const QString program = installed(QStringLiteral("bin/norvellix"));
        const QString version = QString::fromUtf8(output_of(program, { QStringLiteral("--version") }))
                                    .trimmed()
                                    .section(QLatin1Char(' '), 1);
        QVERIFY(!version.isEmpty());
        QVERIFY2(changelog.startsWith(QStringLiteral("norvellix (%1) ").arg(version)),
            qPrintable(changelog.section(QLatin1Char('\n'), 0, 0)));
        const QRegularExpression trailer(
            QStringLiteral(
                "^ -- [^<>]+ <[^<>@]+@[^<>@]+>  \\w{3}, \\d{2} \\w{3} \\d{4} \\d{2}:\\d{2}:\\d{2} [+-]\\d{4}$"),
            QRegularExpression::MultilineOption);
        QVERIFY2(trailer.match(changelog).hasMatch(), qPrintable(changelog));
    }

    // The machine-readable copyright file carries the notice of every vendored third-party
    // folder, so a new one cannot ship without its licence.
    void copyright_covers_the_vendored_sources()
    {
        QFile file(installed(QStringLiteral("share/doc/norvellix/copyright")));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString copyright = QString::fromUtf8(file.readAll());
        QVERIFY(copyright.startsWith(
            QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")));
        QVERIFY(copyright.contains(QStringLiteral("\nFiles: *\n")));
        const QStringList vendored
            = QDir(kSourceDir + QStringLiteral("/third_party")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY(!vendored.isEmpty());
        for (const QString &folder : vendored) {
            const QString paragraph = QStringLiteral("\nFiles: third_party/%1/*\n").arg(folder);
            QVERIFY2(copyright.contains(paragraph), qPrintable(folder));
        }
    }

    // Every Files pattern names files that exist: in the source tree, or, for the client code
    // generated at build time, in the build folder (build-package/ in the file, this build's
    // folder here). The header says where the source comes from.
    void copyright_names_real_files()
    {
        QFile file(installed(QStringLiteral("share/doc/norvellix/copyright")));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QString copyright = QString::fromUtf8(file.readAll());
        const QString header = copyright.section(QStringLiteral("\n\n"), 0, 0);
        QVERIFY2(QRegularExpression(QStringLiteral("^Source: \\S+$"), QRegularExpression::MultilineOption)
                     .match(header)
                     .hasMatch(),
            qPrintable(header));
        QStringList patterns;
        bool in_files = false;
        for (const QString &line : copyright.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("Files: "))) {
                in_files = true;
                patterns += line.mid(7).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            } else if (in_files && line.startsWith(QLatin1Char(' '))) {
                patterns += line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            } else {
                in_files = false;
            }
        }
        QVERIFY(patterns.size() > 3);
        const QString generated = QStringLiteral("build-package/");
        for (const QString &pattern : std::as_const(patterns)) {
            const QString path = pattern.startsWith(generated)
                ? QStringLiteral(NORVELLIX_BUILD_TREE "/") + pattern.mid(generated.size())
                : kSourceDir + QLatin1Char('/') + pattern;
            const bool found = path.endsWith(QStringLiteral("/*"))
                ? !QDir(path.chopped(2)).isEmpty(QDir::Files)
                : QFileInfo(path).isFile();
            QVERIFY2(found, qPrintable(pattern));
        }
    }

    // A release build carries Debian's hardening: checked libc calls, the stack protector, and a
    // position-independent executable whose relocations are bound at start and then read-only.
    void release_build_is_hardened()
    {
        if (!QStringLiteral("Release RelWithDebInfo MinSizeRel")
                 .split(QLatin1Char(' '))
                 .contains(QStringLiteral(NORVELLIX_BUILD_TYPE)))
            QSKIP("hardening is for release builds");
        const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
        if (readelf.isEmpty())
            QSKIP("readelf is not installed (binutils)");
        const QString program = installed(QStringLiteral("lib/norvellix/norvellix"));
        int status = -1;
        const QString header
            = QString::fromUtf8(output_of(readelf, { QStringLiteral("-W"), QStringLiteral("-h"), program }, &status));
        QCOMPARE(status, 0);
        QVERIFY2(header.contains(QRegularExpression(QStringLiteral("Type:\\s+DYN"))), qPrintable(header));
        const QString dynamic
            = QString::fromUtf8(output_of(readelf, { QStringLiteral("-W"), QStringLiteral("-d"), program }));
        QVERIFY2(dynamic.contains(QStringLiteral("BIND_NOW")), qPrintable(dynamic));
        QVERIFY2(dynamic.contains(QRegularExpression(QStringLiteral("\\(FLAGS_1\\)\\s+Flags:.*\\bPIE\\b"))),
            qPrintable(dynamic));
        const QString segments
            = QString::fromUtf8(output_of(readelf, { QStringLiteral("-W"), QStringLiteral("-l"), program }));
        QVERIFY(segments.contains(QStringLiteral("GNU_RELRO")));
        const QString symbols
            = QString::fromUtf8(output_of(readelf, { QStringLiteral("-W"), QStringLiteral("--dyn-syms"), program }));
        QVERIFY2(symbols.contains(QRegularExpression(QStringLiteral("\\b__\\w+_chk\\b"))), "no fortified libc call");
        QVERIFY(symbols.contains(QStringLiteral("__stack_chk_fail")));
    }

    // bin/norvellix is a relative link, so the tree can move; the program resolves it through
    // /proc/self/exe and finds its resources under share/norvellix of the same prefix.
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
        QCOMPARE(QFileInfo(layout.RESOURCES_DIR).canonicalFilePath(),
            QFileInfo(installed(QStringLiteral("share/norvellix"))).canonicalFilePath());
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

// lintian on the Debian package that `cpack -G DEB` makes from this build, as a maintainer would
// run it. Making and checking the package takes a minute or two, so the class runs on its own as
// the CTest entry test_package (NORVELLIX_TEST_ONLY=TestDebianPackage), not with the rest of
// test_program.
class TestDebianPackage : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> output_;
    QString deb_;

private slots:
    void initTestCase()
    {
        if (qgetenv("NORVELLIX_TEST_ONLY") != "TestDebianPackage")
            QSKIP("runs as the CTest entry test_package");
        for (const char *tool : { "lintian", "dpkg-shlibdeps" }) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps adds it)")
                                     .arg(QString::fromLatin1(tool))));
        }
        output_ = std::make_unique<QTemporaryDir>();
        QVERIFY(output_->isValid());
        QProcess cpack;
        cpack.setProcessChannelMode(QProcess::MergedChannels);
        cpack.start(QStringLiteral(NORVELLIX_CPACK_COMMAND),
            { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                QStringLiteral(NORVELLIX_BUILD_TREE "/CPackConfig.cmake"), QStringLiteral("-B"), output_->path() });
        QVERIFY(cpack.waitForStarted());
        QVERIFY(cpack.waitForFinished(600000));
        QVERIFY2(cpack.exitStatus() == QProcess::NormalExit && cpack.exitCode() == 0, cpack.readAll().constData());
        const QStringList debs = QDir(output_->path()).entryList({ QStringLiteral("norvellix_*.deb") }, QDir::Files);
        QCOMPARE(debs.size(), 1);
        deb_ = output_->filePath(debs.first());
    }

    // No error, no warning and no information tag: the package as a Debian maintainer would
    // accept it.
    void lintian_finds_nothing()
    {
        QProcess lintian;
        lintian.start(QStringLiteral("lintian"),
            { QStringLiteral("--display-info"), QStringLiteral("--tag-display-limit"), QStringLiteral("0"), deb_ });
        QVERIFY(lintian.waitForStarted());
        QVERIFY(lintian.waitForFinished(600000));
        QCOMPARE(lintian.exitStatus(), QProcess::NormalExit);
        QStringList tags;
        for (const QByteArray &line : lintian.readAllStandardOutput().split('\n')) {
            if (QRegularExpression(QStringLiteral("^[EWI]: ")).match(QString::fromUtf8(line)).hasMatch())
                tags.append(QString::fromUtf8(line));
        }
        QVERIFY2(tags.isEmpty(), qPrintable(tags.join(QLatin1Char('\n'))));
        QCOMPARE(lintian.exitCode(), 0);
    }

    // A GNOME user who reads only the package description learns the extension's enable step, on
    // a verbatim line of its own (two leading blanks) that front ends do not join to the text.
    void description_tells_the_gnome_enable_step()
    {
        const QByteArray description
            = output_of(QStringLiteral("dpkg-deb"), { QStringLiteral("--field"), deb_, QStringLiteral("Description") });
        QVERIFY2(description.contains("\n  gnome-extensions enable norvellix-foreground@quastrel.com\n"),
            description.constData());
    }

    // Installed-Size is what the files take, each counted once (the link bin/norvellix as a link,
    // not as a second program), as dpkg-gencontrol counts it: the files' sizes, the links'
    // targets, 1 KiB a folder.
    void installed_size_counts_each_file_once()
    {
        const QByteArray listing = output_of(QStringLiteral("dpkg-deb"), { QStringLiteral("--contents"), deb_ });
        qint64 bytes = 0;
        qint64 program = 0;
        for (const QByteArray &line : listing.split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 6 || fields.at(5) == "./")
                continue;
            if (line.startsWith('d')) {
                bytes += 1024;
            } else if (line.startsWith('l')) {
                QVERIFY2(fields.size() == 8 && fields.at(6) == "->", line.constData());
                bytes += fields.at(7).size();
            } else {
                bytes += fields.at(2).toLongLong();
                if (fields.at(5) == "./usr/lib/norvellix/norvellix")
                    program = fields.at(2).toLongLong();
            }
        }
        QVERIFY(program > 0);
        QVERIFY(listing.contains("./usr/bin/norvellix -> ../lib/norvellix/norvellix"));
        const QByteArray size = output_of(
            QStringLiteral("dpkg-deb"), { QStringLiteral("--field"), deb_, QStringLiteral("Installed-Size") })
                                    .trimmed();
        QCOMPARE(size.toLongLong(), (bytes + 1023) / 1024);
    }

    void cleanupTestCase() { output_.reset(); }
};

NORVELLIX_TEST_CLASS(TestArtwork)
NORVELLIX_TEST_CLASS(TestInstallTree)
NORVELLIX_TEST_CLASS(TestDebianPackage)

#include "test_install_tree.moc"
