#pragma once

#include "support/temp_data_dir.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <vector>

class QProcess;

namespace norvellix::test {

// A private headless desktop compositor for one test: its own session bus (dbus-daemon), runtime
// folder and home, no GPU and no XWayland. start() points WAYLAND_DISPLAY, XDG_RUNTIME_DIR,
// DBUS_SESSION_BUS_ADDRESS and XDG_CURRENT_DESKTOP at it and unsets DISPLAY until the object is
// destroyed, which also ends the compositor, the bus and every client started here.
class HeadlessDesktop {
public:
    virtual ~HeadlessDesktop();
    HeadlessDesktop(const HeadlessDesktop &) = delete;
    HeadlessDesktop &operator=(const HeadlessDesktop &) = delete;

    // False with error() set when a tool is missing or the compositor does not come up.
    bool start();
    QString error() const { return error_; }
    std::int64_t pid() const;
    // Ends the compositor at once (the bus stays).
    void kill_compositor();
    // The test's own connection to the private session bus.
    QDBusConnection bus() const { return bus_; }
    QString bus_address() const { return bus_address_; }

    // Starts a native terminal with this application ID and title, running `command` (by default
    // one that only waits). `program` is the path to run it from (a renamed copy of
    // terminal_program() names the process). The client is owned by this object; nullptr when it
    // does not start.
    QProcess *start_terminal(const QString &app_id, const QString &title, const QString &program = {},
        const QStringList &command = { QStringLiteral("sleep"), QStringLiteral("600") });
    // Gives the focus to the window with this application ID; true when the request was taken
    // (the compositor acts on it shortly after). False where the compositor takes none.
    virtual bool activate(const QString &app_id) = 0;
    // User input, as a key press would give it.
    virtual bool simulate_input() = 0;

    // The path of the terminal's binary, for tests that copy it under another name.
    virtual QString terminal_program() const;

protected:
    HeadlessDesktop();
    // The terminal's arguments.
    virtual QStringList terminal_arguments(const QString &app_id, const QString &title, const QStringList &command);
    // Starts the compositor in `compositor_` with `environment`; true when it is ready for
    // clients and on the bus.
    virtual bool start_compositor(QProcessEnvironment environment) = 0;
    virtual QString desktop_name() const = 0;
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
        const QList<QVariant> &arguments = {}) const;
    QString runtime_path() const { return runtime_.path(); }
    QString home_path() const { return home_.path(); }

    std::unique_ptr<QProcess> compositor_;
    QString wayland_display_;
    QString error_;

private:
    QTemporaryDir runtime_;
    QTemporaryDir home_;
    std::unique_ptr<QProcess> bus_daemon_;
    QString bus_address_;
    QString connection_name_;
    QDBusConnection bus_ { QString() };
    std::vector<std::unique_ptr<QProcess>> clients_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// KWin 5.27 (kwin_wayland --virtual). Activation goes through a KWin script of the test's own.
// foot does not run under it here, so its terminal is weston-terminal: every window has the
// application ID "org.freedesktop.weston.wayland-terminal", and the title is set by the command.
class HeadlessKWin final : public HeadlessDesktop {
public:
    // Here the key is a window's title (or resource class).
    bool activate(const QString &title) override;
    QString terminal_program() const override;
    // Through KWin's screen-saver interface, which ends the idle state like real input.
    bool simulate_input() override;
    // Whether KWin has a script loaded under this name.
    bool script_loaded(const QString &name) const;
    // Loads and starts a script of the test's own under `name`, as any client of the bus may.
    bool run_script(const QString &name, const QString &source);

protected:
    bool start_compositor(QProcessEnvironment environment) override;
    QString desktop_name() const override { return QStringLiteral("KDE"); }
    QStringList terminal_arguments(const QString &app_id, const QString &title, const QStringList &command) override;

private:
    QTemporaryDir scripts_;
    QString kwin_copy_;
    int shells_ = 0;
};

// GNOME Shell 43 (--headless --virtual-monitor) with the program's extension installed and
// enabled in its private home. It has its own stand-in system bus, and the overview it opens at
// start is closed. It takes no activation requests: a new window gets the focus, and a closed
// one hands it back.
class HeadlessGnomeShell final : public HeadlessDesktop {
public:
    ~HeadlessGnomeShell() override;
    // Through Mutter's remote-desktop interface: one key press and release.
    bool simulate_input() override;
    bool activate(const QString &app_id) override;

protected:
    bool start_compositor(QProcessEnvironment environment) override;
    QString desktop_name() const override { return QStringLiteral("GNOME"); }

private:
    std::unique_ptr<QProcess> system_bus_;
};

} // namespace norvellix::test
