#include "ai_assistant/chat_widgets.h"

#include "base/diag.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace norvellix {

namespace {

constexpr Qt::WindowFlags kFloatingFlags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool;

QString known_theme(const QStringList &themes, const QString &key)
{
    return themes.contains(key) ? key : QStringLiteral("zephel");
}

// The accent of each companion's look.
QColor theme_accent(const QString &theme)
{
    if (theme == QLatin1String("ember"))
        return QColor(0xFF, 0x8A, 0x4C);
    if (theme == QLatin1String("glint"))
        return QColor(0xF2, 0xC0, 0x3A);
    if (theme == QLatin1String("moss"))
        return QColor(0x3F, 0xAE, 0x7A);
    return QColor(0x4F, 0x8B, 0xFF);
}

struct QuickButton {
    const char *label;
    const char *message;
};

constexpr QuickButton kQuickButtons[] = {
    { "Check in", "How am I doing right now?" },
    { "Focus", "Start a 25 minute focus session" },
    { "Break", "Start a 5 minute break timer" },
    { "Dashboard", "Open dashboard" },
};

} // namespace

// ---- SpeechBubble ----

const QStringList SpeechBubble::THEMES { QStringLiteral("zephel"), QStringLiteral("ember"), QStringLiteral("glint"),
    QStringLiteral("moss") };

SpeechBubble::SpeechBubble()
    : QWidget(nullptr, kFloatingFlags)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 22);
    layout->setSpacing(8);
    eyebrow_ = new QLabel(QStringLiteral("NORVELLIX"), this);
    eyebrow_->setTextFormat(Qt::PlainText);
    message_ = new QLabel(this);
    // Replies carry outside text (application and file names): never read as markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    message_->setMaximumWidth(320);
    message_->setStyleSheet(QStringLiteral("color: #EAF1FF; background: transparent;"));
    thinking_ = new QLabel(QStringLiteral("Thinking through it..."), this);
    thinking_->setStyleSheet(QStringLiteral("color: #C9D6F0; font-style: italic; background: transparent;"));
    thinking_->hide();
    layout->addWidget(eyebrow_);
    layout->addWidget(message_);
    layout->addWidget(thinking_);
    setMinimumSize(250, 110);
    setMaximumSize(380, 280);
    fade_in = new QPropertyAnimation(this, "windowOpacity", this);
    fade_in->setDuration(180);
    fade_in->setEasingCurve(QEasingCurve::InOutQuad);
    set_theme(QStringLiteral("zephel"));
    hide();
}

void SpeechBubble::show_text(const QString &text)
{
    fade_in->stop();
    message_->setText(text);
    show_thinking(false);
    adjustSize();
    setWindowOpacity(0.0);
    show();
    raise();
    fade_in->setStartValue(0.0);
    fade_in->setEndValue(1.0);
    fade_in->start();
}

void SpeechBubble::show_thinking(bool thinking)
{
    thinking_->setVisible(thinking);
    message_->setVisible(!thinking);
    eyebrow_->setText(thinking ? QStringLiteral("WORKING") : QStringLiteral("NORVELLIX"));
}

void SpeechBubble::hide_bubble()
{
    fade_in->stop();
    hide();
}

void SpeechBubble::set_tail_position(bool on_top)
{
    tail_on_top_ = on_top;
    update();
}

void SpeechBubble::set_theme(const QString &character_name)
{
    theme_ = known_theme(THEMES, character_name);
    eyebrow_->setStyleSheet(QStringLiteral("color: %1; letter-spacing: 1px; background: transparent;")
                                .arg(theme_accent(theme_).lighter(130).name()));
    update();
}

QString SpeechBubble::text() const
{
    return message_->text();
}

bool SpeechBubble::thinking_shown() const
{
    return !thinking_->isHidden();
}

QString SpeechBubble::eyebrow_text() const
{
    return eyebrow_->text();
}

// A plain card with its tail; the themed drawing comes later.
void SpeechBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(6, tail_on_top_ ? 12 : 6, -6, tail_on_top_ ? -6 : -12);
    painter.setPen(QPen(theme_accent(theme_), 1.2));
    painter.setBrush(QColor(18, 24, 38, 235));
    painter.drawRoundedRect(body, 14, 14);
    const qreal cx = body.center().x();
    QPolygonF tail;
    if (tail_on_top_)
        tail << QPointF(cx - 8, body.top() + 1) << QPointF(cx + 8, body.top() + 1) << QPointF(cx, body.top() - 9);
    else
        tail << QPointF(cx - 8, body.bottom() - 1) << QPointF(cx + 8, body.bottom() - 1)
             << QPointF(cx, body.bottom() + 9);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(tail);
}

// ---- ChatInput ----

const QStringList ChatInput::THEMES = SpeechBubble::THEMES;

ChatInput::ChatInput()
    : QWidget(nullptr, kFloatingFlags)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(486, 148);
    auto_hide_timer = new QTimer(this);
    auto_hide_timer->setSingleShot(true);
    connect(auto_hide_timer, &QTimer::timeout, this,
        [this] { run_guarded(QStringLiteral("Chat box error: "), [this] { auto_hide_fired(); }); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);
    auto *heading = new QHBoxLayout;
    title_label = new QLabel(this);
    hint_label = new QLabel(this);
    hint_label->setTextFormat(Qt::PlainText);
    heading->addWidget(title_label);
    heading->addStretch();
    heading->addWidget(hint_label);
    layout->addLayout(heading);

    auto *entry = new QHBoxLayout;
    input_field = new QLineEdit(this);
    send_button = new QPushButton(QStringLiteral("Send"), this);
    entry->addWidget(input_field, 1);
    entry->addWidget(send_button);
    layout->addLayout(entry);

    auto *actions = new QHBoxLayout;
    for (const QuickButton &quick : kQuickButtons) {
        auto *button = new QPushButton(QString::fromLatin1(quick.label), this);
        const QString message = QString::fromLatin1(quick.message);
        connect(button, &QPushButton::clicked, this, [this, message] { Q_EMIT quick_action(message); });
        quick_buttons.append(button);
        actions->addWidget(button);
    }
    actions->addStretch();
    confirm_button = new QPushButton(QStringLiteral("Yes"), this);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    connect(confirm_button, &QPushButton::clicked, this, [this] { Q_EMIT quick_action(QStringLiteral("yes")); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { Q_EMIT quick_action(QStringLiteral("cancel")); });
    confirm_button->hide();
    cancel_button->hide();
    actions->addWidget(confirm_button);
    actions->addWidget(cancel_button);
    layout->addLayout(actions);

    connect(input_field, &QLineEdit::returnPressed, this,
        [this] { run_guarded(QStringLiteral("Chat box error: "), [this] { send(); }); });
    connect(send_button, &QPushButton::clicked, this,
        [this] { run_guarded(QStringLiteral("Chat box error: "), [this] { send(); }); });

    // Activity in the box keeps it open.
    input_field->installEventFilter(this);
    send_button->installEventFilter(this);
    for (QPushButton *button : std::as_const(quick_buttons))
        button->installEventFilter(this);

    // The companion's own colours, whatever the program's theme.
    setStyleSheet(QStringLiteral(
        "QLabel { color: #EAF1FF; background: transparent; }"
        "QLineEdit { color: #EAF1FF; background: #0E1420; border: 1px solid #33415C; border-radius: 8px;"
        " padding: 4px 8px; }"
        "QPushButton { color: #EAF1FF; background: #1E2A40; border: 1px solid #33415C; border-radius: 8px;"
        " padding: 4px 10px; }"
        "QPushButton:disabled, QLineEdit:disabled { color: #7D8BA6; }"));
    set_busy(false);
    set_theme(QStringLiteral("zephel"));
    hide();
}

void ChatInput::set_busy(bool busy, const QString &status_text)
{
    busy_ = busy;
    input_field->setEnabled(!busy);
    send_button->setEnabled(!busy);
    for (QPushButton *button : std::as_const(quick_buttons))
        button->setEnabled(!busy);
    title_label->setText(busy ? QStringLiteral("Working on it") : QStringLiteral("Say something"));
    if (!status_text.isEmpty())
        hint_label->setText(status_text);
    else
        hint_label->setText(busy ? QStringLiteral("Please wait") : QStringLiteral("Enter to send"));
    input_field->setPlaceholderText(busy ? QStringLiteral("Thinking through that...")
                                         : QStringLiteral("Ask for advice, a quick check-in, or something simple..."));
}

void ChatInput::show_confirmation_actions()
{
    confirm_button->show();
    cancel_button->show();
    hint_label->setText(QStringLiteral("Confirm or cancel"));
}

void ChatInput::hide_confirmation_actions()
{
    confirm_button->hide();
    cancel_button->hide();
    if (!busy_)
        hint_label->setText(QStringLiteral("Enter to send"));
}

void ChatInput::arm_auto_hide(int timeout_ms)
{
    auto_hide_timer->start(timeout_ms);
}

void ChatInput::set_theme(const QString &character_name)
{
    theme_ = known_theme(THEMES, character_name);
    update();
}

void ChatInput::send()
{
    if (busy_)
        return;
    const QString text = input_field->text().trimmed();
    if (text.isEmpty())
        return;
    diag_line(QStringLiteral("[Chat] Sending: ") + text);
    Q_EMIT send_message(text);
    input_field->clear();
    auto_hide_timer->stop();
    hide_confirmation_actions();
    hide();
}

void ChatInput::auto_hide_fired()
{
    if (!isVisible())
        return;
    hide();
    Q_EMIT auto_hidden();
}

void ChatInput::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    run_guarded(QStringLiteral("Chat box error: "), [this] {
        // Raised and activated at once: a window manager's focus-stealing prevention may otherwise
        // leave the box behind the window the user was in.
        raise();
        activateWindow();
        if (!busy_) {
            input_field->setFocus(Qt::ActiveWindowFocusReason);
            input_field->selectAll();
        }
        arm_auto_hide(7000);
    });
}

void ChatInput::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    auto_hide_timer->stop();
}

bool ChatInput::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        arm_auto_hide(9000);
        break;
    case QEvent::Enter:
        auto_hide_timer->stop();
        break;
    case QEvent::Leave:
        if (isVisible())
            arm_auto_hide(4000);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// A plain rounded panel in the companion's accent; the themed drawing comes later.
void ChatInput::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme_accent(theme_), 1.2));
    painter.setBrush(QColor(18, 24, 38, 240));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
}

} // namespace norvellix
