#include "assistant/companion/buddy_widget.h"
#include "assistant/companion/resource_roots.h"
#include "config.h"
#include "support/diag_capture.h"
#include "support/scoped_config.h"
#include "support/temp_data_dir.h"
#include "support/temp_resource_roots.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QTest>

using namespace norvellix;
using test::TempResourceRoots;

namespace {

// A looping GIF89a of two 2 x 1 frames, black pixels, a tenth of a second each: not square, so a
// scaled frame shows whether it was stretched.
const QByteArray kGif = QByteArray::fromHex("47494638396102000100800000000000ffffff"
                                            "21ff0b4e45545343415045322e300301000000" // loop for ever
                                            "21f904000a000000" // 100 ms
                                            "2c000000000200010000" // image descriptor
                                            "0202040a00" // LZW size 2: clear, 0, 0, end
                                            "21f904000a000000"
                                            "2c000000000200010000"
                                            "0202040a00"
                                            "3b");
// The same picture cut off after its colour table, as a failed download leaves it.
const QByteArray kBrokenGif = QByteArray::fromHex("47494638396102000100800000000000ffffff2c00");

const QString kStates = QStringLiteral("images/buddy/states/");

QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// What the label shows: "none", "gif", or the name of the still's colour.
QString shown(const BuddyWidget &widget)
{
    if (widget.label->isHidden())
        return QStringLiteral("none");
    if (widget.label->movie())
        return QStringLiteral("gif");
    const QImage image = widget.label->pixmap().toImage();
    if (image.isNull())
        return QStringLiteral("empty");
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    for (const char *name : { "red", "lime", "blue" }) {
        if (centre.rgb() == QColor(QLatin1String(name)).rgb())
            return QString::fromLatin1(name);
    }
    return centre.name();
}

int colour_distance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

// The companion's optional art: where it is looked for, in which order, and how it is shown.
class TestBuddyArt : public QObject {
    Q_OBJECT

    test::TempDataDir dir_;
    Config config_ { true, QString(), dir_.path() + QStringLiteral("/app") };
    test::ScopedConfig registered_ { config_ };

    // Writes "root:relative:kind" files; root is user, configured, working or program, kind a
    // colour, "gif" or "broken".
    static bool place(const TempResourceRoots &roots, const QStringList &files)
    {
        for (const QString &file : files) {
            const QStringList parts = file.split(QLatin1Char(':'));
            const QString root = parts[0] == QLatin1String("user") ? roots.user()
                : parts[0] == QLatin1String("configured")          ? roots.configured()
                : parts[0] == QLatin1String("working")             ? roots.working()
                                                                   : roots.beside_program();
            const QString &kind = parts[2];
            const bool written = kind == QLatin1String("gif") ? TempResourceRoots::write(root, parts[1], kGif)
                : kind == QLatin1String("broken")
                ? TempResourceRoots::write(root, parts[1], kBrokenGif)
                : TempResourceRoots::write_png(root, parts[1], QSize(40, 40), QColor(kind));
            if (!written)
                return false;
        }
        return true;
    }

private Q_SLOTS:
    void roots_in_order_following_the_working_directory()
    {
        TempResourceRoots roots;
        QCOMPARE(ResourceRoots::roots(),
            QStringList({ roots.user(), roots.configured(), QDir::currentPath() + QStringLiteral("/resources"),
                roots.beside_program() }));
        const QString elsewhere = QFileInfo(roots.beside_program()).path();
        QVERIFY(QDir::setCurrent(elsewhere));
        QCOMPARE(ResourceRoots::roots().at(2), QDir::currentPath() + QStringLiteral("/resources"));
    }

    void state_asset_search_data()
    {
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected");
        // The user's own pictures win over the installed ones, which the package manager owns.
        QTest::newRow("user's data folder first")
            << "zephel"
            << "happy"
            << QStringList { "configured:" + kStates + "happy.png:red", "user:" + kStates + "happy.png:lime" }
            << "lime";
        QTest::newRow("configured root before the working directory")
            << "zephel"
            << "happy"
            << QStringList { "working:" + kStates + "happy.png:blue", "configured:" + kStates + "happy.png:red" }
            << "red";
        QTest::newRow("working directory before the program")
            << "zephel"
            << "happy"
            << QStringList { "program:" + kStates + "happy.png:blue", "working:" + kStates + "happy.png:lime" }
            << "lime";
        QTest::newRow("program folder alone")
            << "zephel"
            << "happy" << QStringList { "program:" + kStates + "happy.png:blue" } << "blue";
        QTest::newRow("relative path before root and file type")
            << "ember"
            << "happy"
            << QStringList { "configured:" + kStates + "happy.gif:gif",
                   "program:images/buddy/characters/ember/happy.png:lime" }
            << "lime";
        QTest::newRow("character states folder first")
            << "ember"
            << "idle"
            << QStringList { "configured:images/buddy/characters/ember/idle.png:red",
                   "working:images/buddy/characters/ember/states/idle.png:blue" }
            << "blue";
        QTest::newRow("gif before png") << "zephel"
                                        << "idle"
                                        << QStringList { "configured:" + kStates + "idle.png:red",
                                               "configured:" + kStates + "idle.gif:gif" }
                                        << "gif";
        QTest::newRow("broken gif yields to the png")
            << "zephel"
            << "idle"
            << QStringList { "configured:" + kStates + "idle.gif:broken", "configured:" + kStates + "idle.png:red" }
            << "red";
        QTest::newRow("upper-case gif is an animation")
            << "zephel"
            << "idle" << QStringList { "configured:" + kStates + "idle.GIF:gif" } << "gif";
        QTest::newRow("mixed-case still")
            << "zephel"
            << "sleepy" << QStringList { "working:" + kStates + "Sleepy.Png:blue" } << "blue";
        QTest::newRow("mood without a picture is drawn")
            << "zephel"
            << "idle" << QStringList { "configured:" + kStates + "happy.png:red" } << "none";
        QTest::newRow("character folders keep their case")
            << "ember"
            << "happy" << QStringList { "configured:images/buddy/characters/Ember/happy.png:red" } << "none";
        QTest::newRow("picture in the root of the art")
            << "zephel"
            << "concerned" << QStringList { "program:images/buddy/concerned.png:lime" } << "lime";
    }
    void state_asset_search()
    {
        QFETCH(QString, character);
        QFETCH(QString, state);
        QFETCH(QStringList, files);
        TempResourceRoots roots;
        QVERIFY(place(roots, files));
        BuddyWidget widget;
        widget.set_character(character);
        widget.set_state(state);
        QTEST(shown(widget), "expected");
        if (widget.label->movie()) {
            QCOMPARE(widget.label->movie(), widget.movie());
            QCOMPARE(widget.movie()->state(), QMovie::Running);
            // Stretched to the square, whatever the GIF's own shape.
            QCOMPARE(widget.movie()->currentPixmap().size(), QSize(84, 84));
        }
    }

    // Stills keep their aspect ratio within (size - 14) squared.
    void still_keeps_its_aspect_data()
    {
        QTest::addColumn<int>("buddy");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("scaled");
        QTest::newRow("wide in the window") << 96 << QSize(300, 100) << QSize(82, 27);
        QTest::newRow("tall in settings") << 56 << QSize(50, 200) << QSize(10, 42);
        QTest::newRow("small grows in the welcome") << 64 << QSize(10, 10) << QSize(50, 50);
    }
    void still_keeps_its_aspect()
    {
        QFETCH(int, buddy);
        QFETCH(QSize, picture);
        TempResourceRoots roots;
        QVERIFY(TempResourceRoots::write_png(roots.configured(), kStates + "happy.png", picture, Qt::red));
        BuddyWidget widget(buddy, 8);
        widget.set_state(QStringLiteral("happy"));
        QTEST(widget.label->pixmap().size(), "scaled");
    }

    // A folder reached from two roots (the working directory's resources is a link to the
    // configured one) is searched once, for state art and for characters alike.
    void linked_root_is_searched_once()
    {
        TempResourceRoots roots;
        QVERIFY(TempResourceRoots::write_png(roots.configured(), kStates + "idle.png", QSize(8, 8), Qt::red));
        QVERIFY(TempResourceRoots::add_character(roots.configured(), QStringLiteral("robot")));
        QVERIFY(QFile::link(roots.configured(), roots.working()));
        const QStringList candidates = ResourceRoots::candidates(kStates + "idle.png");
        // The user's and the program's, which are missing, and configured (= working) once.
        QCOMPARE(candidates.size(), 3);
        QVERIFY(!QFileInfo::exists(candidates.first()));
        QCOMPARE(candidates.at(1), QFileInfo(roots.configured() + "/" + kStates + "idle.png").canonicalFilePath());
        QVERIFY(!QFileInfo::exists(candidates.last()));
        QCOMPARE(ResourceRoots::subfolders(QStringLiteral("images/buddy/characters")), QStringList { "robot" });
    }

    // The generic picture shows from construction and stands in for every mood without a
    // picture of its own, whichever the companion; a mood picture takes its place while it lasts.
    void generic_picture_stands_in_for_moods_without_their_own()
    {
        TempResourceRoots roots;
        QVERIFY(TempResourceRoots::write_png(roots.user(), "images/buddy/buddy.png", QSize(20, 20), Qt::blue));
        QVERIFY(TempResourceRoots::write_png(roots.working(), kStates + "happy.png", QSize(8, 8), Qt::red));
        test::DiagCapture diag;
        BuddyWidget widget;
        QCOMPARE(shown(widget), QStringLiteral("blue"));
        QVERIFY(!diag.contains(QStringLiteral("Using state-drawn companion fallback")));
        widget.set_character(QStringLiteral("zephel"));
        widget.set_state(QStringLiteral("idle"));
        QCOMPARE(shown(widget), QStringLiteral("blue"));
        widget.set_character(QStringLiteral("moss"));
        QCOMPARE(shown(widget), QStringLiteral("blue"));
        widget.set_state(QStringLiteral("thinking"));
        QCOMPARE(shown(widget), QStringLiteral("blue"));
        widget.set_state(QStringLiteral("happy"));
        QCOMPARE(shown(widget), QStringLiteral("red"));
        widget.set_state(QStringLiteral("idle"));
        QCOMPARE(shown(widget), QStringLiteral("blue"));
        // Framed by the ring like any picture: nothing is drawn under it, nothing wakes the program.
        QVERIFY(!widget.is_animating());

        // Removed while the program runs: the moods are drawn again.
        QVERIFY(QFile::remove(roots.user() + "/images/buddy/buddy.png"));
        widget.set_state(QStringLiteral("happy"));
        widget.set_state(QStringLiteral("sleepy"));
        QCOMPARE(shown(widget), QStringLiteral("none"));
    }

    void drawn_without_any_picture()
    {
        TempResourceRoots roots;
        test::DiagCapture diag;
        BuddyWidget widget;
        QVERIFY(widget.label->isHidden());
        QCOMPARE(diag.lines(), QStringList { QStringLiteral("Using state-drawn companion fallback") });
    }

    // A folder of its own under the characters folder is a companion: listed after the four,
    // selectable, its picture framed by Zephel's ring, its other moods drawn as Zephel.
    void custom_character_folder()
    {
        TempResourceRoots roots;
        QVERIFY(TempResourceRoots::write_png(
            roots.beside_program(), "images/buddy/characters/robot/states/idle.png", QSize(30, 30), QColor("lime")));
        // One the user added in their own data folder comes first among the custom ones.
        QVERIFY(TempResourceRoots::add_character(roots.user(), QStringLiteral("pip")));
        QCOMPARE(BuddyWidget::available_characters(),
            QStringList({ "zephel", "ember", "glint", "moss", "pip", "robot" }));
        BuddyWidget robot;
        robot.set_character(QStringLiteral("robot"));
        QCOMPARE(robot.character_name(), QStringLiteral("robot"));
        QCOMPARE(shown(robot), QStringLiteral("lime"));
        const QImage framed = render(robot);
        // The ring crosses (18, 64), in Zephel's accent.
        QVERIFY(colour_distance(framed.pixelColor(18, 64), QColor(79, 139, 255)) < 60);
        QVERIFY(framed.pixelColor(18, 64).alpha() > framed.pixelColor(21, 64).alpha());

        BuddyWidget zephel;
        for (const QString &state : { QStringLiteral("happy"), QStringLiteral("sleepy") }) {
            robot.set_state(state);
            zephel.set_state(state);
            QCOMPARE(render(robot), render(zephel));
        }
    }

    // "Ember" beside "ember" is a companion of its own, drawn with Zephel's palette; only the
    // Zephel key itself turns orange when concerned.
    void folder_differing_in_case_is_another_character()
    {
        TempResourceRoots roots;
        QVERIFY(TempResourceRoots::add_character(roots.configured(), QStringLiteral("Ember")));
        QCOMPARE(BuddyWidget::available_characters().count(QStringLiteral("Ember")), 1);
        BuddyWidget custom;
        custom.set_character(QStringLiteral("Ember"));
        QCOMPARE(custom.character_name(), QStringLiteral("Ember"));
        BuddyWidget zephel;
        QCOMPARE(render(custom), render(zephel));
        custom.set_state(QStringLiteral("concerned"));
        zephel.set_state(QStringLiteral("concerned"));
        const QColor custom_centre = render(custom).pixelColor(63, 63);
        const QColor zephel_centre = render(zephel).pixelColor(63, 63);
        QVERIFY2(
            colour_distance(custom_centre, QColor(79, 139, 255)) < colour_distance(zephel_centre, QColor(79, 139, 255)),
            qPrintable(custom_centre.name()));
    }

    // Switching between two animated moods a thousand times leaves one movie alive, and a mood
    // drawn without art leaves no animation running.
    void movies_stay_bounded()
    {
        TempResourceRoots roots;
        QVERIFY(TempResourceRoots::write(roots.configured(), kStates + "idle.gif", kGif));
        QVERIFY(TempResourceRoots::write(roots.configured(), kStates + "happy.gif", kGif));
        BuddyWidget widget;
        for (int i = 0; i < 1000; ++i)
            widget.set_state(i % 2 ? QStringLiteral("idle") : QStringLiteral("happy"));
        QCOMPARE(widget.findChildren<QMovie *>().size(), 1);
        QCOMPARE(widget.label->movie(), widget.movie());
        QCOMPARE(widget.movie()->state(), QMovie::Running);
        widget.set_state(QStringLiteral("sleepy"));
        QVERIFY(widget.label->isHidden());
        for (QMovie *movie : widget.findChildren<QMovie *>())
            QCOMPARE(movie->state(), QMovie::NotRunning);
    }
};

NORVELLIX_TEST_CLASS(TestBuddyArt)
#include "test_buddy_art.moc"
