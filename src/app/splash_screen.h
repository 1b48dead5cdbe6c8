#pragma once

#include <QPoint>
#include <QSize>
#include <QSplashScreen>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QShowEvent;

namespace norvellix {

// The start-up progress window as the entry point drives it.
class StartupSplash {
public:
    virtual ~StartupSplash() = default;

    // Shows `text` and, when given, `progress` clamped to 0..100 (absent keeps the previous
    // value); repaints at once and lets pending events run once.
    virtual void set_stage(const QString &text, std::optional<int> progress = std::nullopt) = 0;
    virtual void show() = 0;
    // Closes the splash once `main_window` has been exposed.
    virtual void finish(QWidget *main_window) = 0;
    virtual void close() = 0;
};

// Runs events (user input excluded) until `widget`, shown, has painted once and that frame has
// been flushed, or `timeout_ms` has passed. Returns at once for a window that is exposed already.
void wait_for_first_paint(QWidget *widget, int timeout_ms);

// The splash screen: a frameless, disabled 540 x 340 card with the logo (or the product name),
// painted once; the version, the status line and the progress bar are painted over it at every
// repaint in the live palette.
class NorvellixSplashScreen final : public QSplashScreen, public StartupSplash {
    Q_OBJECT

public:
    NorvellixSplashScreen();

    void set_stage(const QString &text, std::optional<int> progress = std::nullopt) override;
    void show() override;
    void finish(QWidget *main_window) override;
    void close() override;

    QString status_text() const { return _status_text; }
    int progress() const { return _progress; }

    // The logo files, in the order they are tried.
    static QStringList logo_candidates();
    // Where a splash of `splash` size goes on a screen whose available area has the size
    // `available`: centred on that size alone, rounded down.
    static QPoint centred_position(const QSize &available, const QSize &splash);
    // The width of the progress fill on a track `track_width` wide.
    static int fill_width(int track_width, int progress);

protected:
    void showEvent(QShowEvent *event) override;
    void drawContents(QPainter *painter) override;

private:
    QString _status_text;
    int _progress = 0;
};

} // namespace norvellix
