#include "assistant/buddy_controller.h"

#include "assistant/assistant_controller.h"
#include "assistant/engine/assistant_engine.h"
#include "assistant/memory/assistant_memory.h"
#include "assistant/assistant_parts.h"
#include "assistant/companion/buddy_widget.h"
#include "assistant/companion/chat_widgets.h"
#include "assistant/companion/pixel_glide.h"
#include "base/diag.h"
#include "base/random.h"
#include "config.h"
#include "core/monitor.h"
#include "core/text_case.h"
#include "platform/platform.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

namespace norvellix {

namespace {

// The program's own icon, as the main tray shows it; the style's computer icon only when the
// logo files are missing or unreadable.
// The companion's own drawing, so its tray icon is told from the program's logo at a glance.
QIcon companion_tray_icon(const QString &character_name)
{
    return QIcon(BuddyWidget::portrait(character_name, 64));
}


constexpr int kReplyBubbleMs = 9000;
constexpr int kPlainBubbleMs = 5000;
constexpr int kBubbleGap = 15;
constexpr int kEdgeMargin = 20;
constexpr int kChatGap = 20;
// The space kept between the companion and the program's windows it stands clear of.
constexpr int kClearGap = 6;
// The program's windows settle this long after their last move before the companion looks again.
constexpr int kSettleMs = 120;
constexpr double kStepChance = 0.35;
constexpr int kStepsX[] = { -18, -12, -8, 0, 8, 12, 18 };
constexpr int kStepsY[] = { -16, -10, -6, 0, 6, 10, 16 };

const QString kWorking = QStringLiteral("Working in the background");

Clock &system_clock()
{
    static SystemClock clock;
    return clock;
}

// A whole number from ASSISTANT_CONFIG: an integer, a real (truncated) or a decimal text with an
// optional sign and blanks around it. Anything else, or a value outside int, throws.
int config_int(const QVariantMap &settings, const char *key, int fallback)
{
    const QVariant value = settings.value(QString::fromLatin1(key));
    if (!value.isValid())
        return fallback;
    const auto fail = [key](const QString &text) -> int {
        throw std::runtime_error(
            (QStringLiteral("invalid literal for %1: '%2'").arg(QString::fromLatin1(key), text)).toStdString());
    };
    long double number = 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        number = value.toBool() ? 1 : 0;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        number = static_cast<long double>(value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double real = value.toDouble();
        if (!std::isfinite(real))
            return fail(value.toString());
        number = std::trunc(real);
        break;
    }
    case QMetaType::QString: {
        static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
        const QString text = value.toString();
        if (!whole.match(text).hasMatch())
            return fail(text);
        bool ok = false;
        const qlonglong parsed = text.trimmed().toLongLong(&ok);
        if (!ok)
            return fail(text);
        number = static_cast<long double>(parsed);
        break;
    }
    default:
        return fail(value.toString());
    }
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return fail(value.toString());
    return static_cast<int>(number);
}

CompanionPersona persona(
    const char *w1, const char *w2, const char *follow, const char *i1, const char *i2, const char *i3)
{
    return { { QString::fromUtf8(w1), QString::fromUtf8(w2) }, QString::fromUtf8(follow),
        { QString::fromUtf8(i1), QString::fromUtf8(i2), QString::fromUtf8(i3) }, QString() };
}

// Bounds a coordinate to low..high; the lower bound wins when the range is empty.
int clamp_low_wins(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

std::vector<QRect> rects_of(const QRegion &region)
{
    return { region.begin(), region.end() };
}

bool clear_of(const QRect &rect, const QList<QRect> &obstacles)
{
    return std::none_of(obstacles.begin(), obstacles.end(), [&](const QRect &obstacle) {
        return rect.intersects(obstacle.adjusted(-kClearGap, -kClearGap, kClearGap, kClearGap));
    });
}

// Tells of every show, hide, move, resize and state change of the program's top-level windows.
class ProgramWindowWatch final : public QObject {
public:
    ProgramWindowWatch(std::function<void(QWidget *)> changed, QObject *parent)
        : QObject(parent)
        , changed_(std::move(changed))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
                changed_(static_cast<QWidget *>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void(QWidget *)> changed_;
};

} // namespace

const QList<QPair<QString, CompanionPersona>> &DesktopBuddy::CHARACTER_PERSONAS()
{
    static const QList<QPair<QString, CompanionPersona>> table {
        { QStringLiteral("zephel"),
            persona("Hello. I'm Zephel. I keep things steady and clear.",
                "Hi, I'm Zephel. I'm here to help without making a fuss.",
                "Double-click me whenever you want a calm check-in.", "We can keep the next step simple.",
                "If your day feels noisy, I can help narrow it down.",
                "I'm here if you want a quick read on how the day is going.") },
        { QStringLiteral("ember"),
            persona("Hey, I'm Ember. Let's keep some momentum.",
                "Hi. Ember here. We can turn this into a better next hour.",
                "Pull me in if you want a nudge or a reset.", "A little momentum is enough.",
                "Want me to light up the next task for you?", "We can trade drift for one focused block.") },
        { QStringLiteral("glint"),
            persona("Hello, I'm Glint. I notice patterns and keep things light.",
                "Hi. Glint here. I'm good at quick check-ins and small wins.",
                "Tap in whenever you want a clearer picture.", "I can help you spot the shape of the day.",
                "A small adjustment could make the next hour cleaner.",
                "If you want, I can help read the pattern you're in.") },
        { QStringLiteral("moss"),
            persona("Hi, I'm Moss. We can slow this down a little.",
                "Hello. Moss here. I'm good company for gentler days.", "Bring me in when you want a softer reset.",
                "You don't have to rush the next step.", "A softer pace can still be a good one.",
                "If you need a gentler check-in, I'm here.") },
    };
    return table;
}

template <typename Step> void DesktopBuddy::guarded(const char *where, Step &&step)
{
    try {
        step();
    } catch (...) {
        debug_log(QStringLiteral("Error in %1: %2").arg(QString::fromLatin1(where), current_error_text()));
    }
}

DesktopBuddy::DesktopBuddy(
    ActivityMonitor *monitor, std::shared_ptr<AssistantStore> db, bool external_mode, AssistantParts *parts)
    : CompanionWindow(nullptr)
    , external_response_mode(external_mode)
{
    if (!parts) {
        own_parts_ = std::make_unique<ProductionAssistantParts>(system_clock(), nullptr);
        parts = own_parts_.get();
    }
    parts_ = parts;
    random_ = parts_->random();
    clock_ = &parts_->clock();
    window_control_ = parts_->window_control();

    const QVariantMap settings = config().ASSISTANT_CONFIG;
    const QVariant talk = settings.value(QStringLiteral("auto_talk"));
    auto_talk_enabled = (talk.isValid() ? is_present(talk) : true) && !external_response_mode;
    auto_talk_interval_ms = config_int(settings, "auto_talk_interval_ms", 600000);
    auto_talk_idle_threshold_seconds = config_int(settings, "auto_talk_idle_threshold_seconds", 900);

    setup_ui();

    // Held here until construction is through, so a failure later on frees it.
    std::unique_ptr<AssistantEngine> engine;
    if (!external_response_mode) {
        auto memory = std::make_shared<AssistantMemoryStore>(db);
        memory->load();
        engine = parts_->make_engine(monitor, std::move(db), std::move(memory), nullptr);
        if (engine) {
            connect(engine.get(), &AssistantEngine::response_received, this,
                [this](const QString &response, const QVariantMap &payload) {
                    guarded("handle_rule_response", [&] { handle_rule_response(response, payload); });
                });
            connect(engine.get(), &AssistantEngine::status_update, this, [this](const QString &status) {
                guarded("handle_status_update", [&] { handle_status_update(status); });
            });
        }
    }

    last_interaction = clock_->now();
    base_pos = pos();

    hide_timer = new QTimer(this);
    hide_timer->setSingleShot(true);
    connect(hide_timer, &QTimer::timeout, this, [this] { guarded("hide_bubble", [this] { hide_bubble(); }); });

    setup_timers();
    create_system_tray();

    // The program's own windows and dialogs are never under the companion: it looks again
    // whenever one of them shows, hides, moves or changes its state.
    clear_timer_ = new QTimer(this);
    clear_timer_->setSingleShot(true);
    connect(clear_timer_, &QTimer::timeout, this, [this] { guarded("keep_clear", [this] { keep_clear(); }); });
    if (QCoreApplication *app = QCoreApplication::instance()) {
        window_watch_ = new ProgramWindowWatch(
            [this](QWidget *window) {
                if (!is_own_window(window))
                    schedule_keep_clear();
            },
            this);
        app->installEventFilter(window_watch_);
    }

    // The user away past the idle threshold: nothing moves or blinks until the next input.
    if (monitor) {
        connect(monitor, &ActivityMonitor::idle_started, this,
            [this] { guarded("set_user_idle", [this] { set_user_idle(true); }); });
        connect(monitor, &ActivityMonitor::idle_ended, this,
            [this] { guarded("set_user_idle", [this] { set_user_idle(false); }); });
        // A monitor that stops or pauses reports no return: the companion wakes with it.
        connect(monitor, &ActivityMonitor::state_changed, this, [this](const QString &state) {
            if (state != QLatin1String("running"))
                guarded("set_user_idle", [this] { set_user_idle(false); });
        });
    }

    if (engine) {
        rule_engine = engine.release();
        rule_engine->start();
    }

    if (!external_response_mode) {
        welcome_timer = new QTimer(this);
        welcome_timer->setSingleShot(true);
        connect(welcome_timer, &QTimer::timeout, this,
            [this] { guarded("initialize_buddy", [this] { initialize_buddy(); }); });
        welcome_timer->start(1500);
    }
}

DesktopBuddy::~DesktopBuddy()
{
    if (window_watch_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(window_watch_);
    stop_own_engine();
}

void DesktopBuddy::debug_log(const QString &message) const
{
    diag_line(QStringLiteral("[Buddy] ") + format_local(clock_->now(), "%H:%M:%S") + QLatin1Char(' ') + message);
}

void DesktopBuddy::setup_ui()
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setFixedSize(WINDOW_SIZE, WINDOW_SIZE);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buddy_widget = new BuddyWidget(BUDDY_SIZE, SHADOW_SIZE, this);
    buddy_widget->installEventFilter(this);
    buddy_widget->setCursor(Qt::OpenHandCursor);
    layout->addWidget(buddy_widget);

    bubble = std::make_unique<SpeechBubble>();
    chat_box = std::make_unique<ChatInput>();
    chat_box->hide();
    connect(chat_box.get(), &ChatInput::send_message, this, [this](const QString &text) {
        guarded("handle_user_message", [&] {
            // The box hid itself when it sent: chat mode ends with it.
            chat_mode = false;
            handle_user_message(text);
        });
    });
    connect(chat_box.get(), &ChatInput::quick_action, this,
        [this](const QString &text) { guarded("handle_quick_action", [&] { handle_quick_action(text); }); });
    connect(chat_box.get(), &ChatInput::auto_hidden, this,
        [this] { guarded("_handle_chat_auto_hidden", [this] { _handle_chat_auto_hidden(); }); });
    connect(chat_box.get(), &ChatInput::confirmation_pending_changed, this,
        [this](bool pending) { guarded("confirmation_changed", [&] { confirmation_changed(pending); }); });

    const std::optional<QRect> available = parts_->available_area();
    if (!available)
        throw std::runtime_error("no primary screen for the companion");
    if (available->width() < WINDOW_SIZE || available->height() < WINDOW_SIZE)
        throw std::runtime_error("the available screen area is smaller than the companion");
    area_ = *available;
    const int x = static_cast<int>(random_->int_inclusive(area_.x(), area_.x() + area_.width() - WINDOW_SIZE));
    const int y = static_cast<int>(random_->int_inclusive(area_.y(), area_.y() + area_.height() - WINDOW_SIZE));
    home_ = QPoint(x, y);
    anchor_ = home_;
    move(home_);
    show();
    setWindowOpacity(0.88);
    set_character(buddy_widget->character_name());
    _set_buddy_state(QStringLiteral("idle"));
    // Where it stands once its owner has placed it (the program puts it in a corner right after
    // building it), not the spot it was built at.
    QTimer::singleShot(0, this, [this] {
        guarded("initialized", [this] {
            debug_log(QStringLiteral("Buddy initialized at (%1, %2)").arg(pos().x()).arg(pos().y()));
        });
    });
}

void DesktopBuddy::setup_timers()
{
    idle_timer = new QTimer(this);
    connect(idle_timer, &QTimer::timeout, this, [this] { guarded("move_randomly", [this] { wander_tick(); }); });
    idle_timer->start(IDLE_INTERVAL_MS);

    auto_talk_timer = new QTimer(this);
    connect(auto_talk_timer, &QTimer::timeout, this, [this] { guarded("auto_talk", [this] { auto_talk(); }); });
    if (auto_talk_enabled)
        auto_talk_timer->start(auto_talk_interval_ms);

    const auto follow = [this] { guarded("update_bubble_position", [this] { follow_glide(); }); };
    hover_anim = new PixelGlide(this, *clock_, 220, QEasingCurve::InOutQuad, this);
    connect(hover_anim, &PixelGlide::valueChanged, this, follow);
    idle_anim = new PixelGlide(this, *clock_, 1100, QEasingCurve::InOutSine, this);
    connect(idle_anim, &PixelGlide::valueChanged, this, follow);
}

void DesktopBuddy::create_system_tray()
{
    tray_icon = new QSystemTrayIcon(this);
    tray_icon->setIcon(companion_tray_icon(buddy_widget->character_name()));
    tray_menu = std::make_unique<QMenu>();
    show_action = new QAction(QStringLiteral("Show Buddy"), this);
    hide_action = new QAction(QStringLiteral("Hide Buddy"), this);
    chat_action = new QAction(QStringLiteral("Chat"), this);
    quit_action = new QAction(QStringLiteral("Quit"), this);
    connect(show_action, &QAction::triggered, this, [this] { guarded("show_buddy", [this] { show_buddy(); }); });
    connect(hide_action, &QAction::triggered, this, [this] { guarded("hide_buddy", [this] { hide_buddy(); }); });
    connect(chat_action, &QAction::triggered, this,
        [this] { guarded("toggle_chat_mode", [this] { toggle_chat_mode(); }); });
    connect(quit_action, &QAction::triggered, this, [this] { guarded("cleanup", [this] { cleanup(); }); });
    tray_menu->addAction(show_action);
    tray_menu->addAction(hide_action);
    tray_menu->addAction(chat_action);
    tray_menu->addSeparator();
    tray_menu->addAction(quit_action);
    tray_icon->setContextMenu(tray_menu.get());
    tray_icon->show();
}

void DesktopBuddy::show_buddy()
{
    show();
    raise();
}

void DesktopBuddy::hide_buddy()
{
    hide();
}

void DesktopBuddy::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Wandering and talking paused while hidden pick up again; a companion shown after cleanup
    // stays put and quiet until a hover ends or a drag is released.
    for (QTimer *timer : std::exchange(paused_while_hidden_, {}))
        timer->start();
    guarded("showEvent", [this] {
        // Shown again after the window manager framed it: see eventFilter.
        if (QWindow *window = windowHandle())
            window->installEventFilter(this);
        update_input_shape();
        schedule_keep_clear();
        Q_EMIT visibility_changed(true);
    });
}

void DesktopBuddy::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden companion does not wake the program to wander, nor talk from an empty corner.
    for (QTimer *timer : { idle_timer, auto_talk_timer }) {
        if (timer && timer->isActive()) {
            timer->stop();
            paused_while_hidden_.append(timer);
        }
    }
    guarded("hideEvent", [this] { Q_EMIT visibility_changed(false); });
}

void DesktopBuddy::initialize_buddy()
{
    // The follow-up belongs to the companion that greeted, whatever changes meanwhile.
    welcome_persona_ = _current_persona();
    say(welcome_persona_.welcome.at(random_->index(static_cast<int>(welcome_persona_.welcome.size()))));
    if (!follow_up_timer) {
        follow_up_timer = new QTimer(this);
        follow_up_timer->setSingleShot(true);
        connect(follow_up_timer, &QTimer::timeout, this,
            [this] { guarded("follow_up", [this] { say(welcome_persona_.follow_up); }); });
    }
    follow_up_timer->start(4000);
}

ChatInputControl *DesktopBuddy::chat_input()
{
    return chat_box.get();
}

void DesktopBuddy::place_at(const QPoint &point)
{
    move(point);
    home_ = point;
    anchor_ = point;
    base_pos = point;
    aside_.reset();
    keep_clear();
}

// ---- Clear of the program's windows ----

bool DesktopBuddy::is_own_window(const QWidget *widget) const
{
    return widget == this || widget == bubble.get() || widget == chat_box.get() || widget == tray_menu.get();
}

QList<QRect> DesktopBuddy::program_windows() const
{
    QList<QRect> frames;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return frames;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (is_own_window(window) || !window->isVisible() || window->isMinimized()
            || window->testAttribute(Qt::WA_DontShowOnScreen))
            continue;
        // Windows, dialogs and the splash: what the user works in. Menus, tooltips and tool
        // windows (the companion's kind) come and go with the pointer.
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet && type != Qt::SplashScreen)
            continue;
        frames << window->frameGeometry();
    }
    return frames;
}

bool DesktopBuddy::clear_at(const QPoint &point, const QList<QRect> &obstacles) const
{
    return clear_of(QRect(point, QSize(WINDOW_SIZE, WINDOW_SIZE)), obstacles);
}

std::optional<QPoint> DesktopBuddy::free_place_near(const QPoint &from, const QList<QRect> &obstacles) const
{
    // The nearest free place lies against an edge of an obstacle or of the area, or where it is.
    const int right = area_.x() + area_.width() - WINDOW_SIZE;
    const int bottom = area_.y() + area_.height() - WINDOW_SIZE;
    QList<int> xs { from.x(), area_.x(), right };
    QList<int> ys { from.y(), area_.y(), bottom };
    for (const QRect &obstacle : obstacles) {
        xs << obstacle.left() - kClearGap - 1 - WINDOW_SIZE << obstacle.right() + kClearGap + 1;
        ys << obstacle.top() - kClearGap - 1 - WINDOW_SIZE << obstacle.bottom() + kClearGap + 1;
    }
    std::optional<QPoint> best;
    qint64 best_distance = 0;
    for (const int x : std::as_const(xs)) {
        for (const int y : std::as_const(ys)) {
            const QPoint point(clamp_low_wins(x, area_.x(), right), clamp_low_wins(y, area_.y(), bottom));
            if (!clear_at(point, obstacles))
                continue;
            const qint64 dx = point.x() - from.x();
            const qint64 dy = point.y() - from.y();
            const qint64 distance = dx * dx + dy * dy;
            if (!best || distance < best_distance) {
                best = point;
                best_distance = distance;
            }
        }
    }
    return best;
}

void DesktopBuddy::schedule_keep_clear()
{
    if (clear_timer_ && isVisible())
        clear_timer_->start(kSettleMs);
}

void DesktopBuddy::keep_clear()
{
    if (!isVisible() || dragging)
        return;
    const QList<QRect> obstacles = program_windows();
    QPoint target = anchor_;
    if (clear_at(anchor_, obstacles)) {
        aside_.reset();
    } else if (const std::optional<QPoint> place = free_place_near(anchor_, obstacles)) {
        aside_ = place;
        target = *place;
    } else {
        // Nowhere free (a maximised window): below the program's windows until a place opens.
        aside_.reset();
        set_below(true);
        update_bubble_position();
        return;
    }
    set_below(false);
    // A place within a wander step of where it belongs, and clear, is kept as it is.
    const QPoint offset = pos() - target;
    const bool near = std::abs(offset.x()) <= kStepsX[6] && std::abs(offset.y()) <= kStepsY[6] + HOVER_OFFSET;
    if (!near || !clear_at(pos(), obstacles)) {
        idle_anim->stop();
        hover_anim->stop();
        move(target);
        home_ = target;
        base_pos = target;
    }
    update_bubble_position();
}

void DesktopBuddy::stack(QWidget *window, bool below, bool &applied)
{
    if (below == applied) {
        if (!below && window->isVisible())
            window->raise();
        return;
    }
    applied = below;
    const Qt::WindowFlags flags = below ? window->windowFlags() & ~Qt::WindowStaysOnTopHint
                                        : window->windowFlags() | Qt::WindowStaysOnTopHint;
    // Changed on the live window: setting the widget's flags would recreate and hide it.
    window->overrideWindowFlags(flags);
    if (QWindow *handle = window->windowHandle())
        handle->setFlags(flags);
    if (below)
        window->lower();
    else
        window->raise();
}

void DesktopBuddy::set_below(bool below)
{
    bool applied = below_;
    stack(this, below, applied);
    if (below_ == below)
        return;
    below_ = below;
    // Out of sight below the program's windows: nothing moves or blinks there.
    apply_rest();
}

void DesktopBuddy::place_chat_box(const std::optional<QRect> &bubble_rect)
{
    const QRect own = geometry();
    const QSize size = chat_box->size();
    const int left = area_.x() + kEdgeMargin;
    const int top = area_.y() + kEdgeMargin;
    const int right = area_.x() + area_.width() - kEdgeMargin;
    const int bottom = area_.y() + area_.height() - kEdgeMargin;
    const QRect inside(QPoint(left, top), QPoint(right - 1, bottom - 1));
    // Below, above, right, left of the companion, then of the companion and its bubble together:
    // in a corner the bubble takes the one side with room, and the box goes past the two.
    const auto sides_of = [&](const QRect &around) {
        const int centre_x = clamp_low_wins(around.x() + around.width() / 2 - size.width() / 2, left, right - size.width());
        const int centre_y = clamp_low_wins(own.y() + WINDOW_SIZE / 2 - size.height() / 2, top, bottom - size.height());
        return QList<QRect> {
            QRect(QPoint(centre_x, around.bottom() + 1 + kChatGap), size),
            QRect(QPoint(centre_x, around.top() - kChatGap - size.height()), size),
            QRect(QPoint(around.right() + 1 + kChatGap, centre_y), size),
            QRect(QPoint(around.left() - kChatGap - size.width(), centre_y), size),
        };
    };
    QList<QRect> sides = sides_of(own);
    QList<QRect> own_parts { own };
    if (bubble_rect) {
        sides << sides_of(own.united(*bubble_rect));
        own_parts << *bubble_rect;
    }
    const QList<QRect> windows = program_windows();
    // The first side on the screen that covers neither the companion nor its bubble, clear of the
    // program's windows where one is; failing that, one that at least leaves the companion free.
    const auto pick = [&](const QList<QRect> &kept_free, bool clear_of_windows) -> std::optional<QRect> {
        for (const QRect &side : std::as_const(sides)) {
            if (inside.contains(side) && clear_of(side, kept_free) && (!clear_of_windows || clear_of(side, windows)))
                return side;
        }
        return std::nullopt;
    };
    std::optional<QRect> chosen = pick(own_parts, true);
    if (!chosen)
        chosen = pick(own_parts, false);
    if (!chosen)
        chosen = pick({ own }, false);
    if (!chosen) {
        // A screen too small for any side: as near below as it goes.
        const QRect below = sides.front();
        chosen = QRect(QPoint(below.x(), clamp_low_wins(below.y(), top, bottom - size.height())), size);
    }
    chat_box->move(chosen->topLeft());
    chat_box->raise();
}

// ---- Speech and chat ----

void DesktopBuddy::say(const QString &text, bool is_ai_response)
{
    debug_log(QStringLiteral("Buddy says: ") + text);
    hide_timer->stop();
    bubble->show_text(text);
    update_bubble_position();
    // A question that waits for the user's yes stays up until it is answered.
    if (confirmation_pending())
        pending_question_ = text;
    else
        hide_timer->start(is_ai_response || is_thinking ? kReplyBubbleMs : kPlainBubbleMs);
    is_thinking = false;
    _set_buddy_state(is_ai_response ? QStringLiteral("happy") : QStringLiteral("idle"));
}

void DesktopBuddy::show_message(const QString &text)
{
    say(text, true);
}

void DesktopBuddy::hide_bubble()
{
    debug_log(QStringLiteral("Hiding bubble"));
    bubble->hide_bubble();
    // The glad look belongs to the reply on show; the companion then rests in its own colours.
    if (buddy_widget->state() == QLatin1String("happy"))
        _set_buddy_state(hovered || chat_mode ? QStringLiteral("listening") : QStringLiteral("idle"));
}

void DesktopBuddy::update_bubble_position(bool showing)
{
    const QPoint window = pos();
    const int left = area_.x() + kEdgeMargin;
    const int top = area_.y() + kEdgeMargin;
    const int right = area_.x() + area_.width() - kEdgeMargin;
    const int bottom = area_.y() + area_.height() - kEdgeMargin;
    const int bubble_width = bubble->width();
    const int bubble_height = bubble->height();
    const int bubble_x = clamp_low_wins(window.x() + WINDOW_SIZE / 2 - bubble_width / 2, left, right - bubble_width);
    const auto at = [&](int y) {
        return QRect(bubble_x, clamp_low_wins(y, top, bottom - bubble_height), bubble_width, bubble_height);
    };
    // Above the companion where there is room, else below; of the two, one clear of the
    // program's windows is taken. A bubble that cannot be clear of them goes below them.
    const QRect above = at(window.y() - bubble_height - kBubbleGap);
    const QRect below = at(window.y() + WINDOW_SIZE + kBubbleGap);
    const bool room_above = window.y() - bubble_height - kBubbleGap >= top;
    const QList<QRect> obstacles = program_windows();
    QRect chosen = room_above ? above : below;
    bool under = chosen == below;
    if (!clear_of(chosen, obstacles)) {
        const QRect other = room_above ? below : above;
        if (clear_of(other, obstacles)) {
            chosen = other;
            under = chosen == below;
        }
    }
    bubble->set_tail_position(under);
    bubble->move(chosen.topLeft());
    stack(bubble.get(), below_ || !clear_of(chosen, obstacles), bubble_below_);
    if (bubble->isVisible()) {
        if (QWindow *handle = bubble->windowHandle())
            handle->installEventFilter(this);
        update_input_shape();
    }

    if (chat_box->isVisible())
        place_chat_box(showing || bubble->isVisible() ? std::optional<QRect>(chosen) : std::nullopt);
}

// The bubble is placed before it shows, so the chat box already keeps clear of it.
void DesktopBuddy::show_thinking_bubble()
{
    bubble->show_thinking(true);
    update_bubble_position(true);
    bubble->show();
}

void DesktopBuddy::handle_user_message(const QString &message)
{
    debug_log(QStringLiteral("User message: ") + message);
    last_interaction = clock_->now();
    hide_timer->stop();
    is_thinking = true;
    _set_buddy_state(QStringLiteral("listening"));
    show_thinking_bubble();
    chat_box->set_busy(true, kWorking);
    chat_box->hide_confirmation_actions();
    if (external_response_mode) {
        Q_EMIT message_received(message, QVariantMap { { QStringLiteral("source"), QStringLiteral("buddy") } });
    } else if (rule_engine) {
        rule_engine->process_query(message, QVariantMap());
    } else {
        say(QStringLiteral("I'm not connected to the data yet. Try again in a moment."));
        is_thinking = false;
        chat_box->set_busy(false);
    }
}

void DesktopBuddy::handle_quick_action(const QString &message)
{
    chat_mode = false;
    chat_box->hide();
    handle_user_message(message);
}

void DesktopBuddy::handle_rule_response(const QString &response, const QVariantMap &payload)
{
    debug_log(QStringLiteral("Rule response: ") + response.left(100) + QStringLiteral("..."));
    is_thinking = false;
    chat_box->set_busy(false);
    const QVariant result = payload.value(QStringLiteral("action_result"));
    const QVariantMap action_result = result.typeId() == QMetaType::QVariantMap ? result.toMap() : QVariantMap();
    const QVariant data_value = action_result.value(QStringLiteral("data"));
    const QVariantMap data = data_value.typeId() == QMetaType::QVariantMap ? data_value.toMap() : QVariantMap();
    if (is_present(data.value(QStringLiteral("confirmation_required"))))
        chat_box->show_confirmation_actions();
    else
        chat_box->hide_confirmation_actions();
    say(response, true);
    _resume_auto_talk();
}

void DesktopBuddy::handle_status_update(const QString &status)
{
    debug_log(QStringLiteral("Status: ") + status);
    if (status == QLatin1String("Thinking...") || status == QLatin1String("Processing query...")
        || status == QLatin1String("Analyzing patterns...")) {
        _set_buddy_state(QStringLiteral("thinking"));
        show_thinking_bubble();
        chat_box->set_busy(true, status);
    } else if (status == QLatin1String("Ready")) {
        chat_box->set_busy(false);
    }
}

void DesktopBuddy::handle_rule_error(const QString &error)
{
    debug_log(QStringLiteral("Rule error: ") + error);
    is_thinking = false;
    chat_box->set_busy(false);
    chat_box->hide_confirmation_actions();
    say(QStringLiteral("Hmm, having trouble accessing data. Try again in a moment?"));
    _set_buddy_state(QStringLiteral("concerned"));
}

void DesktopBuddy::set_thinking(bool thinking)
{
    is_thinking = thinking;
    if (thinking) {
        _set_buddy_state(QStringLiteral("thinking"));
        hide_timer->stop();
        show_thinking_bubble();
        chat_box->set_busy(true, kWorking);
        return;
    }
    _set_buddy_state(QStringLiteral("idle"));
    bubble->show_thinking(false);
    chat_box->set_busy(false);
    // A hidden companion gets no reply said, so its thinking bubble would float on alone.
    if (!isVisible()) {
        hide_timer->stop();
        bubble->hide_bubble();
    }
}

void DesktopBuddy::_set_buddy_state(const QString &state)
{
    buddy_widget->set_state(state);
    update_input_shape();
}

void DesktopBuddy::set_character(const QString &character_name)
{
    buddy_widget->set_character(character_name);
    if (tray_icon)
        tray_icon->setIcon(companion_tray_icon(buddy_widget->character_name()));
    bubble->set_theme(character_name);
    chat_box->set_theme(character_name);
    update_input_shape();
}

void DesktopBuddy::_handle_chat_auto_hidden()
{
    chat_mode = false;
    if (!is_thinking && !hovered)
        _set_buddy_state(QStringLiteral("idle"));
}

// ---- Motion and pointer input ----

void DesktopBuddy::move_randomly()
{
    if (dragging || hovered || chat_mode || is_thinking)
        return;
    if (idle_anim->state() == QAbstractAnimation::Running)
        return;
    if (random_->real01() >= kStepChance)
        return;
    const int dx = kStepsX[random_->index(7)];
    const int dy = kStepsY[random_->index(7)];
    // Each step is taken from the anchor, not from the last step: the steps never add up to a
    // walk across the screen.
    const QPoint centre = wander_centre();
    const QPoint step(std::max(area_.x(), std::min(centre.x() + dx, area_.x() + area_.width() - WINDOW_SIZE)),
        std::max(area_.y(), std::min(centre.y() + dy, area_.y() + area_.height() - WINDOW_SIZE)));
    // A step never takes it over one of the program's windows.
    if (!clear_at(step, program_windows()))
        return;
    home_ = step;
    const QPoint start = pos();
    if (home_ == start)
        return;
    idle_anim->stop();
    idle_anim->setStartValue(start);
    idle_anim->setEndValue(home_);
    idle_anim->start();
}

void DesktopBuddy::wander_tick()
{
    // A full-screen window in front hides the companion: it rests until that window is gone.
    if (window_control_) {
        const bool covered = window_control_->active_window_full_screen();
        if (covered != covered_) {
            covered_ = covered;
            apply_rest();
        }
    }
    if (resting())
        return;
    move_randomly();
}

void DesktopBuddy::set_user_idle(bool idle)
{
    if (user_idle_ == idle)
        return;
    user_idle_ = idle;
    apply_rest();
}

void DesktopBuddy::apply_rest()
{
    const bool rest = resting();
    buddy_widget->set_resting(rest);
    if (rest) {
        idle_anim->stop();
        // The monitor says when the user is back, and the program's windows when a place opens,
        // so the wander timer sleeps till then; behind a full-screen window it goes on ticking to
        // look again.
        if ((user_idle_ || below_) && idle_timer->isActive()) {
            idle_timer->stop();
            wander_asleep_ = true;
        }
        return;
    }
    if (!std::exchange(wander_asleep_, false))
        return;
    if (!isVisible()) {
        if (!paused_while_hidden_.contains(idle_timer))
            paused_while_hidden_.append(idle_timer);
    } else if (!dragging && !hovered) {
        idle_timer->start(IDLE_INTERVAL_MS);
    }
}

// The bubble and the chat box follow a glide only while they are on show; placing hidden windows
// would cost a move on every step for nothing.
void DesktopBuddy::follow_glide()
{
    if (bubble->isVisible() || chat_box->isVisible())
        update_bubble_position();
}

QRegion DesktopBuddy::input_region() const
{
    return buddy_widget->figure_region().translated(buddy_widget->pos());
}

// Hands the window system the shapes that take the pointer: the drawn figure of the companion's
// window and the card of the bubble. Sent only when a shape changed and the window exists.
void DesktopBuddy::update_input_shape(bool force)
{
    if (!window_control_)
        return;
    if (testAttribute(Qt::WA_WState_Created)) {
        const QRegion region = input_region();
        if ((force || region != applied_input_) && window_control_->set_input_region(winId(), rects_of(region)))
            applied_input_ = region;
    }
    if (bubble->testAttribute(Qt::WA_WState_Created)) {
        const QRegion card = bubble->card_region();
        if ((force || card != applied_bubble_input_)
            && window_control_->set_input_region(bubble->winId(), rects_of(card)))
            applied_bubble_input_ = card;
    }
}

bool DesktopBuddy::confirmation_pending() const
{
    return chat_box->confirmation_pending();
}

// A question waiting for the user's yes keeps the chat box open with Yes and Cancel and the
// question in the bubble, without a countdown; once it is answered, cancelled or expired the
// bubble goes on its usual way.
void DesktopBuddy::confirmation_changed(bool pending)
{
    if (pending) {
        pending_question_ = bubble->text();
        if (!isVisible())
            return;
        hide_timer->stop();
        if (!chat_box->isVisible()) {
            chat_mode = true;
            chat_box->show();
            _set_buddy_state(QStringLiteral("listening"));
        }
        update_bubble_position();
        return;
    }
    pending_question_.clear();
    if (!is_thinking && bubble->isVisible() && !hide_timer->isActive())
        hide_timer->start(kPlainBubbleMs);
}

void DesktopBuddy::press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    just_dragged = false;
    dragging = true;
    drag_offset = event->globalPosition().toPoint() - pos();
    base_pos = pos();
    setCursor(Qt::ClosedHandCursor);
    buddy_widget->setCursor(Qt::ClosedHandCursor);
    idle_anim->stop();
    hover_anim->stop();
    idle_timer->stop();
    auto_talk_timer->stop();
    if (hide_timer->isActive())
        hide_timer->stop();
    grabMouse();
    event->accept();
}

void DesktopBuddy::move_while_dragging(QMouseEvent *event)
{
    if (!dragging) {
        event->ignore();
        return;
    }
    just_dragged = true;
    move(event->globalPosition().toPoint() - drag_offset);
    base_pos = pos();
    update_bubble_position();
    event->accept();
}

void DesktopBuddy::release(QMouseEvent *event)
{
    if (!dragging)
        return;
    dragging = false;
    home_ = pos();
    // Dropped somewhere new: the companion stays there. A click without a move keeps its anchor.
    if (just_dragged)
        anchor_ = pos();
    base_pos = pos();
    releaseMouse();
    setCursor(Qt::ArrowCursor);
    buddy_widget->setCursor(Qt::OpenHandCursor);
    idle_timer->start(IDLE_INTERVAL_MS);
    _resume_auto_talk();
    // Dropped over one of the program's windows: it steps aside of it.
    if (just_dragged) {
        aside_.reset();
        keep_clear();
    }
    event->accept();
}

void DesktopBuddy::double_click(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        toggle_chat_mode();
}

void DesktopBuddy::mousePressEvent(QMouseEvent *event)
{
    guarded("mousePressEvent", [&] { press(event); });
}

void DesktopBuddy::mouseMoveEvent(QMouseEvent *event)
{
    guarded("mouseMoveEvent", [&] { move_while_dragging(event); });
}

void DesktopBuddy::mouseReleaseEvent(QMouseEvent *event)
{
    guarded("mouseReleaseEvent", [&] { release(event); });
}

void DesktopBuddy::mouseDoubleClickEvent(QMouseEvent *event)
{
    guarded("mouseDoubleClickEvent", [&] { double_click(event); });
}

void DesktopBuddy::toggle_chat_mode()
{
    chat_mode = !chat_mode;
    if (chat_mode) {
        chat_box->show();
        chat_box->arm_auto_hide(8000);
        update_bubble_position();
        // A question waiting for the user's yes stays in view instead of the invitation.
        if (confirmation_pending())
            say(pending_question_, true);
        else
            say(_current_persona().label
                + QStringLiteral(" is listening. Try the quick actions below or ask something."));
        _set_buddy_state(QStringLiteral("listening"));
        return;
    }
    chat_box->hide();
    _set_buddy_state(QStringLiteral("idle"));
    if (!is_thinking) {
        hide_timer->stop();
        hide_timer->start(3000);
    }
}

void DesktopBuddy::enter()
{
    if (just_dragged) {
        just_dragged = false;
        hovered = true;
        base_pos = pos();
        return;
    }
    hovered = true;
    _set_buddy_state(QStringLiteral("listening"));
    idle_anim->stop();
    idle_timer->stop();
    auto_talk_timer->stop();
    base_pos = pos();
    hover_anim->stop();
    hover_anim->setStartValue(base_pos);
    hover_anim->setEndValue(base_pos + QPoint(0, -HOVER_OFFSET));
    hover_anim->start();
}

void DesktopBuddy::leave()
{
    if (dragging)
        return;
    if (just_dragged) {
        just_dragged = false;
        hovered = false;
        base_pos = pos();
        idle_timer->start(IDLE_INTERVAL_MS);
        _resume_auto_talk();
        return;
    }
    hover_anim->stop();
    hover_anim->setStartValue(pos());
    hover_anim->setEndValue(base_pos);
    hover_anim->start();
    hovered = false;
    _set_buddy_state(chat_mode || is_thinking ? QStringLiteral("listening") : QStringLiteral("idle"));
    idle_timer->start(IDLE_INTERVAL_MS);
    _resume_auto_talk();
}

void DesktopBuddy::enterEvent(QEnterEvent *)
{
    guarded("enterEvent", [this] { enter(); });
}

void DesktopBuddy::leaveEvent(QEvent *)
{
    guarded("leaveEvent", [this] { leave(); });
}

bool DesktopBuddy::eventFilter(QObject *watched, QEvent *event)
{
    // A window manager frames a window when it is mapped, after the show event set its input
    // shape, and copies the shape into the frame only when told of a change: the shapes go out
    // again once the window is on the screen, or the frame would still take every click.
    if (event->type() == QEvent::Expose && (watched == windowHandle() || watched == bubble->windowHandle()))
        guarded("update_input_shape", [this] { update_input_shape(true); });
    if (watched == buddy_widget) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent *>(event));
            return event->isAccepted();
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent *>(event));
            return event->isAccepted();
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent *>(event));
            return event->isAccepted();
        case QEvent::MouseButtonDblClick:
            mouseDoubleClickEvent(static_cast<QMouseEvent *>(event));
            return event->isAccepted();
        default:
            break;
        }
    }
    return CompanionWindow::eventFilter(watched, event);
}

void DesktopBuddy::stop_own_engine()
{
    AssistantEngine *engine = std::exchange(rule_engine, nullptr);
    if (!engine)
        return;
    disconnect(engine, nullptr, this, nullptr);
    // stop() clears the running flag and waits at most 1000 ms.
    if (engine->isRunning())
        engine->stop();
    AssistantController::keep_until_finished(engine);
}

void DesktopBuddy::cleanup()
{
    debug_log(QStringLiteral("Cleaning up buddy..."));
    hide_timer->stop();
    idle_timer->stop();
    auto_talk_timer->stop();
    stop_own_engine();
    bubble->close();
    chat_box->close();
    close();
    debug_log(QStringLiteral("Buddy cleanup complete"));
}

// ---- Auto-talk and personas ----

void DesktopBuddy::auto_talk()
{
    if (dragging || hovered || chat_mode || is_thinking)
        return;
    const long long micros = (clock_->now() - last_interaction).count();
    long long seconds = micros / 1000000;
    if (micros % 1000000 != 0 && micros < 0)
        --seconds; // rounded down, also before the last interaction (a clock set back)
    const long long silence = ((seconds % 86400) + 86400) % 86400;
    if (silence <= auto_talk_idle_threshold_seconds)
        return;
    const QStringList lines = _get_context_messages();
    if (lines.isEmpty())
        return;
    say(lines.at(random_->index(static_cast<int>(lines.size()))));
}

void DesktopBuddy::_resume_auto_talk()
{
    if (auto_talk_enabled)
        auto_talk_timer->start(auto_talk_interval_ms);
}

QStringList DesktopBuddy::_get_context_messages() const
{
    const int hour = clock_->local_now().tm_hour;
    if (hour >= 8 && hour <= 9)
        return { QStringLiteral("Good morning. Want to set a gentle tone for the day?"),
            QStringLiteral("Morning. We can ease into the day together."),
            QStringLiteral("Early start. If you want, I can help you choose one clear first task.") };
    if (hour >= 13 && hour <= 14)
        return { QStringLiteral("Midday check-in: this could be a good moment to reset."),
            QStringLiteral("Afternoon's here. Want a quick refocus?"),
            QStringLiteral("If your energy dipped after lunch, a short walk might help.") };
    if (hour >= 17 && hour <= 18)
        return { QStringLiteral("The day is winding down. Want to wrap it up clearly?"),
            QStringLiteral("Evening check-in: what felt worth it today?"),
            QStringLiteral("This might be a good time to avoid new heavy tasks.") };
    QStringList lines = _current_persona().idle;
    lines << QStringLiteral("Need a small reset or a simple desktop task? Just ask.")
          << QStringLiteral("We can talk, plan a focus block, or open something for you.");
    return lines;
}

CompanionPersona DesktopBuddy::_current_persona() const
{
    const QString key = buddy_widget->character_name();
    const auto &table = CHARACTER_PERSONAS();
    CompanionPersona found = table.front().second;
    for (const auto &[name, entry] : table) {
        if (name == key) {
            found = entry;
            break;
        }
    }
    found.label = title_case(QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')));
    return found;
}

} // namespace norvellix
