#pragma once

#include <QObject>

class QSocketNotifier;

namespace norvellix {

// The termination requests SIGTERM, SIGINT and SIGHUP (the end of the desktop session), and
// SIGUSR1 and SIGUSR2 (whose default would end the program without saving), are caught from the
// first moment of the program to its end: the system's handler only writes one byte to a pipe,
// which a QuitSignalWatcher turns into a Qt signal. A request that comes while no watcher is
// listening (before the Qt application exists, or during the final clean-up) waits in the pipe,
// so no later request can end the program half-way through its stop.

// Installs the handlers for the rest of the process's life; later calls do nothing. Throws
// PlatformError when they cannot be installed.
void install_quit_signal_handlers();

// The last termination request that no watcher has reported, which counts as reported from now
// on; 0 when there is none.
int take_pending_quit_signal();

// Emits quit_requested from the event loop of the thread that created it, for each burst of
// requests received while it lives, and for one that was waiting when it was made. Installs the
// handlers when that was not done yet. One watcher at a time.
class QuitSignalWatcher final : public QObject {
    Q_OBJECT

public:
    // Throws PlatformError when the handlers cannot be installed or another watcher exists.
    explicit QuitSignalWatcher(QObject *parent = nullptr);
    ~QuitSignalWatcher() override;

Q_SIGNALS:
    void quit_requested(int signal_number);

private:
    void drain();

    QSocketNotifier *notifier_ = nullptr;
};

// Ignores SIGPIPE for the whole process: a write to a pipe whose reader went away (standard
// output into a closed pipe) then fails with EPIPE instead of ending the program.
void ignore_broken_pipes();

} // namespace norvellix
