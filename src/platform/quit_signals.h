#pragma once

#include <QObject>

class QSocketNotifier;

namespace norvellix {

// Turns the termination requests SIGTERM, SIGINT and SIGHUP (the end of the desktop session),
// and SIGUSR1 and SIGUSR2 (whose default would end the program without saving), into the Qt signal quit_requested, emitted by the event loop of the thread that created the
// watcher. The system's handler only writes one byte to a pipe. One watcher at a time; the
// previous handlers come back when it is destroyed.
class QuitSignalWatcher final : public QObject {
    Q_OBJECT

public:
    // Throws PlatformError when the handlers cannot be installed.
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
