#include "assistant/companion/chat_widgets.h"

#include "base/diag.h"

#include <cmath>

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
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

// The colours of one companion's speech bubble.
struct BubbleTheme {
    const char *key;
    QColor start;
    QColor mid;
    QColor end;
    QColor border;
    const char *eyebrow;
    QColor shadow;
};

const BubbleTheme kBubbleThemes[] = {
    { "zephel", QColor(25, 35, 56, 245), QColor(20, 28, 46, 240), QColor(15, 24, 40, 236), QColor(119, 164, 255, 110),
        "rgba(225, 236, 255, 180)", QColor(6, 10, 18, 58) },
    { "ember", QColor(66, 34, 28, 246), QColor(56, 30, 24, 241), QColor(42, 22, 18, 238), QColor(255, 161, 98, 120),
        "rgba(255, 225, 198, 185)", QColor(20, 8, 4, 62) },
    { "glint", QColor(20, 33, 60, 246), QColor(17, 28, 52, 241), QColor(14, 22, 43, 238), QColor(151, 210, 255, 118),
        "rgba(224, 244, 255, 188)", QColor(6, 9, 18, 60) },
    { "moss", QColor(25, 42, 34, 246), QColor(22, 36, 30, 241), QColor(17, 29, 24, 238), QColor(126, 205, 151, 118),
        "rgba(226, 247, 232, 185)", QColor(5, 12, 8, 56) },
};

const BubbleTheme &bubble_theme(const QString &key)
{
    for (const BubbleTheme &theme : kBubbleThemes) {
        if (key == QLatin1String(theme.key))
            return theme;
    }
    return kBubbleThemes[0];
}

// The chat shell's gradient start, end and border per companion.
struct ShellTheme {
    const char *key;
    const char *start;
    const char *end;
    const char *border;
};

const ShellTheme kShellThemes[] = {
    { "zephel", "rgba(22, 31, 49, 245)", "rgba(14, 22, 37, 240)", "rgba(118, 162, 255, 120)" },
    { "ember", "rgba(60, 34, 28, 245)", "rgba(38, 20, 17, 240)", "rgba(255, 161, 98, 120)" },
    { "glint", "rgba(20, 34, 60, 245)", "rgba(12, 20, 40, 240)", "rgba(151, 210, 255, 120)" },
    { "moss", "rgba(24, 40, 32, 245)", "rgba(15, 25, 21, 240)", "rgba(126, 205, 151, 120)" },
};

const ShellTheme &shell_theme(const QString &key)
{
    for (const ShellTheme &theme : kShellThemes) {
        if (key == QLatin1String(theme.key))
            return theme;
    }
    return kShellThemes[0];
}

const char kTitleStyle[] = "color: #EAF1FF; font-size: 11px; font-weight: 800; letter-spacing: 0.5px;";
const char kHintStyle[] = "color: rgba(214, 223, 236, 150); font-size: 10px;";
const char kInputStyle[] = "QLineEdit { border: 1px solid rgba(118, 162, 255, 90); border-radius: 14px;"
                           " padding: 10px 14px; font-size: 13px; background: rgba(255, 255, 255, 16);"
                           " color: #F5F7FB; selection-background-color: rgba(79, 139, 255, 180); }"
                           "QLineEdit:focus { border: 1px solid rgba(126, 197, 255, 180);"
                           " background: rgba(255, 255, 255, 22); }";
const char kSendStyle[]
    = "QPushButton { border-radius: 14px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
      " stop:0 rgba(79, 139, 255, 255), stop:1 rgba(18, 184, 134, 255)); color: white; font-weight: 800;"
      " border: none; font-size: 12px; padding-bottom: 1px; }"
      "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
      " stop:0 rgba(99, 154, 255, 255), stop:1 rgba(30, 200, 150, 255)); }"
      "QPushButton:pressed { background: rgba(64, 116, 214, 255); }";
const char kQuickStyle[] = "QPushButton { border-radius: 11px; background: rgba(255, 255, 255, 10);"
                           " color: rgba(234, 241, 255, 220); border: 1px solid rgba(118, 162, 255, 70);"
                           " font-size: 11px; font-weight: 700; padding: 6px 10px; }"
                           "QPushButton:hover { background: rgba(255, 255, 255, 18);"
                           " border: 1px solid rgba(126, 197, 255, 120); }";
const char kConfirmStyle[] = "QPushButton { border-radius: 11px; background: rgba(38, 173, 117, 205); color: white;"
                             " border: 1px solid rgba(110, 224, 170, 120); font-size: 11px; font-weight: 800;"
                             " padding: 6px 12px; }"
                             "QPushButton:hover { background: rgba(48, 189, 129, 220); }";
const char kCancelStyle[] = "QPushButton { border-radius: 11px; background: rgba(255, 255, 255, 10);"
                            " color: rgba(234, 241, 255, 220); border: 1px solid rgba(255, 255, 255, 65);"
                            " font-size: 11px; font-weight: 700; padding: 6px 12px; }"
                            "QPushButton:hover { background: rgba(255, 255, 255, 18); }";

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
    QFont eyebrow_font(QStringLiteral("Segoe UI"), 8);
    eyebrow_font.setBold(true);
    eyebrow_->setFont(eyebrow_font);
    message_ = new QLabel(this);
    // Replies carry outside text (application and file names, file excerpts): never read as markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    message_->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    message_->setStyleSheet(
        QStringLiteral("QLabel { color: #F5F7FB; background: transparent; max-width: 320px; line-height: 1.35; }"));
    thinking_ = new QLabel(QStringLiteral("Thinking through it..."), this);
    thinking_->setTextFormat(Qt::PlainText);
    thinking_->setFont(QFont(QStringLiteral("Segoe UI"), 9));
    thinking_->setStyleSheet(
        QStringLiteral("color: rgba(214, 223, 236, 180); font-style: italic; background: transparent;"));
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
                                .arg(QLatin1String(bubble_theme(theme_).eyebrow)));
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

QRect SpeechBubble::body_rect() const
{
    return tail_on_top_ ? rect().adjusted(6, 12, -6, -6) : rect().adjusted(6, 6, -6, -12);
}

QPolygon SpeechBubble::tail() const
{
    const QRect body = body_rect();
    const int cx = body.center().x();
    const int tail_y = tail_on_top_ ? body.top() + 1 : body.bottom() - 1;
    const int tip_y = tail_on_top_ ? tail_y - 10 : tail_y + 10;
    return QPolygon({ QPoint(cx - 10, tail_y), QPoint(cx + 6, tail_y), QPoint(cx - 2, tip_y) });
}

QRegion SpeechBubble::card_region() const
{
    QPainterPath card;
    card.addRoundedRect(QRectF(body_rect()).adjusted(-1, -1, 1, 1), 18, 18);
    return QRegion(card.toFillPolygon().toPolygon()) | QRegion(tail());
}

// A soft shadow card, the gradient body with its border, the tail pointing at the companion
// and a sheen over the upper half; the labels draw above.
void SpeechBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BubbleTheme &theme = bubble_theme(theme_);
    const QRect r = rect();
    const QRect shadow_rect = tail_on_top_ ? r.adjusted(10, 18, -10, -4) : r.adjusted(10, 12, -10, -4);
    const QRect body_rect = this->body_rect();

    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.shadow);
    painter.drawRoundedRect(shadow_rect, 20, 20);

    QLinearGradient gradient(body_rect.topLeft(), body_rect.bottomRight());
    gradient.setColorAt(0.0, theme.start);
    gradient.setColorAt(0.6, theme.mid);
    gradient.setColorAt(1.0, theme.end);
    painter.setBrush(gradient);
    painter.setPen(QPen(theme.border, 1.2));
    painter.drawRoundedRect(body_rect, 18, 18);

    painter.drawPolygon(tail());

    const int h = body_rect.height();
    const int d = static_cast<int>(std::floor(-h / 2.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 18));
    painter.drawRoundedRect(body_rect.adjusted(2, 2, -2, d), 16, 16);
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
    confirmation_timer = new QTimer(this);
    confirmation_timer->setSingleShot(true);
    connect(confirmation_timer, &QTimer::timeout, this,
        [this] { run_guarded(QStringLiteral("Chat box error: "), [this] { hide_confirmation_actions(); }); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    inner_widget = new QWidget(this);
    inner_widget->setObjectName(QStringLiteral("chat-shell"));
    // The shell paints its own gradient and border from its style sheet.
    inner_widget->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(inner_widget);

    auto *layout = new QVBoxLayout(inner_widget);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    title_label = new QLabel(QStringLiteral("Say something"), inner_widget);
    title_label->setTextFormat(Qt::PlainText);
    title_label->setStyleSheet(QLatin1String(kTitleStyle));
    // The hint may carry a status text from elsewhere: plain text, never markup.
    hint_label = new QLabel(QStringLiteral("Enter to send"), inner_widget);
    hint_label->setTextFormat(Qt::PlainText);
    hint_label->setStyleSheet(QLatin1String(kHintStyle));
    heading->addWidget(title_label);
    heading->addStretch();
    heading->addWidget(hint_label);
    layout->addLayout(heading);

    auto *entry = new QHBoxLayout;
    entry->setContentsMargins(0, 0, 0, 0);
    entry->setSpacing(10);
    input_field = new QLineEdit(inner_widget);
    input_field->setMinimumWidth(320);
    input_field->setStyleSheet(QLatin1String(kInputStyle));
    send_button = new QPushButton(QStringLiteral("Send"), inner_widget);
    send_button->setFixedSize(62, 42);
    send_button->setStyleSheet(QLatin1String(kSendStyle));
    entry->addWidget(input_field, 1);
    entry->addWidget(send_button);
    layout->addLayout(entry);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    for (const QuickButton &quick : kQuickButtons) {
        auto *button = new QPushButton(QString::fromLatin1(quick.label), inner_widget);
        button->setStyleSheet(QLatin1String(kQuickStyle));
        const QString message = QString::fromLatin1(quick.message);
        connect(button, &QPushButton::clicked, this, [this, message] { Q_EMIT quick_action(message); });
        quick_buttons.append(button);
        actions->addWidget(button);
    }
    confirm_button = new QPushButton(QStringLiteral("Yes"), inner_widget);
    confirm_button->setStyleSheet(QLatin1String(kConfirmStyle));
    cancel_button = new QPushButton(QStringLiteral("Cancel"), inner_widget);
    cancel_button->setStyleSheet(QLatin1String(kCancelStyle));
    connect(confirm_button, &QPushButton::clicked, this, [this] { Q_EMIT quick_action(QStringLiteral("yes")); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { Q_EMIT quick_action(QStringLiteral("cancel")); });
    confirm_button->hide();
    cancel_button->hide();
    actions->addWidget(confirm_button);
    actions->addWidget(cancel_button);
    actions->addStretch();
    layout->addLayout(actions);

    connect(input_field, &QLineEdit::returnPressed, this,
        [this] { run_guarded(QStringLiteral("Chat box error: "), [this] { send(); }); });
    connect(send_button, &QPushButton::clicked, this,
        [this] { run_guarded(QStringLiteral("Chat box error: "), [this] { send(); }); });

    // Activity in the box keeps it open, also on Yes and Cancel: it never hides while the
    // user is about to confirm.
    input_field->installEventFilter(this);
    send_button->installEventFilter(this);
    for (QPushButton *button : std::as_const(quick_buttons))
        button->installEventFilter(this);
    confirm_button->installEventFilter(this);
    cancel_button->installEventFilter(this);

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

bool ChatInput::confirmation_pending() const
{
    return !confirm_button->isHidden();
}

void ChatInput::show_confirmation_actions()
{
    confirm_button->show();
    cancel_button->show();
    hint_label->setText(QStringLiteral("Confirm or cancel"));
    auto_hide_timer->stop();
    confirmation_timer->start(CONFIRMATION_MS);
    Q_EMIT confirmation_pending_changed(true);
}

void ChatInput::hide_confirmation_actions()
{
    const bool was_pending = confirmation_pending();
    confirm_button->hide();
    cancel_button->hide();
    confirmation_timer->stop();
    if (!busy_)
        hint_label->setText(QStringLiteral("Enter to send"));
    if (!was_pending)
        return;
    // Expired with the box open: it counts down as usual again.
    if (isVisible())
        arm_auto_hide();
    Q_EMIT confirmation_pending_changed(false);
}

void ChatInput::arm_auto_hide(int timeout_ms)
{
    // A question waiting for the user's yes holds the countdown.
    if (confirmation_pending()) {
        auto_hide_timer->stop();
        return;
    }
    auto_hide_timer->start(timeout_ms);
}

void ChatInput::set_theme(const QString &character_name)
{
    theme_ = known_theme(THEMES, character_name);
    const ShellTheme &theme = shell_theme(theme_);
    inner_widget->setStyleSheet(
        QStringLiteral("QWidget#chat-shell { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"
                       " border-radius: 18px; border: 1px solid %3; }")
            .arg(QLatin1String(theme.start), QLatin1String(theme.end), QLatin1String(theme.border)));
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
    if (!isVisible() || confirmation_pending())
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

// The soft shadow behind the shell; the shell's gradient and border come from its style sheet.
void ChatInput::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(5, 10, 18, 52));
    painter.drawRoundedRect(rect().adjusted(10, 14, -10, -6), 22, 22);
}

} // namespace norvellix
