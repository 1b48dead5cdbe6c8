#include "support/fake_companion.h"

#include <QMetaMethod>

namespace norvellix::test {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

void FakeChatInput::set_busy(bool value, const QString &status_text)
{
    log_->record(QStringLiteral("chat set_busy ") + flag(value)
        + (status_text.isEmpty() ? QString() : QLatin1Char(' ') + status_text));
    busy = value;
}

void FakeChatInput::show_confirmation_actions()
{
    log_->record(QStringLiteral("chat show_confirmation_actions"));
    confirmation_shown = true;
}

void FakeChatInput::hide_confirmation_actions()
{
    log_->record(QStringLiteral("chat hide_confirmation_actions"));
    confirmation_shown = false;
}

FakeCompanion::FakeCompanion(std::shared_ptr<ShellLog> log)
    : CompanionWindow(nullptr)
    , chat(log)
    , log_(std::move(log))
{
    resize(size, size);
}

void FakeCompanion::setVisible(bool visible)
{
    if (visible && refuses_show)
        return;
    CompanionWindow::setVisible(visible);
}

void FakeCompanion::set_thinking(bool value)
{
    log_->record(QStringLiteral("companion set_thinking ") + flag(value));
    thinking = value;
}

void FakeCompanion::say(const QString &text, bool is_ai_response)
{
    log_->record(QStringLiteral("companion say ") + text + (is_ai_response ? QString() : QStringLiteral(" (own)")));
}

void FakeCompanion::set_character(const QString &character_name)
{
    log_->record(QStringLiteral("companion set_character ") + character_name);
}

void FakeCompanion::cleanup()
{
    log_->record(QStringLiteral("companion cleanup"));
    close();
}

void FakeCompanion::showEvent(QShowEvent *event)
{
    CompanionWindow::showEvent(event);
    log_->calls.append(QStringLiteral("companion show"));
    Q_EMIT visibility_changed(true);
}

void FakeCompanion::hideEvent(QHideEvent *event)
{
    CompanionWindow::hideEvent(event);
    log_->calls.append(QStringLiteral("companion hide"));
    Q_EMIT visibility_changed(false);
}

void FakeCompanion::connectNotify(const QMetaMethod &signal)
{
    const QByteArray name = signal.name();
    if (name == "message_received" || name == "visibility_changed")
        log_->calls.append(QStringLiteral("companion connect ") + QString::fromLatin1(name));
}

} // namespace norvellix::test
