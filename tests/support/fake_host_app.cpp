#include "support/fake_host_app.h"

namespace norvellix::test {

void FakeHostApp::open_tab(const QString &tab_name)
{
    calls.append({ QStringLiteral("open_tab"), { tab_name }, QThread::currentThread() });
}

void FakeHostApp::start_focus_session(int duration_minutes)
{
    calls.append({ QStringLiteral("start_focus_session"), { duration_minutes }, QThread::currentThread() });
}

void FakeHostApp::assistant_show_message(const QString &title, const QString &message, int timeout_ms)
{
    calls.append(
        { QStringLiteral("assistant_show_message"), { title, message, timeout_ms }, QThread::currentThread() });
}

void FakeHostApp::assistant_schedule_message(int delay_ms, const QString &title, const QString &message)
{
    calls.append(
        { QStringLiteral("assistant_schedule_message"), { delay_ms, title, message }, QThread::currentThread() });
}

void BalloonTray::show_message(
    const QString &title, const QString &text, QSystemTrayIcon::MessageIcon icon, int milliseconds)
{
    balloons.append({ QStringLiteral("show_message"), { title, text, static_cast<int>(icon), milliseconds },
        QThread::currentThread() });
}

} // namespace norvellix::test
