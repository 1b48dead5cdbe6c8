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

int g_pipe[2] = { -1, -1 };
struct sigaction g_previous[kQuitSignals.size()];

extern "C" void on_quit_signal(int signal_number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void close_pipe()
{
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

QuitSignalWatcher::QuitSignalWatcher(QObject *parent)
    : QObject(parent)
{
    if (g_pipe[0] >= 0)
        throw PlatformError("quit signals are already watched");
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        throw PlatformError(std::string("cannot create the quit signal pipe: ") + std::strerror(errno));
    }
    struct sigaction action { };
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kQuitSignals.size(); ++i) {
        if (::sigaction(kQuitSignals[i], &action, &g_previous[i]) != 0) {
            const int error = errno;
            while (i-- > 0)
                ::sigaction(kQuitSignals[i], &g_previous[i], nullptr);
            close_pipe();
            throw PlatformError(std::string("cannot install the quit signal handler: ") + std::strerror(error));
        }
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignalWatcher::drain);
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    for (size_t i = 0; i < kQuitSignals.size(); ++i)
        ::sigaction(kQuitSignals[i], &g_previous[i], nullptr);
    delete notifier_;
    close_pipe();
}

void QuitSignalWatcher::drain()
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
    if (last != 0)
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

#endif

void ignore_broken_pipes()
{
    struct sigaction action { };
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace norvellix
