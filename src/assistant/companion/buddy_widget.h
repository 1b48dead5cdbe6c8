#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMovie;
class QPaintEvent;
class QPainter;
class QTimer;

namespace norvellix {

// The drawn, animated companion as an ordinary child widget: a fixed square of `buddy_size`
// plus a `shadow_size` margin on each side, with a translucent background. It handles no mouse
// input itself: presses go on to its parent, or to a watcher such as the companion window's
// event filter. It starts as "zephel" in the state
// "idle". Its expression advances in 220 ms ticks (blinking), but the program wakes only for the
// tick that changes the drawing, and only while it is shown: a hidden companion or settings
// preview wakes nobody. The few frames it shows in turn are drawn once and then copied.
class BuddyWidget : public QWidget {
    Q_OBJECT

public:
    // "idle", "listening", "thinking", "happy", "concerned", "sleepy".
    static const QStringList STATES;

    explicit BuddyWidget(int buddy_size = 96, int shadow_size = 16, QWidget *parent = nullptr);

    // A key that available_characters() does not list (compared case-sensitively) becomes
    // "zephel".
    void set_character(const QString &character_name);
    // A state outside STATES becomes "idle".
    void set_state(const QString &state);

    QString character_name() const { return character_; }
    QString state() const { return state_; }

    // The companion keys: "zephel", "ember", "glint", "moss", then every folder under
    // images/buddy/characters of each resource root (ResourceRoots), each characters folder
    // visited once, in the order the file system lists them, each name once (case-sensitive).
    // Scanned anew on every call.
    static QStringList available_characters();
    // The companion at rest as it stands on the desktop, `side` pixels square on a transparent
    // ground, for an icon.
    static QPixmap portrait(const QString &character_name, int side);

    // Whether a wake-up for the next change of the drawing is planned.
    bool is_animating() const;
    // At rest the expression timer stops even while shown (nobody is looking); it starts again
    // when the rest ends.
    void set_resting(bool resting);
    // What is drawn of the figure itself, in widget coordinates: the body with its base shade, or
    // the ring around a shown picture. The glow around it is left out.
    QRegion figure_region() const;
    // True during the one tick in twelve in which the drawn eyes are closed.
    bool blink_closed() const { return blink_closed_; }
    // The expression tick counter, 0 to 11.
    int phase() const { return phase_; }
    // Advances the expression by one tick; repaints only when the drawn frame changes.
    void tick_expression();
    // The animation of the GIF shown last, or none.
    QMovie *movie() const { return movie_; }

    // Shows a picture or animation over the body area; hidden while the companion is drawn.
    QLabel *label = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool load_candidate(const QString &path, const QString &error_prefix);
    void load_buddy_image();
    void load_state_asset();

    struct Palette {
        QColor accent;
        QColor secondary;
        QColor shell;
        QColor eye;
        bool brow;
    };
    Palette character_palette() const;
    QColor state_accent() const;
    // Everything the drawing depends on, at `scale` device pixels per pixel.
    struct FrameKey {
        QString character;
        QString state;
        bool ring = false;
        bool closed = false;
        bool wide = false;
        qreal scale = 1.0;
        bool operator==(const FrameKey &) const = default;
    };
    FrameKey frame_key(qreal scale) const;
    // The drawing for `key` from the small cache of frames, drawn first where it is missing.
    const QImage &frame(const FrameKey &key);
    void paint_figure(QPainter &painter);
    void paint_glow(QPainter &painter);
    void paint_state_ring(QPainter &painter);
    void paint_character(QPainter &painter);
    void paint_face(QPainter &painter, const QRect &core_rect);
    void paint_thought_dots(QPainter &painter, const QRect &core_rect);
    void paint_base_shadow(QPainter &painter, const QRect &core_rect);
    // The happy mood's base shade is wider in the first half of every six ticks.
    bool wide_shade() const;
    bool closed_at(int phase) const;
    bool wide_at(int phase) const;
    // Ticks from now to the first one that changes the drawing; 0 when none ever does (a picture
    // shown, a mood that neither blinks nor breathes).
    int ticks_to_next_change() const;
    // Plans the single wake-up for that tick while shown and not at rest; stops it otherwise.
    void schedule_next_change();
    // The planned wake-up: the quiet ticks are counted at once, then the changing one runs.
    void reach_next_change();

    const int buddy_size_;
    const int shadow_size_;
    QString character_ = QStringLiteral("zephel");
    QString state_ = QStringLiteral("idle");
    QTimer *expression_timer_ = nullptr;
    QMovie *movie_ = nullptr;
    // The generic picture found at construction (empty when none loaded), which stands in for
    // every mood that has no picture of its own, and whether the label shows it now.
    QString generic_picture_;
    bool showing_generic_ = false;
    bool blink_closed_ = false;
    bool resting_ = false;
    int phase_ = 0;
    int pending_ticks_ = 0;
    // The frames drawn last, the most recent first: a blink or a breath on screen is a copy of
    // one of them, not a new drawing of gradients.
    struct Frame {
        FrameKey key;
        QImage image;
    };
    QList<Frame> frames_;
};

} // namespace norvellix
