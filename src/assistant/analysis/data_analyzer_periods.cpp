// Answers about other days than today, about one application's time, about the time of day that
// works best, and about the running focus session. Their reads go through the analyser's store,
// which the engine shares among everything one message reads.

#include "assistant/analysis/data_analyzer.h"
#include "assistant/analysis/analysis_helpers.h"

#include "assistant/memory/assistant_store.h"
#include "base/clock.h"
#include "base/numbers.h"
#include "core/identity/app_identity.h"
#include "core/monitor.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

namespace norvellix {

namespace {

// Applications read for a period: enough for any question that names one of them, and one
// limit for every answer, so one message reads each period once.
constexpr int kPeriodApps = 50;
// The daily rhythm's range: the analytics tab's week.
constexpr int kRhythmDays = 7;
// Less productive time than this over the rhythm's range says nothing about a best time of day.
constexpr std::int64_t kRhythmMinimumSeconds = 1800;

const QString kUnknownApp = QStringLiteral("Unknown");

using analysis_helpers::guarded;

QDate today_of(const Clock &clock)
{
    const std::tm local = clock.local_now();
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

QString capitalized(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

QString percent_text(std::int64_t part, std::int64_t whole)
{
    const double share = whole > 0 ? static_cast<double>(part) / static_cast<double>(whole) : 0.0;
    return QString::number(static_cast<qlonglong>(round_half_even(share * 100.0, 0)));
}

// "A", "A and B", "A, B and C".
QString joined(const QStringList &items)
{
    if (items.size() <= 1)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

// "You spent" for days that are over, "You've spent" for a period that runs on today.
QString spent_words(const WellbeingAnalyzer::Period &period, const QDate &today)
{
    return period.includes_today(today) ? QStringLiteral("You've spent ") : QStringLiteral("You spent ");
}

bool any_word(const QString &text, std::initializer_list<const char *> phrases)
{
    return std::any_of(phrases.begin(), phrases.end(),
        [&](const char *phrase) { return WellbeingAnalyzer::_has_words(text, QString::fromUtf8(phrase)); });
}

// Words of a recorded name that never name it alone: the words of a question about time, and
// words many application names share.
bool generic_word(const QString &word)
{
    static const QSet<QString> words = { QStringLiteral("the"), QStringLiteral("and"), QStringLiteral("for"),
        QStringLiteral("with"), QStringLiteral("app"), QStringLiteral("apps"), QStringLiteral("application"),
        QStringLiteral("time"), QStringLiteral("today"), QStringLiteral("yesterday"), QStringLiteral("week"),
        QStringLiteral("days"), QStringLiteral("day"), QStringLiteral("last"), QStringLiteral("past"),
        QStringLiteral("this"), QStringLiteral("how"), QStringLiteral("much"), QStringLiteral("long"),
        QStringLiteral("many"), QStringLiteral("hours"), QStringLiteral("minutes"), QStringLiteral("use"),
        QStringLiteral("used"), QStringLiteral("did"), QStringLiteral("was"), QStringLiteral("have"),
        QStringLiteral("spent"), QStringLiteral("spend"), QStringLiteral("more"), QStringLiteral("most"),
        QStringLiteral("new"), QStringLiteral("web"), QStringLiteral("desktop"), QStringLiteral("client"),
        QStringLiteral("player"), QStringLiteral("viewer"), QStringLiteral("editor"), QStringLiteral("manager"),
        QStringLiteral("window"), QStringLiteral("windows"), QStringLiteral("seven") };
    return word.size() < 3 || words.contains(word);
}

QStringList name_words(const QString &name)
{
    static const QRegularExpression word(
        QStringLiteral("[\\p{L}\\p{N}]+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    for (auto it = word.globalMatch(name.toLower()); it.hasNext();)
        words << it.next().captured(0);
    return words;
}

std::int64_t seconds_of(const std::vector<TopAppEntry> &apps, const QString &name)
{
    for (const TopAppEntry &app : apps) {
        if (app.app_name == name)
            return app.total_duration;
    }
    return 0;
}

// "Mozilla Firefox (2h 5m), Kate (1h 0m) and Konsole (30m)".
QString app_list(const std::vector<TopAppEntry> &apps, std::size_t count)
{
    QStringList items;
    for (std::size_t i = 0; i < apps.size() && i < count; ++i) {
        if (apps[i].total_duration > 0)
            items << apps[i].app_name + QStringLiteral(" (")
                    + WellbeingAnalyzer::_format_duration(apps[i].total_duration) + QLatin1Char(')');
    }
    return joined(items);
}

} // namespace

PeriodUsage WellbeingAnalyzer::_period_usage(const Period &period, const WellbeingSnapshot &snapshot) const
{
    PeriodUsage usage = guarded(db_, PeriodUsage(),
        [&](AssistantStore &store) { return store.get_usage_between(period.first, period.last, kPeriodApps); });
    if (!period.includes_today(today_of(clock())))
        return usage;
    // The running session is not stored yet; the snapshot counts it in today's time.
    const std::int64_t live
        = std::max<std::int64_t>(snapshot.screen_time_seconds - snapshot.persisted_screen_time_seconds, 0);
    if (live == 0)
        return usage;
    usage.total_seconds += live;
    if (!snapshot.current_app.isEmpty() && snapshot.current_app != kUnknownApp) {
        const auto found = std::find_if(usage.top_apps.begin(), usage.top_apps.end(),
            [&](const TopAppEntry &app) { return app.app_name == snapshot.current_app; });
        if (found != usage.top_apps.end())
            found->total_duration += live;
        else
            usage.top_apps.push_back({ snapshot.current_app, live });
        std::stable_sort(usage.top_apps.begin(), usage.top_apps.end(),
            [](const TopAppEntry &a, const TopAppEntry &b) { return a.total_duration > b.total_duration; });
    }
    return usage;
}

QString WellbeingAnalyzer::_app_time_sentence(const WellbeingSnapshot &snapshot, const QString &lowered_query) const
{
    if (!any_word(lowered_query,
            { "how long", "how much", "how many", "time", "hours", "minutes", "spent", "spend", "spending" }))
        return {};

    const QDate today = today_of(clock());
    const std::vector<Period> periods = _question_periods(lowered_query);
    const Period period
        = periods.empty() ? Period { QStringLiteral("today"), today, today, QStringLiteral("today") } : periods.front();

    // The names the records know: today's, the last hour's, the known applications'.
    QStringList names;
    const auto add = [&names](const QString &name) {
        if (!name.isEmpty() && name != kUnknownApp && !names.contains(name))
            names << name;
    };
    for (const AppSeconds &app : snapshot.top_apps)
        add(app.app_name);
    for (const AppSeconds &app : snapshot.recent_usage.top_apps)
        add(app.app_name);
    for (const KnownApp &app :
        guarded(db_, std::vector<KnownApp>(), [](AssistantStore &store) { return store.get_known_apps(30); }))
        add(app.app_name);

    // A whole name wins, the longest first; else every name that holds a distinctive word of the
    // question ("firefox" names "Mozilla Firefox"; "mozilla" names each of its applications).
    QString whole;
    for (const QString &name : names) {
        if (name.size() > whole.size() && _has_words(lowered_query, name.toLower()))
            whole = name;
    }
    const auto by_word = [&](const QStringList &candidates) {
        QStringList named;
        for (const QString &name : candidates) {
            for (const QString &word : name_words(name)) {
                if (!generic_word(word) && _has_words(lowered_query, word)) {
                    named << name;
                    break;
                }
            }
        }
        return named;
    };
    QStringList named = whole.isEmpty() ? by_word(names) : QStringList { whole };
    const bool today_only = period.name == QLatin1String("today");
    PeriodUsage usage;
    bool usage_read = false;
    const auto period_usage = [&]() -> const PeriodUsage & {
        if (!usage_read) {
            usage = _period_usage(period, snapshot);
            usage_read = true;
        }
        return usage;
    };
    if (named.isEmpty()) {
        // The period's own applications may hold a name the other lists lack.
        QStringList period_names;
        for (const TopAppEntry &app : period_usage().top_apps)
            period_names << app.app_name;
        for (const QString &name : period_names) {
            if (name.size() > whole.size() && _has_words(lowered_query, name.toLower()))
                whole = name;
        }
        named = whole.isEmpty() ? by_word(period_names) : QStringList { whole };
    }
    // Applications the program knows by name though the records hold no time of theirs: by their
    // whole name, or by a word of it that is no everyday word nor a maker's name and that names
    // no recorded application already.
    QSet<QString> words_used;
    for (const QString &name : named) {
        for (const QString &word : name_words(name)) {
            if (_has_words(lowered_query, word))
                words_used.insert(word);
        }
    }
    static const QSet<QString> everyday = { QStringLiteral("code"), QStringLiteral("word"), QStringLiteral("teams"),
        QStringLiteral("edge"), QStringLiteral("node"), QStringLiteral("media"), QStringLiteral("prompt"),
        QStringLiteral("command"), QStringLiteral("text"), QStringLiteral("visual"), QStringLiteral("studio"),
        QStringLiteral("microsoft"), QStringLiteral("google"), QStringLiteral("mozilla"), QStringLiteral("adobe") };
    for (const auto *table : { &AppIdentity::EXACT_ALIASES(), &AppIdentity::KEYWORD_ALIASES() }) {
        for (const AppAlias &alias : *table) {
            const QString &name = alias.display_name;
            if (named.contains(name) || names.contains(name))
                continue;
            bool asked = _has_words(lowered_query, name.toLower());
            for (const QString &word : name_words(name)) {
                asked = asked
                    || (!generic_word(word) && !everyday.contains(word) && !words_used.contains(word)
                        && _has_words(lowered_query, word));
            }
            if (asked)
                named << name;
        }
    }
    if (named.isEmpty())
        return {};

    const auto seconds_in = [&](const QString &name) -> std::int64_t {
        if (today_only) {
            for (const AppSeconds &app : snapshot.top_apps) {
                if (app.app_name == name)
                    return app.seconds;
            }
        }
        return seconds_of(period_usage().top_apps, name);
    };
    std::vector<std::pair<QString, std::int64_t>> found;
    for (const QString &name : named)
        found.emplace_back(name, seconds_in(name));
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.second > b.second; });

    QStringList with_time;
    QStringList without_time;
    for (const auto &[name, seconds] : found) {
        if (seconds >= 60)
            with_time << _format_duration(seconds) + QStringLiteral(" in ") + name;
        else if (seconds > 0)
            with_time << QStringLiteral("less than a minute in ") + name;
        else
            without_time << name;
    }
    // An application asked about with no time in the period gets "none".
    const auto either = [](const QStringList &list) {
        return list.size() <= 1
            ? list.join(QString())
            : list.mid(0, list.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + list.last();
    };
    if (with_time.isEmpty())
        return QStringLiteral("None: I don't see any time in ") + either(without_time) + QLatin1Char(' ') + period.words
            + QStringLiteral(".");
    QString text = spent_words(period, today) + joined(with_time) + QLatin1Char(' ') + period.words;
    if (!without_time.isEmpty())
        text += QStringLiteral(", and none in ") + either(without_time);
    return text + QStringLiteral(".");
}

QString WellbeingAnalyzer::_period_response(
    const QString &focus, const WellbeingSnapshot &snapshot, const QString &lowered_query) const
{
    // A question about breaks on another day gets that day's screen time, not today's.
    const bool topic = focus == QLatin1String("screen_time") || focus == QLatin1String("apps")
        || focus == QLatin1String("productivity") || focus == QLatin1String("comparison")
        || focus == QLatin1String("general") || focus == QLatin1String("break");
    if (!topic)
        return {};
    const std::vector<Period> periods = _question_periods(lowered_query);
    if (periods.empty())
        return {};
    const QDate today = today_of(clock());
    const bool productive_question = focus == QLatin1String("productivity");

    if (periods.size() >= 2) {
        // Two periods side by side: "was I more productive yesterday than today?"
        const Period &a = periods[0];
        const Period &b = periods[1];
        const PeriodUsage first = _period_usage(a, snapshot);
        const PeriodUsage second = _period_usage(b, snapshot);
        for (const auto &[period, usage] : { std::pair(a, first), std::pair(b, second) }) {
            if (usage.total_seconds == 0)
                return QStringLiteral("I don't have any usage recorded for ") + period.named()
                    + QStringLiteral(", so I can't compare it yet.");
        }
        const auto so_far = [&](const Period &period) {
            return period.includes_today(today) ? QStringLiteral(" so far") : QString();
        };
        if (productive_question) {
            const auto share = [](const PeriodUsage &usage) {
                return static_cast<double>(usage.productive_seconds) / static_cast<double>(usage.total_seconds);
            };
            const auto part = [&](const Period &period, const PeriodUsage &usage) {
                return percent_text(usage.productive_seconds, usage.total_seconds) + QStringLiteral("% ") + period.words
                    + so_far(period) + QStringLiteral(" (") + _format_duration(usage.productive_seconds)
                    + QStringLiteral(" of ") + _format_duration(usage.total_seconds) + QLatin1Char(')');
            };
            QString verdict;
            const double difference = share(first) - share(second);
            if (std::abs(difference) < 0.02)
                verdict = QStringLiteral("So the two were about even.");
            else
                verdict = QStringLiteral("So ") + (difference > 0 ? a.named() : b.named())
                    + QStringLiteral(" was the more productive of the two.");
            return QStringLiteral("Your productive share was ") + part(a, first) + QStringLiteral(" against ")
                + part(b, second) + QStringLiteral(". ") + verdict;
        }
        const std::int64_t difference = first.total_seconds - second.total_seconds;
        QString verdict;
        if (std::llabs(difference) < 60)
            verdict = QStringLiteral("That's about the same.");
        else
            verdict = QStringLiteral("That's ") + _format_duration(std::llabs(difference))
                + (difference > 0 ? QStringLiteral(" more ") : QStringLiteral(" less ")) + a.words
                + QStringLiteral(".");
        return capitalized(a.words) + so_far(a) + QStringLiteral(" you were on screen for ")
            + _format_duration(first.total_seconds) + QStringLiteral(", against ")
            + _format_duration(second.total_seconds) + QLatin1Char(' ') + b.words + so_far(b) + QStringLiteral(". ")
            + verdict;
    }

    const Period &period = periods.front();
    // Today's own answers are those of the focus; a comparison of today with yesterday too.
    if (period.name == QLatin1String("today") || focus == QLatin1String("comparison"))
        return {};
    const PeriodUsage usage = _period_usage(period, snapshot);
    if (usage.total_seconds == 0)
        return QStringLiteral("I don't have any screen time recorded for ") + period.named() + QStringLiteral(".");
    const bool runs_on = period.includes_today(today);
    const QString top = app_list(usage.top_apps, 3);

    if (focus == QLatin1String("apps")) {
        const TopAppEntry &first = usage.top_apps.front();
        QString text = QStringLiteral("Your most used app ") + period.words
            + (runs_on ? QStringLiteral(" is ") : QStringLiteral(" was ")) + first.app_name + QStringLiteral(" at ")
            + _format_duration(first.total_duration);
        const std::vector<TopAppEntry> rest(usage.top_apps.begin() + 1, usage.top_apps.end());
        const QString others = app_list(rest, 2);
        if (!others.isEmpty())
            text += QStringLiteral(", then ") + others;
        return text + QStringLiteral(".");
    }
    const QString share = percent_text(usage.productive_seconds, usage.total_seconds);
    if (productive_question)
        return QStringLiteral("About ") + share + QStringLiteral("% of your active time ") + period.words
            + (runs_on ? QStringLiteral(" looks productive so far: ") : QStringLiteral(" looked productive: "))
            + _format_duration(usage.productive_seconds) + QStringLiteral(" of ")
            + _format_duration(usage.total_seconds) + QStringLiteral(".");

    QString text = QStringLiteral("Your screen time ") + period.words
        + (runs_on ? QStringLiteral(" is ") : QStringLiteral(" was ")) + _format_duration(usage.total_seconds);
    const qint64 days = period.first.daysTo(std::min(period.last, today)) + 1;
    if (days > 1)
        text += QStringLiteral(", about ") + _format_duration(usage.total_seconds / days) + QStringLiteral(" a day");
    text += QStringLiteral(", with about ") + share + QStringLiteral("% of it productive.");
    if (!top.isEmpty())
        text += QStringLiteral(" Your top apps ") + period.words
            + (runs_on ? QStringLiteral(" are ") : QStringLiteral(" were ")) + top + QStringLiteral(".");
    return text;
}

QString WellbeingAnalyzer::_time_of_day_answer(const QString &focus, const QString &lowered_query) const
{
    if (focus != QLatin1String("productivity")
        || !any_word(lowered_query,
            { "time of day", "times of day", "time of the day", "part of the day", "what time", "which time",
                "best time", "what hour", "which hour", "when am i", "when do i", "when i'm", "when i am" }))
        return {};
    const TimeOfDaySeconds rhythm = guarded(
        db_, TimeOfDaySeconds(), [](AssistantStore &store) { return store.get_time_of_day_seconds(kRhythmDays); });
    const std::vector<TimeOfDayBlock> blocks = Database::time_of_day_table();
    std::int64_t total = 0;
    std::size_t best = 0;
    for (std::size_t i = 0; i < blocks.size() && i < rhythm.productive.size(); ++i) {
        total += rhythm.productive[i];
        if (rhythm.productive[i] > rhythm.productive[best])
            best = i;
    }
    if (total < kRhythmMinimumSeconds)
        return QStringLiteral("I don't have enough productive time recorded yet to tell which time of day works best "
                              "for you. Give it a few more days of use.");
    const TimeOfDayBlock &block = blocks[best];
    const auto hour_text = [](int hour) { return QStringLiteral("%1:00").arg(hour % 24, 2, 10, QLatin1Char('0')); };
    // The hours of a part run on from its first; "Late" runs across midnight.
    const int from = block.hours.front();
    const int to = from + static_cast<int>(block.hours.size());
    return QStringLiteral("Over the last 7 days your most productive time of day has been ") + block.label.toLower()
        + QStringLiteral(" (") + hour_text(from) + QStringLiteral(" to ") + hour_text(to)
        + QStringLiteral("), with about ") + _format_duration(rhythm.productive[best] / kRhythmDays)
        + QStringLiteral(" of productive time a day. The daily rhythm in analytics shows the same.");
}

QString WellbeingAnalyzer::_focus_session_answer(const QString &lowered_query, const QVariantMap &context) const
{
    static const QRegularExpression session(
        QStringLiteral(R"((?<![\p{L}\p{N}])(?:focus\s+(?:session|timer|block)|pomodoro)(?![\p{L}\p{N}]))"),
        QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression question(
        QStringLiteral(R"(^(?:is|are|am|how|what|when|do|does|did|has|have|will|was)\b|\?\s*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (!session.match(lowered_query).hasMatch() || !question.match(lowered_query).hasMatch()
        || !any_word(lowered_query,
            { "running", "still", "left", "remaining", "active", "going", "on", "over", "done", "finished", "end",
                "ends", "open", "paused", "how long", "how much time" }))
        return {};
    const QVariant given = context.value(QStringLiteral("focus_session"));
    if (given.typeId() != QMetaType::QVariantMap)
        return QStringLiteral("I can't see the focus timer from here right now. The focus tab shows whether a session "
                              "is running.");
    const QVariantMap state = given.toMap();
    if (!state.value(QStringLiteral("open")).toBool())
        return QStringLiteral(
            "No focus session is running right now. Say \"start a focus session\" when you want one.");
    const std::int64_t seconds = std::max<qlonglong>(state.value(QStringLiteral("seconds_left")).toLongLong(), 0);
    const QString left = countdown_text(seconds);
    if (state.value(QStringLiteral("break")).toBool())
        return QStringLiteral("You're on a break in the focus tab, with ") + left + QStringLiteral(" left.");
    if (state.value(QStringLiteral("paused")).toBool())
        return QStringLiteral("Your focus session is paused with ") + left
            + QStringLiteral(" left. Press Start in the focus tab to pick it up again.");
    return QStringLiteral("Yes, your focus session is still running, with ") + left + QStringLiteral(" left.");
}

} // namespace norvellix
