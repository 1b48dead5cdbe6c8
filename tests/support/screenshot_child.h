#pragma once

#include "support/test_main.h"

#include <QObject>
#include <QString>

class QColor;
class QImage;
class QMainWindow;
class QWidget;

namespace norvellix {
class Config;
}

namespace norvellix::test {

// Names the screenshot folder; set only in the child that takes the screenshots.
inline constexpr char kShotDirVariable[] = "NORVELLIX_SCREENSHOT_DIR";

// Runs the test class `child_class` of this test program again, in a child process on a private
// Xvfb of `screen` ("WIDTHxHEIGHTxDEPTH") with the real X11 platform, passing `shot_dir` in the
// environment variable kShotDirVariable. With `window_manager`, openbox manages the display, so
// windows get their frames and dialogs their place over their parents, and xcompmgr composites it,
// so translucent windows show what lies behind them. The child's
// "screenshot: <path>" lines are echoed. Returns an empty text when the child passed, else what
// went wrong.
QString run_screenshot_child(
    const char *child_class, const QString &shot_dir, const QString &screen, bool window_manager = false);

// True inside the child run_screenshot_child starts.
bool in_screenshot_child();

// The base of a test class that runs only as the screenshot child: in the ordinary offscreen run
// its init() skips every test function.
class ScreenshotChildTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
};

// Takes the screenshots of the ordinary offscreen run: runs `child_class` (a ScreenshotChildTest)
// through run_screenshot_child. Registered with NORVELLIX_SCREENSHOT_TESTS.
class ScreenshotRunTest : public QObject {
    Q_OBJECT

public:
    ScreenshotRunTest(const char *child_class, const QString &shot_dir, const QString &screen, bool window_manager);

private Q_SLOTS:
    void screenshots_on_a_private_display();

private:
    const char *child_class_;
    QString shot_dir_;
    QString screen_;
    bool window_manager_;
};

struct ScreenshotRunRegistrar {
    ScreenshotRunRegistrar(const char *name, const char *child_class, const QString &shot_dir, const QString &screen,
        bool window_manager = false)
    {
        register_test_class(
            name, [=] { return std::make_unique<ScreenshotRunTest>(child_class, shot_dir, screen, window_manager); });
    }
};

// A "theme" column with the rows "dark" and "light".
void add_theme_rows();

// Themes the application as the program does before it builds a window: `theme` becomes the live
// palette of `cfg`, with the Fusion style and the application palette built from its colours.
void apply_theme(Config &cfg, const QString &theme);

// The top-level window as the shell builds it: the application's sheet (of the live palette) on
// `host`, `central` (when given) as its central widget, over the top-left 1280 x 800 of the
// screen. Shows it; true once it is exposed.
bool show_host(QMainWindow &host, QWidget *central = nullptr);

QImage grab_screen();

// How many pixels of `image` have exactly the colour `color`.
int count_color(const QImage &image, const QColor &color);

// Saves `shot` as `file_name` in the screenshot folder and names it on the test output.
bool save_shot(const QImage &shot, const QString &file_name);

} // namespace norvellix::test

// Registers the screenshot child class `Child` and, under the name `Run`, the test that runs it
// on a private Xvfb of `screen` ("WIDTHxHEIGHTxDEPTH"), saving into NORVELLIX_SCREENSHOT_DIR.
#define NORVELLIX_SCREENSHOT_TESTS(Run, Child, screen)                                                                 \
    NORVELLIX_TEST_CLASS(Child)                                                                                        \
    static const ::norvellix::test::ScreenshotRunRegistrar norvellix_screenshot_run_##Run(                             \
        #Run, #Child, QStringLiteral(NORVELLIX_SCREENSHOT_DIR), QStringLiteral(screen));

// The same with openbox managing the private display (frames, dialogs placed over their parents).
#define NORVELLIX_MANAGED_SCREENSHOT_TESTS(Run, Child, screen)                                                         \
    NORVELLIX_TEST_CLASS(Child)                                                                                        \
    static const ::norvellix::test::ScreenshotRunRegistrar norvellix_screenshot_run_##Run(                             \
        #Run, #Child, QStringLiteral(NORVELLIX_SCREENSHOT_DIR), QStringLiteral(screen), true);
