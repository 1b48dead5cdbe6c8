#pragma once

// The two patterns the assistant reads for every chat message and reply, over a rolling window
// of days: the switches from one application to another and the productive share of the three
// day parts. Not part of the database's interface.
//
// Both walk single rows, so the window is cut into stretches of stamp text: the part of the
// cutoff's hour after the cutoff, every whole hour from the next one up to the current hour, and
// the current hour with everything after it. A whole hour's rows change only when a row of it is
// written, which the triggers of the daily totals count per hour in `usage_hour_changes`: what
// one hour gives is kept here and read again only after its count moved. The two stretches at
// the ends are always read from the rows.

#include "core/database/database.h"
#include "core/database/database_stats_support.h"

#include <QHash>
#include <QStringList>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace norvellix::patterns_detail {

// Display names by number, so stretches compare and count them as numbers.
class Names {
public:
    int number(const QString &name);
    const QString &operator[](int number) const { return names_[number]; }

private:
    QHash<QString, int> numbers_;
    QStringList names_;
};

// What the rows of one stretch, in stamp order, give both patterns.
struct Stretch {
    // Switches: the names (numbers) of the first and last row read, none without rows, and the
    // switches between them as (from << 32 | to, count) in the order they first occurred.
    int first = -1;
    int last = -1;
    std::vector<std::pair<std::uint64_t, std::int64_t>> switches;
    // Day parts, morning, afternoon and evening: unbuffered active seconds, and the productive ones.
    std::int64_t seconds[3] = {};
    std::int64_t productive[3] = {};
};

// Adds rows and stretches in stamp order. A switch is counted between two rows whose names
// differ when the earlier name is not empty; a stretch added after others starts with the switch
// from the last name before it to its first.
class StretchSum {
public:
    explicit StretchSum(const Names &names)
        : names_(names)
    {
    }

    void add_name(int current);
    void add_switch(std::uint64_t pair, std::int64_t count);
    void add_stretch(const Stretch &stretch, bool switches);
    const Stretch &sum() const { return sum_; }
    Stretch take() { return std::move(sum_); }

private:
    const Names &names_;
    Stretch sum_;
    std::unordered_map<std::uint64_t, size_t> position_;
};

// The day part of a row's stamp, 0 to 2, or none when the stamp cannot be read as a local date
// and time (the row then counts nowhere): a stamp as the program writes it gives its hour digits;
// any other is read, with blanks as "T", as ISO 8601.
std::optional<int> daypart_of_stamp(const stats_detail::TextValue &stamp);

// The switches and day parts of the window, names resolved.
struct WeekPatterns {
    std::vector<AppTransition> switches; // in the order they first occurred, not sorted
    std::int64_t seconds[3] = {};
    std::int64_t productive[3] = {};
};

// The hours already read, by hour ("YYYY-MM-DD HH"), with the count of changes they were read at.
class HourCache {
public:
    // The window from `cutoff` ("YYYY-MM-DD HH:MM:SS") on, where `now` is the present local stamp.
    // Reads what has changed under a read transaction on `conn`, so the answer is one moment's.
    // Throws totals_detail::RowsDecide when an hour of the window holds stamps of another form
    // (their changes would be counted under another text), and what SQLite throws.
    WeekPatterns window(Connection &conn, const std::string &cutoff, const std::string &now, bool switches);

private:
    struct Hour {
        std::int64_t changes = 0;
        Stretch stretch;
    };

    std::mutex mutex_;
    std::optional<std::int64_t> build_; // which build of the totals the hours were read from
    Names names_;
    std::map<std::string, Hour> hours_;
};

// The same window read from its rows alone, as one stretch: the statements the cache stands in
// for, and what readers use when the totals are not kept.
WeekPatterns window_from_rows(Connection &conn, const std::string &cutoff, bool switches);

// The statement of the known applications' groups of the days before a day (`closed`), or of the
// day and after, in the order of their keys.
std::string known_app_groups_sql(bool closed);

// The summed seconds of one group of the daily totals by stored name and title.
struct NamedGroup {
    std::string app_name;
    bool title_null = false;
    std::string window_title; // "" when null
    std::int64_t seconds = 0;
};

// The non-idle groups of all recorded days by stored name and title, "Unknown" and "Idle" left
// out, for the known applications. They sum every day ever kept, but the days before today stay
// as they are unless a row of them is written, which moves the counts of changes of their hours:
// their sums are kept here and summed again only when the date, the build of the totals or the
// total count of changes before today moved. The days from today on are read each time.
class KnownAppGroups {
public:
    // At most `count` groups, largest first, equal sums in the byte order of name, then null
    // title first, then title (as the statement over the rows orders them). `today` is
    // "YYYY-MM-DD". Reads under one read transaction on `conn`. None when the days before today
    // hold more than kMostKept groups. Throws totals_detail::RowsDecide for a key that is no text
    // or a sum past 64 bits, and what SQLite throws.
    std::optional<std::vector<NamedGroup>> largest(Connection &conn, const std::string &today, std::int64_t count);

    // More groups than this (some megabytes of names and titles) are not kept.
    static constexpr size_t kMostKept = 50000;

private:
    struct Signature {
        std::string today;
        std::optional<std::int64_t> build;
        std::int64_t changes = 0;
        std::int64_t hours = 0;
        bool operator==(const Signature &) const = default;
    };

    std::mutex mutex_;
    std::optional<Signature> kept_at_;
    bool too_many_ = false; // the days of kept_at_ held more than kMostKept groups
    std::vector<NamedGroup> closed_; // the days before today, in key order
};

} // namespace norvellix::patterns_detail
