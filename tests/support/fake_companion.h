#pragma once

#include "assistant/companion/companion_window.h"
#include "assistant/engine/reply_generator.h"
#include "support/fake_shell.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace norvellix::test {

// Records "chat set_busy true Working in the background", "chat set_busy false",
// "chat show_confirmation_actions", "chat hide_confirmation_actions"; keeps the buttons' state.
class FakeChatInput final : public ChatInputControl {
public:
    explicit FakeChatInput(std::shared_ptr<ShellLog> log)
        : log_(std::move(log))
    {
    }
    void set_busy(bool busy, const QString &status_text = QString()) override;
    void show_confirmation_actions() override;
    void hide_confirmation_actions() override;

    bool busy = false;
    bool confirmation_shown = false;

private:
    std::shared_ptr<ShellLog> log_;
};

// A companion window (offscreen) that records "companion <operation> <arguments>", "companion
// show" and "companion hide" from its show and hide events (which also emit visibility_changed),
// and "companion connect <signal>". An operation throws when its entry is among the log's failures.
class FakeCompanion final : public CompanionWindow {
    Q_OBJECT

public:
    explicit FakeCompanion(std::shared_ptr<ShellLog> log);

    int window_size() const override { return size; }
    void set_thinking(bool thinking) override;
    void say(const QString &text, bool is_ai_response) override;
    void set_character(const QString &character_name) override;
    void cleanup() override;
    ChatInputControl *chat_input() override { return has_chat ? &chat : nullptr; }
    // Ignores requests to show itself while `refuses_show` (a window the desktop keeps hidden).
    void setVisible(bool visible) override;

    int size = 128;
    bool refuses_show = false;
    bool has_chat = true;
    FakeChatInput chat;
    bool thinking = false;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void connectNotify(const QMetaMethod &signal) override;

private:
    std::shared_ptr<ShellLog> log_;
};

// Records "generator set_tone <tone>" and the requests; answers with `text`.
class FakeReplyGenerator final : public ReplyGenerator {
public:
    explicit FakeReplyGenerator(std::shared_ptr<ShellLog> log)
        : log_(std::move(log))
    {
    }
    void set_tone(const QString &tone) override { log_->record(QStringLiteral("generator set_tone ") + tone); }
    QString generate_response(const QString &query_type, const QVariantMap &data = {}) override
    {
        requests.append({ query_type, data });
        return text;
    }

    QString text = QStringLiteral("Time for a pause.");
    QList<QPair<QString, QVariantMap>> requests;

private:
    std::shared_ptr<ShellLog> log_;
};

} // namespace norvellix::test
