#pragma once

#include <QSplashScreen>
#include <QString>

#include <optional>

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

// The splash screen: a frameless, disabled 540 x 340 card.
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

private:
    QString _status_text;
    int _progress = 0;
};

} // namespace norvellix
