#include "platform/quit_signals.h"

#include "platform/platform.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace norvellix {

#if defined(Q_OS_UNIX)

namespace {

constexpr std::array<int, 5> kQuitSignals { SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2 };

// Made once and never closed: a handler may run at any moment until the process ends.
int g_pipe[2] = { -1, -1 };
bool g_watched = false;

extern "C" void on_quit_signal(int signal_number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // A full pipe already holds a request; this one is not needed.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// Reads every waiting byte; the last signal number read, or 0.
int drain_pipe()
{
    unsigned char buffer[16];
    int last = 0;
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], buffer, sizeof buffer);
        if (n > 0) {
            last = buffer[n - 1];
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return last;
}

} // namespace

void install_quit_signal_handlers()
{
    if (g_pipe[0] >= 0)
        return;
    int ends[2] = { -1, -1 };
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw PlatformError(std::string("cannot create the quit signal pipe: ") + std::strerror(errno));
    g_pipe[0] = ends[0];
    g_pipe[1] = ends[1];
    struct sigaction action { };
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kQuitSignals.size(); ++i) {
        if (::sigaction(kQuitSignals[i], &action, nullptr) != 0) {
            // The handlers installed so far stay: the pipe they write to stays too, and the
            // next call tries the rest again.
            const int error = errno;
            throw PlatformError(std::string("cannot install the quit signal handler: ") + std::strerror(error));
        }
    }
}

int take_pending_quit_signal()
{
    return g_pipe[0] >= 0 ? drain_pipe() : 0;
}

QuitSignalWatcher::QuitSignalWatcher(QObject *parent)
    : QObject(parent)
{
    if (g_watched)
        throw PlatformError("quit signals are already watched");
    install_quit_signal_handlers();
    g_watched = true;
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignalWatcher::drain);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    // The handlers stay: a request from now on waits in the pipe instead of ending the process.
    delete notifier_;
    g_watched = false;
}

void QuitSignalWatcher::drain()
{
    if (const int last = drain_pipe())
        Q_EMIT quit_requested(last);
}

#else

QuitSignalWatcher::QuitSignalWatcher(QObject *parent)
    : QObject(parent)
{
}

QuitSignalWatcher::~QuitSignalWatcher() = default;

void QuitSignalWatcher::drain()
{
}

void install_quit_signal_handlers()
{
}

int take_pending_quit_signal()
{
    return 0;
}

#endif

void ignore_broken_pipes()
{
    struct sigaction action { };
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace norvellix
