#pragma once

#include <QString>

#include <vector>

namespace norvellix {

// The name and category under which an application's usage is stored, limited and shown.
struct AppIdentityInfo {
    QString display_name;
    QString category;
    QString category_key; // the category in lower case

    bool operator==(const AppIdentityInfo &) const = default;
};

struct AppAlias {
    QString key; // normalised process name, or keyword
    QString display_name;
    QString category;
};

// Turns a process name and an optional window title into a display name and one of five
// categories. Stateless; safe from any thread. A null QString stands for "not given".
class AppIdentity {
public:
    AppIdentity() = delete;

    static inline const char *const CATEGORY_PRODUCTIVE = "Productive";
    static inline const char *const CATEGORY_SOCIAL = "Social";
    static inline const char *const CATEGORY_ENTERTAINMENT = "Entertainment";
    static inline const char *const CATEGORY_DEVELOPMENT = "Development";
    static inline const char *const CATEGORY_OTHER = "Other";

    // Process names (normalised) mapped to their application, in table order.
    static const std::vector<AppAlias> &EXACT_ALIASES();
    // Keywords searched anywhere in the process name and as whole words in the name and title
    // together; the first match wins, so order matters.
    static const std::vector<AppAlias> &KEYWORD_ALIASES();

    static QString normalize_key(const QString &name);
    static AppIdentityInfo identify(const QString &app_name, const QString &window_title = QString());
    static QString categorize(const QString &app_name, const QString &window_title = QString());
    static QString friendly_name(const QString &app_name, const QString &window_title = QString());

    static QString _friendly_label(const QString &raw_name);
    // A window title made fit to name an application: control, format and bidirectional
    // override characters and the replacement character removed, then at most
    // kMaxTitleNameLength characters (code points).
    static QString title_for_name(const QString &title);
    // The longest application name, in characters (code points): a name made from a title and a
    // rule name alike.
    static constexpr int kMaxNameLength = 128;
    static constexpr int kMaxTitleNameLength = kMaxNameLength;
    // `name` as shown on screen: a name longer than kMaxNameLength (one stored before names were
    // limited) is cut there and ends with "…".
    static QString shown_name(const QString &name);
    // The length of `name` in characters (code points).
    static qsizetype name_length(const QString &name);
    static AppIdentityInfo _result(const QString &display_name, const QString &category);
};

} // namespace norvellix
