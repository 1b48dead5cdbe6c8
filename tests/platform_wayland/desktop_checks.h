#pragma once

#include "platform/platform.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QProcess;

namespace norvellix::test {

// What a desktop backend reports for its foreground window: application ID (window class),
// title and process.
struct Seen {
    QString app_id;
    QString title;
    std::int64_t pid = 0;
};

template <typename Desktop> Seen seen(Desktop &desktop)
{
    const std::optional<ForegroundWindow> window = desktop.foreground();
    if (!window)
        return {};
    return { desktop.window_class(window->window_id), window->title, window->pid };
}

// The platform as the program builds it on this desktop: `Desktop` gives the foreground, the idle
// time and the window control, sees window processes, and names `core_pid` as the display's own.
// Reports through QTest: the caller checks QTest::currentTestFailed().
template <typename Desktop> void expect_platform_of(const Platform &platform, std::int64_t core_pid)
{
    QVERIFY(dynamic_cast<Desktop *>(platform.foreground.get()));
    QVERIFY(platform.idle->available());
    QVERIFY(platform.foreground->sees_window_processes());
    QVERIFY(dynamic_cast<Desktop *>(platform.window_control.get()));
    QCOMPARE(platform.foreground->display_core_pids(), std::vector<std::int64_t> { core_pid });
}

// A terminal command that waits for a line on the FIFO `fifo`, then renames its window to
// "Renamed" and keeps running.
QStringList rename_on_line(const QString &fifo);

// The program as a user starts it on a native session: --minimized on a private data folder,
// without an X display. Once monitoring has started, the first window stays in front for `first_ms`;
// then `switch_to_second` is called, which returns once the second window is (or was asked to
// be) in front; after three more seconds the program is ended with SIGTERM.
struct RecordedRun {
    // Empty when the program started, the switch was made and the program ended with status 0.
    QString failure;
    QByteArray output;
    // Whole seconds each window was in front, as the test's clock saw them.
    std::vector<std::int64_t> seconds;
    // The stored rows of use (not idle), in order: application name and seconds.
    std::vector<std::pair<QString, std::int64_t>> rows;
};
RecordedRun record_two_windows(const std::function<bool()> &switch_to_second, int first_ms);
// Empty when the rows name `names` in order, each within a second of the time seen; otherwise
// what differs, with the program's output.
QString compare_rows(const RecordedRun &run, const QStringList &names);

// Starts the app lock on the live desktop with "Discord" blocked and checks that `blocked`'s
// window is closed and its process ended, one "blocked" event signalled and stored, and `other`
// left running. Reports through QTest: the caller checks QTest::currentTestFailed().
void expect_blocked_window_closed(QProcess *blocked, QProcess *other);

} // namespace norvellix::test
