#include "core/database/week_patterns.h"

#include "core/database/database_totals.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QDate>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <tuple>

namespace norvellix::patterns_detail {

using namespace stats_detail;

namespace {

// One read for both patterns: the rows of a stretch that either counts, in stamp order, with
// whether the day parts count it (unbuffered) and whether the switches do (a named application).
constexpr const char *kStretchRowsSql
    = "SELECT timestamp, app_name, window_title, duration, is_buffered = 0, app_name NOT IN ('Unknown', 'Idle') "
      "FROM app_usage WHERE timestamp >= ? AND timestamp < ? AND is_idle = 0 ORDER BY timestamp, id";
constexpr const char *kOpenStretchRowsSql
    = "SELECT timestamp, app_name, window_title, duration, is_buffered = 0, app_name NOT IN ('Unknown', 'Idle') "
      "FROM app_usage WHERE timestamp >= ? AND is_idle = 0 ORDER BY timestamp, id";

// The statements over the rows of the whole window.
constexpr const char *kSwitchRowsSql = "SELECT app_name, window_title FROM app_usage "
                                       "WHERE timestamp >= ? AND is_idle = 0 AND app_name NOT IN ('Unknown', 'Idle') "
                                       "ORDER BY timestamp, id";
constexpr const char *kDaypartRowsSql = "SELECT timestamp, app_name, window_title, duration FROM app_usage "
                                        "WHERE timestamp >= ? AND is_idle = 0 AND is_buffered = 0";

// Names of one read, numbered once per stored (name, title) pair.
class RowNames {
public:
    RowNames(Names &names, IdentityCache &identities)
        : names_(names)
        , identities_(identities)
    {
    }
    int number(const TextValue &app, const TextValue &title)
    {
        const IdentityCache::Entry &entry = identities_.identify(app, title);
        const auto [found, added] = numbers_.try_emplace(&entry, 0);
        if (added)
            found->second = names_.number(entry.info.display_name);
        return found->second;
    }
    bool productive(const TextValue &app, const TextValue &title)
    {
        return identities_.identify(app, title).productive;
    }

private:
    Names &names_;
    IdentityCache &identities_;
    std::unordered_map<const IdentityCache::Entry *, int> numbers_;
};

void add_daypart(Stretch &stretch, int part, std::int64_t seconds, bool productive)
{
    stretch.seconds[part] += seconds;
    if (productive)
        stretch.productive[part] += seconds;
}

// The stretch of the rows `rows` steps through (kStretchRowsSql's columns).
Stretch read_stretch(FastRows &rows, Names &names, RowNames &row_names)
{
    StretchSum sum(names);
    Stretch dayparts;
    while (rows.next()) {
        if (rows.integer(5) != 0)
            sum.add_name(row_names.number(rows.text(1), rows.text(2)));
        if (rows.integer(4) != 0) {
            if (const std::optional<int> part = daypart_of_stamp(rows.text(0)))
                add_daypart(dayparts, *part, rows.integer(3), row_names.productive(rows.text(1), rows.text(2)));
        }
    }
    Stretch stretch = sum.take();
    for (int i = 0; i < 3; ++i) {
        stretch.seconds[i] = dayparts.seconds[i];
        stretch.productive[i] = dayparts.productive[i];
    }
    return stretch;
}

// An hour of local wall-clock time, as its key text "YYYY-MM-DD HH".
struct HourKey {
    QDate date;
    int hour = 0;

    std::string text() const
    {
        char key[32];
        std::snprintf(key, sizeof key, "%04d-%02d-%02d %02d", date.year(), date.month(), date.day(), hour);
        return key;
    }
    HourKey next() const { return hour < 23 ? HourKey { date, hour + 1 } : HourKey { date.addDays(1), 0 }; }
    bool operator<(const HourKey &other) const { return date != other.date ? date < other.date : hour < other.hour; }
};

// The hour of a stamp of the form "YYYY-MM-DD HH:MM:SS[.ffffff]".
HourKey hour_of(const std::string &stamp)
{
    const QDate date = QDate::fromString(QString::fromStdString(stamp.substr(0, 10)), QStringLiteral("yyyy-MM-dd"));
    const int hour = stamp.size() >= 13 ? std::atoi(stamp.substr(11, 2).c_str()) : -1;
    if (!date.isValid() || hour < 0 || hour > 23)
        throw totals_detail::RowsDecide("the window's ends are not local stamps");
    return { date, hour };
}

WeekPatterns resolved(const Stretch &sum, const Names &names)
{
    WeekPatterns patterns;
    patterns.switches.reserve(sum.switches.size());
    for (const auto &[pair, count] : sum.switches)
        patterns.switches.push_back({ names[static_cast<int>(pair >> 32)], names[static_cast<int>(pair & 0xffffffffu)],
            static_cast<int>(count) });
    for (int i = 0; i < 3; ++i) {
        patterns.seconds[i] = sum.seconds[i];
        patterns.productive[i] = sum.productive[i];
    }
    return patterns;
}

} // namespace

int Names::number(const QString &name)
{
    const auto found = numbers_.constFind(name);
    if (found != numbers_.cend())
        return *found;
    const int number = static_cast<int>(names_.size());
    numbers_.insert(name, number);
    names_.append(name);
    return number;
}

void StretchSum::add_switch(std::uint64_t pair, std::int64_t count)
{
    const auto [slot, fresh] = position_.try_emplace(pair, sum_.switches.size());
    if (fresh)
        sum_.switches.emplace_back(pair, count);
    else
        sum_.switches[slot->second].second += count;
}

void StretchSum::add_name(int current)
{
    if (sum_.last >= 0 && !names_[sum_.last].isEmpty() && sum_.last != current)
        add_switch((static_cast<std::uint64_t>(sum_.last) << 32) | static_cast<std::uint32_t>(current), 1);
    if (sum_.first < 0)
        sum_.first = current;
    sum_.last = current;
}

void StretchSum::add_stretch(const Stretch &stretch, bool switches)
{
    for (int i = 0; i < 3; ++i) {
        sum_.seconds[i] += stretch.seconds[i];
        sum_.productive[i] += stretch.productive[i];
    }
    if (!switches || stretch.first < 0)
        return;
    // The switch into the stretch comes before the ones inside it.
    add_name(stretch.first);
    for (const auto &[pair, count] : stretch.switches)
        add_switch(pair, count);
    sum_.last = stretch.last;
}

std::optional<int> daypart_of_stamp(const TextValue &stamp)
{
    const std::string_view s = stamp.bytes;
    const auto number = [&s](size_t at, size_t count) {
        int value = 0;
        for (size_t i = at; i < at + count; ++i)
            value = value * 10 + (s[i] - '0');
        return value;
    };
    int hour = 0;
    if (plain_stamp(s) && QDate::isValid(number(0, 4), number(5, 2), number(8, 2))) {
        hour = number(11, 2);
    } else {
        QString text = stamp.null ? QString()
                                  : QString::fromUtf8(stamp.bytes.data(), static_cast<qsizetype>(stamp.bytes.size()));
        text.replace(QLatin1Char(' '), QLatin1Char('T'));
        const std::optional<NaiveDateTime> parsed = parse_iso_local(text);
        if (!parsed)
            return std::nullopt;
        hour = parsed->hour;
    }
    return hour < 12 ? 0 : hour < 17 ? 1 : 2;
}

WeekPatterns HourCache::window(Connection &conn, const std::string &cutoff, const std::string &now, bool switches)
{
    const std::lock_guard lock(mutex_);
    const HourKey first_whole = hour_of(cutoff).next();
    const HourKey current = hour_of(now);
    SQLite::Transaction read(conn, SQLite::TransactionBehavior::DEFERRED);
    IdentityCache identities;
    RowNames row_names(names_, identities);
    StretchSum sum(names_);

    FastRows open_rows(conn, kOpenStretchRowsSql);
    if (!(first_whole < current)) {
        open_rows.bind(1, cutoff);
        sum.add_stretch(read_stretch(open_rows, names_, row_names), switches);
        return resolved(sum.take(), names_);
    }

    // The counts of changes of the window's whole hours; an hour that has none was not written
    // since the build (which counted every hour it found at 0).
    SQLite::Statement build(conn, "SELECT changes FROM usage_hour_changes WHERE hour = ?");
    build.bind(1, totals_detail::kBuildKey);
    const std::optional<std::int64_t> build_number
        = build.executeStep() ? std::optional<std::int64_t>(build.getColumn(0).getInt64()) : std::nullopt;
    if (build_number != build_) {
        hours_.clear();
        build_ = build_number;
    }
    std::map<std::string, std::int64_t> changes;
    {
        SQLite::Statement counts(conn, "SELECT hour, changes FROM usage_hour_changes WHERE hour >= ? AND hour < ?");
        counts.bind(1, first_whole.text());
        counts.bind(2, current.text());
        while (counts.executeStep()) {
            const SQLite::Column hour = counts.getColumn(0);
            changes.emplace(
                std::string(static_cast<const char *>(hour.getBlob()), static_cast<size_t>(hour.getBytes())),
                counts.getColumn(1).getInt64());
        }
    }

    FastRows hour_rows(conn, kStretchRowsSql);
    const auto read_rows = [&](const std::string &from, const std::string &to) {
        hour_rows.reset();
        hour_rows.bind(1, from);
        hour_rows.bind(2, to);
        return read_stretch(hour_rows, names_, row_names);
    };

    // A count under any other text in the window belongs to rows whose stamps are of another form:
    // their changes would not reach the count of the hour whose stretch holds them.
    std::vector<std::pair<std::string, std::int64_t>> window_hours;
    size_t known = 0;
    for (HourKey hour = first_whole; hour < current; hour = hour.next()) {
        std::string key = hour.text();
        const auto counted = changes.find(key);
        known += counted == changes.end() ? 0 : 1;
        window_hours.emplace_back(std::move(key), counted == changes.end() ? 0 : counted->second);
    }
    if (known != changes.size())
        throw totals_detail::RowsDecide("an hour of the window holds stamps of another form");

    const std::string first_key = first_whole.text();
    sum.add_stretch(read_rows(cutoff, first_key), switches);
    for (size_t i = 0; i < window_hours.size(); ++i) {
        const auto &[key, count] = window_hours[i];
        auto [kept, fresh] = hours_.try_emplace(key);
        if (fresh || kept->second.changes != count) {
            kept->second.stretch
                = read_rows(key, i + 1 < window_hours.size() ? window_hours[i + 1].first : current.text());
            kept->second.changes = count;
        }
        sum.add_stretch(kept->second.stretch, switches);
    }
    open_rows.bind(1, current.text());
    sum.add_stretch(read_stretch(open_rows, names_, row_names), switches);
    read.commit();

    // Hours that left the window go once there are more than about forty days of them.
    if (hours_.size() > 24 * 40)
        hours_.erase(hours_.begin(), hours_.lower_bound(first_key));
    return resolved(sum.sum(), names_);
}

WeekPatterns window_from_rows(Connection &conn, const std::string &cutoff, bool switches)
{
    Names names;
    IdentityCache identities;
    RowNames row_names(names, identities);
    StretchSum sum(names);
    if (switches) {
        FastRows rows(conn, kSwitchRowsSql);
        rows.bind(1, cutoff);
        while (rows.next())
            sum.add_name(row_names.number(rows.text(0), rows.text(1)));
    } else {
        Stretch dayparts;
        FastRows rows(conn, kDaypartRowsSql);
        rows.bind(1, cutoff);
        while (rows.next()) {
            if (const std::optional<int> part = daypart_of_stamp(rows.text(0)))
                add_daypart(dayparts, *part, rows.integer(3), row_names.productive(rows.text(1), rows.text(2)));
        }
        sum.add_stretch(dayparts, false);
    }
    return resolved(sum.sum(), names);
}

std::string known_app_groups_sql(bool closed)
{
    // The days before today sum every group of the application index in its order; today's few
    // groups are searched by day and sorted (the "+" keeps the index out of the grouping).
    return closed ? "SELECT app_name, title_null, window_title, SUM(duration) FROM usage_daily WHERE day < ? AND "
                    "is_idle = 0 AND app_name NOT IN ('Unknown', 'Idle') GROUP BY app_name, title_null, window_title "
                    "ORDER BY app_name, title_null DESC, window_title"
                  : "SELECT app_name, title_null, window_title, SUM(duration) FROM usage_daily WHERE day >= ? AND "
                    "is_idle = 0 AND app_name NOT IN ('Unknown', 'Idle') GROUP BY +app_name, title_null, window_title "
                    "ORDER BY +app_name, title_null DESC, window_title";
}

namespace {

// The groups of the days before (`closed`) or from the bound on, in key order.
std::vector<NamedGroup> read_groups(Connection &conn, const std::string &today, bool closed)
{
    SQLite::Statement query(conn, known_app_groups_sql(closed));
    query.bind(1, today);
    std::vector<NamedGroup> groups;
    while (query.executeStep()) {
        const SQLite::Column app = query.getColumn(0);
        const SQLite::Column title = query.getColumn(2);
        // Names of another kind sort otherwise than text: the rows decide.
        if (!app.isText() || !title.isText())
            throw totals_detail::RowsDecide("a stored name or title is no text");
        groups.push_back({ std::string(app.getText(), static_cast<size_t>(app.getBytes())),
            query.getColumn(1).getInt() != 0, std::string(title.getText(), static_cast<size_t>(title.getBytes())),
            totals_detail::whole_sum(query.getColumn(3)) });
    }
    return groups;
}

auto key_of(const NamedGroup &group)
{
    return std::make_tuple(std::string_view(group.app_name), !group.title_null, std::string_view(group.window_title));
}

} // namespace

std::optional<std::vector<NamedGroup>> KnownAppGroups::largest(
    Connection &conn, const std::string &today, std::int64_t count)
{
    const std::lock_guard lock(mutex_);
    SQLite::Transaction read(conn, SQLite::TransactionBehavior::DEFERRED);
    Signature now { today, std::nullopt, 0, 0 };
    {
        SQLite::Statement build(conn, "SELECT changes FROM usage_hour_changes WHERE hour = ?");
        build.bind(1, totals_detail::kBuildKey);
        if (build.executeStep())
            now.build = build.getColumn(0).getInt64();
        // Every stamp of a day before today has an hour text before today's first hour, and every
        // write adds to the count of its hour, so a change of those days moves this sum.
        SQLite::Statement changes(
            conn, "SELECT ifnull(SUM(changes), 0), COUNT(*) FROM usage_hour_changes WHERE hour < ?");
        changes.bind(1, today + " 00");
        changes.executeStep();
        now.changes = changes.getColumn(0).getInt64();
        now.hours = changes.getColumn(1).getInt64();
    }
    if (!kept_at_ || !(*kept_at_ == now)) {
        kept_at_.reset();
        closed_ = read_groups(conn, today, true);
        too_many_ = closed_.size() > kMostKept;
        if (too_many_)
            closed_ = {};
        kept_at_ = now;
    }
    if (too_many_)
        return std::nullopt;
    const std::vector<NamedGroup> open = read_groups(conn, today, false);
    read.commit();

    // Both lists are in key order: merged in one walk, without copying the groups.
    struct Sum {
        std::int64_t seconds;
        const NamedGroup *group;
    };
    std::vector<Sum> all;
    all.reserve(closed_.size() + open.size());
    size_t i = 0;
    size_t j = 0;
    while (i < closed_.size() || j < open.size()) {
        if (j == open.size() || (i < closed_.size() && key_of(closed_[i]) < key_of(open[j]))) {
            all.push_back({ closed_[i].seconds, &closed_[i] });
            ++i;
        } else if (i == closed_.size() || key_of(open[j]) < key_of(closed_[i])) {
            all.push_back({ open[j].seconds, &open[j] });
            ++j;
        } else {
            std::int64_t seconds = 0;
            if (__builtin_add_overflow(closed_[i].seconds, open[j].seconds, &seconds))
                throw totals_detail::RowsDecide("a sum left the 64-bit whole numbers");
            all.push_back({ seconds, &closed_[i] });
            ++i;
            ++j;
        }
    }
    const auto larger = [](const Sum &a, const Sum &b) {
        return a.seconds != b.seconds ? a.seconds > b.seconds : key_of(*a.group) < key_of(*b.group);
    };
    const auto kept = std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(all.size()));
    std::partial_sort(all.begin(), all.begin() + kept, all.end(), larger);
    std::vector<NamedGroup> largest;
    largest.reserve(static_cast<size_t>(kept));
    for (std::int64_t k = 0; k < kept; ++k) {
        NamedGroup group = *all[static_cast<size_t>(k)].group;
        group.seconds = all[static_cast<size_t>(k)].seconds;
        largest.push_back(std::move(group));
    }
    return largest;
}

} // namespace norvellix::patterns_detail
