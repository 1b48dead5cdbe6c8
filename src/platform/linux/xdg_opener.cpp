#include "platform/linux/xdg_opener.h"

#include "platform/linux/linux_app_launcher.h"
#include "platform/process_launcher.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
// glibc's header lacks the C++ guards.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

namespace norvellix {

namespace {

// The end of the opener's error text that is kept for the reason.
constexpr qsizetype kKeptErrorBytes = 2048;
constexpr qsizetype kShownErrorChars = 160;

// What one run of the opener came to, filled in by the thread that watches it.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    int status = 0; // as waitpid gives it
    QByteArray error_text;
};

// Waits for the opener to end, reaps it and publishes its status with what it wrote to its
// standard error; then reads the error pipe to its end (a program the opener started may hold
// it for its whole life) and drops what comes. The pipe's read end does not block.
void watch_opener(pid_t pid, int error_fd, const std::shared_ptr<Watch> &watch)
{
    const int process_fd = ::pidfd_open(pid, 0);
    bool reaped = false;
    bool pipe_open = true;
    QByteArray said;
    char buffer[4096];
    // Reads what is there now; false once the pipe has ended.
    const auto read_available = [&] {
        for (;;) {
            const ssize_t got = ::read(error_fd, buffer, sizeof buffer);
            if (got > 0) {
                if (!reaped) {
                    said.append(buffer, static_cast<qsizetype>(got));
                    if (said.size() > kKeptErrorBytes)
                        said.remove(0, said.size() - kKeptErrorBytes);
                }
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            return !(got == 0 || errno != EAGAIN);
        }
    };
    const auto reap = [&](int options) {
        int status = 0;
        pid_t done = 0;
        do
            done = ::waitpid(pid, &status, options);
        while (done < 0 && errno == EINTR);
        if (done == 0)
            return;
        if (pipe_open)
            pipe_open = read_available();
        std::lock_guard lock(watch->mutex);
        watch->ended = true;
        watch->status = done == pid ? status : 0;
        watch->error_text = said;
        reaped = true;
        watch->changed.notify_all();
    };
    while (!reaped || pipe_open) {
        pollfd fds[2] {};
        nfds_t count = 0;
        if (pipe_open)
            fds[count++] = { error_fd, POLLIN, 0 };
        const bool watch_process = !reaped && process_fd >= 0;
        if (watch_process)
            fds[count++] = { process_fd, POLLIN, 0 };
        // Without a process descriptor (an old kernel) the end is looked for twice a second, but
        // only until the opener has ended.
        const int timeout = !reaped && process_fd < 0 ? 500 : -1;
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (pipe_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            pipe_open = read_available();
        const bool process_ended = watch_process && (fds[count - 1].revents & POLLIN);
        if (!reaped)
            reap(process_ended ? 0 : WNOHANG);
    }
    if (!reaped)
        reap(0);
    ::close(error_fd);
    if (process_fd >= 0)
        ::close(process_fd);
}

// The last line the opener wrote to its standard error, shortened for a reply.
QString last_error_line(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const QString line = QString::fromUtf8(*it).trimmed();
        if (!line.isEmpty())
            return line.size() > kShownErrorChars ? line.left(kShownErrorChars) + QStringLiteral("…") : line;
    }
    return {};
}

// The reason for an opener's exit status, by xdg-open's documented codes.
QString reason_for(int status, const QByteArray &error_text)
{
    QString reason;
    if (WIFSIGNALED(status)) {
        reason = QStringLiteral("the desktop's opener was stopped by signal %1").arg(WTERMSIG(status));
    } else {
        switch (WEXITSTATUS(status)) {
        case 1:
            reason = QStringLiteral("the desktop's opener did not understand the request");
            break;
        case 2:
            reason = QStringLiteral("the desktop's opener could not find it");
            break;
        case 3:
            reason = QStringLiteral("no program on this desktop is set up to open it");
            break;
        case 4:
            reason = QStringLiteral("the program that should open it failed");
            break;
        default:
            reason = QStringLiteral("the desktop's opener failed with status %1").arg(WEXITSTATUS(status));
            break;
        }
    }
    const QString said = last_error_line(error_text);
    if (!said.isEmpty())
        reason += QStringLiteral(" (") + said + QLatin1Char(')');
    return reason;
}

[[noreturn]] void refuse(const QString &reason)
{
    // No error number: the reason is the whole story, never "no such file".
    throw PlatformError(reason.toStdString(), 0);
}

} // namespace

XdgOpener::XdgOpener(std::shared_ptr<DesktopOpener> fallback, int verdict_ms, QString program)
    : fallback_(std::move(fallback))
    , verdict_ms_(verdict_ms)
    , program_(std::move(program))
{
}

void XdgOpener::open_path(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString program = QStandardPaths::findExecutable(program_, absolute_path_entries());
    if (program.isEmpty()) {
        if (!fallback_ || !fallback_->open_url(QUrl::fromLocalFile(absolute)))
            refuse(QStringLiteral("this desktop has no program to open files with (%1 is not installed)").arg(program_));
        return;
    }
    run(program, absolute);
}

bool XdgOpener::open_url(const QUrl &url)
{
    const QString program = QStandardPaths::findExecutable(program_, absolute_path_entries());
    if (program.isEmpty()) {
        if (!fallback_ || !fallback_->open_url(url))
            refuse(QStringLiteral("no web browser could be started (%1 is not installed)").arg(program_));
        return true;
    }
    run(program, url.toString(QUrl::FullyEncoded));
    return true;
}

void XdgOpener::run(const QString &program, const QString &argument)
{
    int error_pipe[2] = { -1, -1 };
    if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
        refuse(QStringLiteral("the desktop's opener could not be started (%1)")
                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    ::fcntl(error_pipe[0], F_SETFL, ::fcntl(error_pipe[0], F_GETFL) | O_NONBLOCK);

    // The environment every program it starts gets.
    const QProcessEnvironment environment = started_program_environment();
    std::vector<std::string> variables;
    for (const QString &entry : environment.toStringList())
        variables.push_back(entry.toLocal8Bit().toStdString());
    std::vector<char *> envp;
    for (std::string &entry : variables)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = QFile::encodeName(program).toStdString();
    std::string item = argument.toLocal8Bit().toStdString();
    char *argv[] = { path.data(), item.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, error_pipe[1], 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(error_pipe[1]);
    if (spawned != 0) {
        ::close(error_pipe[0]);
        refuse(QStringLiteral("the desktop's opener could not be started (%1)")
                   .arg(QString::fromLocal8Bit(std::strerror(spawned))));
    }

    auto watch = std::make_shared<Watch>();
    std::thread(watch_opener, pid, error_pipe[0], watch).detach();
    std::unique_lock lock(watch->mutex);
    if (!watch->changed.wait_for(lock, std::chrono::milliseconds(verdict_ms_), [&] { return watch->ended; }))
        return; // still running: the item went to a program that keeps going
    if (WIFEXITED(watch->status) && WEXITSTATUS(watch->status) == 0)
        return;
    refuse(reason_for(watch->status, watch->error_text));
}

} // namespace norvellix
