#include "headless_sway.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace norvellix::test {

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kToolTimeoutMs = 5000;
// The unprivileged account sway runs as when the tests run as root.
constexpr char kUnprivilegedId[] = "65534";

bool contains_app(const QJsonObject &node, const QString &app_id)
{
    if (node.value(QLatin1String("app_id")).toString() == app_id)
        return true;
    for (const char *key : { "nodes", "floating_nodes" }) {
        for (const QJsonValue child : node.value(QLatin1String(key)).toArray()) {
            if (contains_app(child.toObject(), app_id))
                return true;
        }
    }
    return false;
}

} // namespace

HeadlessSway::HeadlessSway() = default;

HeadlessSway::~HeadlessSway()
{
    for (auto &client : clients_) {
        client->kill();
        client->waitForFinished(kToolTimeoutMs);
    }
    if (sway_) {
        sway_->terminate();
        if (!sway_->waitForFinished(kToolTimeoutMs)) {
            sway_->kill();
            sway_->waitForFinished(kToolTimeoutMs);
        }
    }
    env_.clear();
}

QString HeadlessSway::terminal_program()
{
    return QStandardPaths::findExecutable(QStringLiteral("foot"));
}

std::int64_t HeadlessSway::pid() const
{
    return sway_ ? sway_->processId() : 0;
}

bool HeadlessSway::start()
{
    const QString sway = QStandardPaths::findExecutable(QStringLiteral("sway"));
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    for (const char *tool : { "sway", "swaymsg", "foot", "wtype" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            error_ = QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(QLatin1String(tool));
            return false;
        }
    }
    const bool as_root = ::geteuid() == 0;
    if (as_root && setpriv.isEmpty()) {
        error_ = QStringLiteral("setpriv is not installed: sway cannot be run as another user");
        return false;
    }
    if (!runtime_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = runtime_.path();
    QFile config(dir + QStringLiteral("/config"));
    if (!config.open(QIODevice::WriteOnly) || config.write("xwayland disable\n") < 0) {
        error_ = QStringLiteral("cannot write sway's configuration");
        return false;
    }
    config.close();
    // The runtime folder must be the compositor's own and closed to others.
    if (as_root && ::chown(QFile::encodeName(dir).constData(), 65534, 65534) != 0) {
        error_ = QStringLiteral("cannot hand the runtime folder to the unprivileged user");
        return false;
    }
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(config.fileName(), QFileDevice::ReadOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), dir);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    sway_ = std::make_unique<QProcess>();
    sway_->setProcessEnvironment(environment);
    sway_->setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments { QStringLiteral("-c"), config.fileName() };
    if (as_root) {
        arguments.prepend(sway);
        arguments = QStringList { QStringLiteral("--reuid=") + QLatin1String(kUnprivilegedId),
            QStringLiteral("--regid=") + QLatin1String(kUnprivilegedId), QStringLiteral("--clear-groups") }
            + arguments;
        sway_->start(setpriv, arguments);
    } else {
        sway_->start(sway, arguments);
    }
    if (!sway_->waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("sway did not start: ") + sway_->errorString();
        return false;
    }
    // Both sockets appear once sway is ready for clients.
    const QDir runtime(dir);
    const bool ready = QTest::qWaitFor(
        [&] {
            if (sway_->state() != QProcess::Running)
                return true;
            const QStringList wayland = runtime.entryList({ QStringLiteral("wayland-*") }, QDir::System);
            const QStringList ipc = runtime.entryList({ QStringLiteral("sway-ipc.*.sock") }, QDir::System);
            for (const QString &name : wayland) {
                if (!name.endsWith(QLatin1String(".lock")))
                    wayland_display_ = name;
            }
            sway_socket_ = ipc.isEmpty() ? QString() : runtime.filePath(ipc.front());
            return !wayland_display_.isEmpty() && !sway_socket_.isEmpty();
        },
        kStartTimeoutMs);
    if (!ready || sway_->state() != QProcess::Running) {
        error_
            = QStringLiteral("headless sway did not come up: ") + QString::fromLocal8Bit(sway_->readAll().right(2000));
        return false;
    }
    env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", dir));
    env_.push_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", wayland_display_));
    env_.push_back(std::make_unique<ScopedEnv>("SWAYSOCK", sway_socket_));
    return true;
}

bool HeadlessSway::run_tool(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(kToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished(kToolTimeoutMs);
        return false;
    }
    if (output)
        *output = tool.readAll();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

QProcess *HeadlessSway::start_terminal(
    const QString &app_id, const QString &title, const QString &program, const QStringList &command)
{
    auto client = std::make_unique<QProcess>();
    client->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("HOME"), runtime_.path());
    client->setProcessEnvironment(environment);
    client->start(program.isEmpty() ? terminal_program() : program,
        QStringList { QStringLiteral("--app-id=") + app_id, QStringLiteral("--title=") + title } + command);
    if (!client->waitForStarted(kStartTimeoutMs))
        return nullptr;
    if (!QTest::qWaitFor([&] { return has_window(app_id) || client->state() != QProcess::Running; }, kStartTimeoutMs)
        || client->state() != QProcess::Running)
        return nullptr;
    clients_.push_back(std::move(client));
    return clients_.back().get();
}

bool HeadlessSway::command(const QString &text)
{
    return run_tool(QStringLiteral("swaymsg"), { QStringLiteral("-s"), sway_socket_, text });
}

bool HeadlessSway::type_keys(const QStringList &keys)
{
    return run_tool(QStringLiteral("wtype"), keys);
}

bool HeadlessSway::has_window(const QString &app_id)
{
    QByteArray tree;
    if (!run_tool(QStringLiteral("swaymsg"),
            { QStringLiteral("-s"), sway_socket_, QStringLiteral("-t"), QStringLiteral("get_tree"),
                QStringLiteral("-r") },
            &tree))
        return false;
    return contains_app(QJsonDocument::fromJson(tree).object(), app_id);
}

} // namespace norvellix::test
