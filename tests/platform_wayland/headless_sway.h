#pragma once

#include "support/temp_data_dir.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace norvellix::test {

// A private headless sway for one test: no GPU, no input devices, no XWayland, its runtime folder
// in a temporary directory. sway refuses to run as root, so under root it runs as "nobody"
// (setpriv); the test itself still reaches its sockets. start() points WAYLAND_DISPLAY,
// XDG_RUNTIME_DIR and SWAYSOCK at it until the object is destroyed, which also ends sway and
// every client started here.
class HeadlessSway {
public:
    HeadlessSway();
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway &) = delete;
    HeadlessSway &operator=(const HeadlessSway &) = delete;

    // False with error() set when a tool is missing or sway does not come up.
    bool start();
    QString error() const { return error_; }
    std::int64_t pid() const;

    // Starts a native terminal (foot) with this application ID and title, running `command`
    // (by default one that only waits, so nothing changes the title), and waits until its window
    // is mapped. `program` is the path to run it from (a renamed copy names the process). Returns
    // the client's process, which this object owns; nullptr on failure.
    QProcess *start_terminal(const QString &app_id, const QString &title, const QString &program = {},
        const QStringList &command = { QStringLiteral("sleep"), QStringLiteral("600") });
    // Runs one sway command (swaymsg); true when sway accepted it.
    bool command(const QString &text);
    // Types into the focused window through a virtual keyboard (wtype): user input. `keys` are
    // wtype's arguments; by default one letter.
    bool type_keys(const QStringList &keys = { QStringLiteral("x") });
    // Whether a window with this application ID is mapped (from sway's tree).
    bool has_window(const QString &app_id);

    // The path of the foot binary, for tests that copy it under another name.
    static QString terminal_program();

private:
    bool run_tool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);

    QTemporaryDir runtime_;
    std::unique_ptr<QProcess> sway_;
    std::vector<std::unique_ptr<QProcess>> clients_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    QString wayland_display_;
    QString sway_socket_;
    QString error_;
};

} // namespace norvellix::test
