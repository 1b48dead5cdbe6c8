#include "headless_desktops.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <atomic>

namespace norvellix::test {

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 5000;
constexpr int kCallTimeoutMs = 5000;
constexpr char kProgramExtension[] = "norvellix-foreground@quastrel.com";

// Starts a message bus; its address, or empty.
QString start_bus(QProcess &daemon, const char *kind)
{
    daemon.start(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
        { QLatin1String(kind), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!daemon.waitForStarted(kStartTimeoutMs) || !daemon.waitForReadyRead(kStartTimeoutMs))
        return {};
    return QString::fromUtf8(daemon.readLine()).trimmed();
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(kStopTimeoutMs)) {
        process.kill();
        process.waitForFinished(kStopTimeoutMs);
    }
}

bool copy_folder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

} // namespace

HeadlessDesktop::HeadlessDesktop() = default;

HeadlessDesktop::~HeadlessDesktop()
{
    for (auto &client : clients_) {
        client->kill();
        client->waitForFinished(kStopTimeoutMs);
    }
    if (compositor_)
        stop(*compositor_);
    bus_ = QDBusConnection(QString());
    if (!connection_name_.isEmpty())
        QDBusConnection::disconnectFromBus(connection_name_);
    if (bus_daemon_)
        stop(*bus_daemon_);
    env_.clear();
}

QString HeadlessDesktop::terminal_program() const
{
    return QStandardPaths::findExecutable(QStringLiteral("foot"));
}

QStringList HeadlessDesktop::terminal_arguments(const QString &app_id, const QString &title, const QStringList &command)
{
    return QStringList { QStringLiteral("--app-id=") + app_id, QStringLiteral("--title=") + title } + command;
}

std::int64_t HeadlessDesktop::pid() const
{
    return compositor_ ? compositor_->processId() : 0;
}

void HeadlessDesktop::kill_compositor()
{
    if (!compositor_)
        return;
    compositor_->kill();
    compositor_->waitForFinished(kStopTimeoutMs);
}

bool HeadlessDesktop::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() || terminal_program().isEmpty()) {
        error_ = QStringLiteral("dbus-daemon or the terminal is not installed (scripts/install-deps installs them)");
        return false;
    }
    if (!runtime_.isValid() || !home_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    bus_daemon_ = std::make_unique<QProcess>();
    bus_address_ = start_bus(*bus_daemon_, "--session");
    if (bus_address_.isEmpty()) {
        error_ = QStringLiteral("the private session bus did not start");
        return false;
    }
    static std::atomic<int> connections { 0 };
    connection_name_ = QStringLiteral("headless-desktop-%1").arg(connections.fetch_add(1));
    bus_ = QDBusConnection::connectToBus(bus_address_, connection_name_);

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), home_.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address_);
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop_name());
    compositor_ = std::make_unique<QProcess>();
    compositor_->setProcessChannelMode(QProcess::MergedChannels);
    if (!start_compositor(environment)) {
        if (error_.isEmpty())
            error_ = QStringLiteral("the compositor did not come up: ")
                + QString::fromLocal8Bit(compositor_->readAll().right(2000));
        return false;
    }
    env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_.path()));
    env_.push_back(std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", wayland_display_));
    env_.push_back(std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", bus_address_));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CURRENT_DESKTOP", desktop_name()));
    env_.push_back(std::make_unique<ScopedEnv>("DISPLAY", std::nullopt));
    env_.push_back(std::make_unique<ScopedEnv>("SWAYSOCK", std::nullopt));
    return true;
}

QDBusMessage HeadlessDesktop::call(const QString &service, const QString &path, const QString &interface,
    const QString &method, const QList<QVariant> &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus_.call(message, QDBus::Block, kCallTimeoutMs);
}

QProcess *HeadlessDesktop::start_terminal(
    const QString &app_id, const QString &title, const QString &program, const QStringList &command)
{
    auto client = std::make_unique<QProcess>();
    client->setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home_.path());
    client->setProcessEnvironment(environment);
    client->start(program.isEmpty() ? terminal_program() : program, terminal_arguments(app_id, title, command));
    if (!client->waitForStarted(kStartTimeoutMs))
        return nullptr;
    clients_.push_back(std::move(client));
    return clients_.back().get();
}

// KWin

bool HeadlessKWin::start_compositor(QProcessEnvironment environment)
{
    const QString kwin = QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"));
    if (kwin.isEmpty()) {
        error_ = QStringLiteral("kwin_wayland is not installed (scripts/install-deps installs kwin-wayland)");
        return false;
    }
    if (!scripts_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // kwin_wayland carries a file capability that a container's bounding set may not hold (exec
    // then fails with EPERM); a plain copy runs everywhere.
    kwin_copy_ = scripts_.filePath(QStringLiteral("kwin_wayland"));
    if (!QFile::copy(kwin, kwin_copy_)) {
        error_ = QStringLiteral("cannot copy kwin_wayland");
        return false;
    }
    wayland_display_ = QStringLiteral("wayland-kwin");
    compositor_->setProcessEnvironment(environment);
    compositor_->start(kwin_copy_,
        { QStringLiteral("--virtual"), QStringLiteral("--socket"), wayland_display_, QStringLiteral("--width"),
            QStringLiteral("1280"), QStringLiteral("--height"), QStringLiteral("720") });
    if (!compositor_->waitForStarted(kStartTimeoutMs))
        return false;
    // The socket comes first, KWin's scripting interface on the bus a little later.
    const QString socket = runtime_path() + QLatin1Char('/') + wayland_display_;
    return QTest::qWaitFor(
               [&] {
                   if (compositor_->state() != QProcess::Running)
                       return true;
                   return QFile::exists(socket)
                       && call(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                              QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"))
                              .type()
                       == QDBusMessage::ReplyMessage;
               },
               kStartTimeoutMs)
        && compositor_->state() == QProcess::Running;
}

QString HeadlessKWin::terminal_program() const
{
    return QStandardPaths::findExecutable(QStringLiteral("weston-terminal"));
}

QStringList HeadlessKWin::terminal_arguments(const QString &, const QString &title, const QStringList &command)
{
    // weston-terminal runs its "shell" without arguments: a script that sets the title and runs
    // the command.
    const auto quoted = [](QString text) {
        return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    };
    QStringList words;
    for (const QString &word : command)
        words << quoted(word);
    const QString path = scripts_.filePath(QStringLiteral("shell-%1.sh").arg(shells_++));
    QFile script(path);
    if (script.open(QIODevice::WriteOnly)) {
        script.write(QStringLiteral("#!/bin/sh\nprintf '\\033]2;%s\\007' %1\nexec %2\n")
                         .arg(quoted(title), words.join(QLatin1Char(' ')))
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return { QStringLiteral("--shell=") + path };
}

bool HeadlessKWin::activate(const QString &app_id)
{
    return run_script(QStringLiteral("test-activate"),
        QStringLiteral(R"(var list = workspace.clientList();
for (var i = 0; i < list.length; ++i)
    if (String(list[i].caption) === "%1" || String(list[i].resourceClass) === "%1")
        workspace.activeClient = list[i];
)")
            .arg(app_id));
}

bool HeadlessKWin::run_script(const QString &name, const QString &source)
{
    const QString path = scripts_.filePath(name + QStringLiteral(".js"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    script.write(source.toUtf8());
    script.close();
    const QString scripting = QStringLiteral("org.kde.kwin.Scripting");
    call(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"), scripting, QStringLiteral("unloadScript"),
        { name });
    const QDBusMessage loaded = call(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"), scripting,
        QStringLiteral("loadScript"), { path, name });
    if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0)
        return false;
    return call(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"), scripting, QStringLiteral("start")).type()
        == QDBusMessage::ReplyMessage;
}

bool HeadlessKWin::simulate_input()
{
    return call(QStringLiteral("org.kde.KWin"), QStringLiteral("/ScreenSaver"),
               QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("SimulateUserActivity"))
               .type()
        == QDBusMessage::ReplyMessage;
}

bool HeadlessKWin::script_loaded(const QString &name) const
{
    const QDBusMessage reply = call(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("isScriptLoaded"), { name });
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

// GNOME Shell

HeadlessGnomeShell::~HeadlessGnomeShell()
{
    if (compositor_)
        stop(*compositor_);
    if (system_bus_)
        stop(*system_bus_);
}

namespace {

// Names the programs the extension answers: the program this build made and this test binary.
bool allow_programs(const QString &metadata_path)
{
    QFile file(metadata_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject metadata = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    metadata.insert(QStringLiteral("norvellix-programs"),
        QJsonArray { QFileInfo(QStringLiteral(NORVELLIX_PROGRAM_PATH)).canonicalFilePath(),
            QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath() });
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(QJsonDocument(metadata).toJson()) > 0;
}

} // namespace

bool HeadlessGnomeShell::start_compositor(QProcessEnvironment environment)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("gnome-shell"));
    if (shell.isEmpty()) {
        error_ = QStringLiteral("gnome-shell is not installed (scripts/install-deps installs it)");
        return false;
    }
    // The shell reads its extension folders only at start.
    const QString extensions = home_path() + QStringLiteral("/.local/share/gnome-shell/extensions/");
    if (!copy_folder(QStringLiteral(NORVELLIX_GNOME_EXTENSION_DIR), extensions + QLatin1String(kProgramExtension))
        || !allow_programs(extensions + QLatin1String(kProgramExtension) + QStringLiteral("/metadata.json"))) {
        error_ = QStringLiteral("cannot install the extensions");
        return false;
    }
    // GNOME Shell 43 stops without a system bus: a private stand-in.
    system_bus_ = std::make_unique<QProcess>();
    const QString system_address = start_bus(*system_bus_, "--session");
    if (system_address.isEmpty()) {
        error_ = QStringLiteral("the stand-in system bus did not start");
        return false;
    }
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system_address);
    wayland_display_ = QStringLiteral("wayland-gnome");
    compositor_->setProcessEnvironment(environment);
    compositor_->start(shell,
        { QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
            QStringLiteral("--wayland-display=") + wayland_display_, QStringLiteral("--virtual-monitor"),
            QStringLiteral("1280x720") });
    if (!compositor_->waitForStarted(kStartTimeoutMs))
        return false;
    const QString shell_service = QStringLiteral("org.gnome.Shell");
    const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const auto overview = [&] {
        const QDBusMessage reply = call(shell_service, QStringLiteral("/org/gnome/Shell"), properties,
            QStringLiteral("Get"), { shell_service, QStringLiteral("OverviewActive") });
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).value<QDBusVariant>().variant()
                                                          : QVariant();
    };
    if (!QTest::qWaitFor(
            [&] { return compositor_->state() != QProcess::Running || overview().isValid(); }, kStartTimeoutMs)
        || compositor_->state() != QProcess::Running)
        return false;
    const auto extension_call = [&](const char *method) {
        const QDBusMessage reply = call(shell_service, QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.gnome.Shell.Extensions"), QLatin1String(method), { QLatin1String(kProgramExtension) });
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
            error_ = QStringLiteral("GNOME Shell did not %1 %2: %3")
                         .arg(QLatin1String(method), QLatin1String(kProgramExtension), reply.errorMessage());
        return reply.type() == QDBusMessage::ReplyMessage;
    };
    // It answers on the bus once the shell has loaded it.
    const auto answers = [&] {
        return call(shell_service, QStringLiteral("/org/norvellix/Foreground"), QStringLiteral("org.norvellix.Foreground"),
                   QStringLiteral("GetFocus"))
                   .type()
            == QDBusMessage::ReplyMessage;
    };
    // Enabled while the shell is still starting, the extension can stay loaded but not enabled;
    // it is then switched off and on again.
    bool up = false;
    for (int attempt = 0; attempt < 3 && !up; ++attempt) {
        if (attempt > 0)
            extension_call("DisableExtension");
        if (!extension_call("EnableExtension"))
            return false;
        up = QTest::qWaitFor(answers, kStartTimeoutMs / 3);
    }
    if (!up) {
        error_ = QStringLiteral("the extension did not come up");
        return false;
    }
    // The shell opens the overview at start, and while it is open no new window gets the focus.
    if (!QTest::qWaitFor([&] { return overview().toBool(); }, kStartTimeoutMs))
        return false;
    call(shell_service, QStringLiteral("/org/gnome/Shell"), properties, QStringLiteral("Set"),
        { shell_service, QStringLiteral("OverviewActive"), QVariant::fromValue(QDBusVariant(false)) });
    return QTest::qWaitFor([&] { return !overview().toBool(); }, kStartTimeoutMs);
}

bool HeadlessGnomeShell::activate(const QString &)
{
    // GNOME Shell takes focus requests from no other program; a new window gets the focus.
    return false;
}

bool HeadlessGnomeShell::simulate_input()
{
    const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    const QDBusMessage created = call(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
        QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("CreateSession"));
    if (created.type() != QDBusMessage::ReplyMessage)
        return false;
    const QString session = created.arguments().value(0).value<QDBusObjectPath>().path();
    const QString interface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
    bool sent = call(service, session, interface, QStringLiteral("Start")).type() == QDBusMessage::ReplyMessage;
    // Shift, pressed and released: the session lives only as long as this connection.
    constexpr uint kShift = 0xffe1;
    for (const bool pressed : { true, false }) {
        sent = sent
            && call(service, session, interface, QStringLiteral("NotifyKeyboardKeysym"),
                   { QVariant::fromValue(kShift), QVariant::fromValue(pressed) })
                    .type()
                == QDBusMessage::ReplyMessage;
    }
    call(service, session, interface, QStringLiteral("Stop"));
    return sent;
}

} // namespace norvellix::test
