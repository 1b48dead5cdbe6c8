#pragma once

#include "base/clock.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QWidget>

#include <array>
#include <chrono>
#include <optional>

class QComboBox;

namespace norvellix {

class AppLockFacade;

// One finished focus session as the focus view shows and reports it: the completion time
// ("Jun 03 09:25"), the planned length ("25:00"), the goal, the mode's name and the
// applications held back, joined by ", ".
struct FocusHistoryEntry {
    QString date;
    QString duration;
    QString goal;
    QString mode;
    QString blocked_apps;

    bool operator==(const FocusHistoryEntry &) const = default;
};

} // namespace norvellix

Q_DECLARE_METATYPE(norvellix::FocusHistoryEntry)

namespace norvellix {

// One session mode: its key, the label of the mode box and its length.
struct FocusMode {
    QStringView key;
    QStringView label;
    int seconds = 0;
};

// An open session as it passes from one focus page to the next (a theme change builds the page
// anew): what runs, how long is left, what it holds back and the goal typed for it.
struct OpenFocusSession {
    int mode_index = 0; // into FocusViewBase::MODES
    std::chrono::milliseconds time_left { 0 };
    bool running = false; // counting down; otherwise paused
    WallTime started_at;
    QStringList blocked_apps; // what the session asked the app lock to hold back
    QStringList rule_blocks; // what the app lock held back by its rules when the session asked
    QStringList ticked_apps; // the choices ticked on the page
    QString goal; // as typed
};

// The focus page as the shell sees it.
class FocusViewBase : public QWidget {
    Q_OBJECT

public:
    // The session modes in the order of the mode box's items.
    static constexpr std::array<FocusMode, 4> MODES { {
        { u"focus", u"Quick Sprint (25 min)", 1500 },
        { u"deep", u"Deep Work (45 min)", 2700 },
        { u"flow", u"Flow Block (60 min)", 3600 },
        { u"reset", u"Reset Break (15 min)", 900 },
    } };

    explicit FocusViewBase(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        qRegisterMetaType<FocusHistoryEntry>();
    }

    // Reloads today's figures, the history and the applications offered for holding back.
    // Failures reach the caller.
    virtual void refresh() = 0;
    // Keeps the facade and rebuilds the applications offered for holding back from it.
    virtual void set_app_lock_system(AppLockFacade *app_lock_system) = 0;
    // The mode box, items in MODES order; null when the view has none. Choosing a different
    // index switches the mode (a running session is dropped unsaved); the same index changes
    // nothing.
    virtual QComboBox *mode_combo() const = 0;
    // Starts or resumes a session of the selected mode; nothing while one runs.
    virtual void start() = 0;
    // True from a session's start until it completes or is dropped, paused included.
    virtual bool has_open_session() const = 0;
    // Seconds left on the open session's countdown, and whether it is counting (not paused).
    virtual int seconds_left() const { return 0; }
    virtual bool counting_down() const { return has_open_session(); }
    // Gives the open session away: this page forgets it and stops counting, but leaves what it
    // holds back in place for the page that takes it over. Nothing when no session is open or
    // the page cannot hand one over.
    virtual std::optional<OpenFocusSession> hand_over_session() { return std::nullopt; }
    // Carries on a session handed over by another page, exactly where it stood (running or
    // paused, time left, goal, what it holds back); the app lock is not asked again. False when
    // this page cannot take it.
    virtual bool take_over_session(const OpenFocusSession &) { return false; }

Q_SIGNALS:
    void focus_started();
    // A focus-mode session (not a break) completed and was saved.
    void focus_completed(const norvellix::FocusHistoryEntry &entry);
};

} // namespace norvellix
