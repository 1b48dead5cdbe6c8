#pragma once

#include "support/xvfb_server.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace norvellix::test {

// A running copy of x_test_client under a program name of the test's choice, so /proc names the
// process as that program. Killed and reaped on destruction if it still runs.
struct XClient {
    XClient() = default;
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;
    ~XClient()
    {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // Copies the client into `folder` as `name` (once) and starts it with the title and options
    // given; false when it prints no window id.
    bool start(const QString &folder, const QString &name, const QStringList &arguments)
    {
        const QString program = folder + QLatin1Char('/') + name;
        if (!QFile::exists(program) && !QFile::copy(x_test_client_path(), program))
            return false;
        process->start(program, arguments);
        if (!process->waitForStarted(10000) || !process->waitForReadyRead(10000))
            return false;
        bool ok = false;
        window = process->readLine().trimmed().toUInt(&ok);
        return ok && window != 0;
    }
    std::int64_t pid() const { return process->processId(); }
    bool running() const { return process->state() == QProcess::Running; }

    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    std::uint32_t window = 0;
};

} // namespace norvellix::test
