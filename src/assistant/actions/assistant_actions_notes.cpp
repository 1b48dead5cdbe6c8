// The actions that keep something for the user: notes in a folder under Documents, reminders as
// delayed tray balloons, preferences (acknowledged; the controller stores them) and routines,
// named lists of actions kept in the assistant memory and run step by step through `execute`.

#include "assistant/actions/assistant_actions.h"

#include "assistant/memory/assistant_memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace norvellix {

namespace {

namespace fs = std::filesystem;

const QString kNotesFolderName = QStringLiteral("Norvellix Notes");
const QString kQuickNote = QStringLiteral("quick-note");

ActionResult reply(bool success, const QString &message, std::optional<QVariantMap> data = std::nullopt)
{
    return ActionResult { success, message, std::move(data) };
}

// A fixed path below the home folder, so a relocated Documents folder is not followed.
QString notes_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation) + QStringLiteral("/Documents/")
        + kNotesFolderName;
}

fs::path to_fs(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// Whether anything is there, a dangling link included.
bool lexists(const QString &path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(to_fs(path), error)) && !error;
}

void make_folder_with_parents(const QString &folder)
{
    std::error_code error;
    fs::create_directories(to_fs(folder), error);
    if (error)
        throw ActionError(
            QStringLiteral("could not create %1: %2").arg(kNotesFolderName, QString::fromStdString(error.message())));
    // An existing file of that name is no folder to write into.
    if (!fs::is_directory(to_fs(folder), error))
        throw ActionError(QStringLiteral("could not create %1: a file has that name").arg(kNotesFolderName));
}

// The note's bytes: every line end CR LF, one more after the text, UTF-8 without a byte-order mark.
QByteArray note_bytes(const QString &text)
{
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return (body + QStringLiteral("\r\n")).toUtf8();
}

// Writes `bytes` into a new file in `folder` named `stem` + ".txt", never replacing a file: when
// the name is taken, "-2", "-3", ... go after the stem. Returns the path written.
QString write_new_note(const QString &folder, const QString &stem, const QByteArray &bytes)
{
    for (int counter = 1;; ++counter) {
        const QString suffix = counter == 1 ? QString() : QStringLiteral("-%1").arg(counter);
        const QString name = stem + suffix + QStringLiteral(".txt");
        const QString path = folder + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (lexists(path))
                continue; // taken, by a note of the same minute or anything else
            throw ActionError(QStringLiteral("could not create %1: %2").arg(name, file.errorString()));
        }
        const bool written = file.write(bytes) == bytes.size() && file.flush();
        if (!written) {
            // The file is ours and incomplete; a half note is worth less than a clear failure.
            const QString reason = file.errorString();
            file.close();
            file.remove();
            throw ActionError(QStringLiteral("could not write %1: %2").arg(name, reason));
        }
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw ActionError(QStringLiteral("could not write %1: %2").arg(name, file.errorString()));
        return path;
    }
}

// A JSON value of a stored routine as the value a payload holds: objects as maps, arrays as lists,
// whole numbers as qlonglong, so a step's numbers reach the handlers as numbers.
QVariant variant_from_json(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
        QVariantMap map;
        for (const auto &item : value.items())
            map.insert(QString::fromStdString(item.key()), variant_from_json(item.value()));
        return map;
    }
    case nlohmann::ordered_json::value_t::array: {
        QVariantList list;
        for (const auto &item : value)
            list.append(variant_from_json(item));
        return list;
    }
    case nlohmann::ordered_json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
        return static_cast<qlonglong>(value.get<std::int64_t>());
    case nlohmann::ordered_json::value_t::number_unsigned:
        return static_cast<qulonglong>(value.get<std::uint64_t>());
    case nlohmann::ordered_json::value_t::number_float:
        return value.get<double>();
    default:
        return QVariant();
    }
}

nlohmann::ordered_json step(const char *name, nlohmann::ordered_json payload = nlohmann::ordered_json::object())
{
    return nlohmann::ordered_json { { "name", name }, { "payload", std::move(payload) } };
}

// The routines every user has, given anew on every look-up.
AssistantMemory built_in_routines()
{
    using json = nlohmann::ordered_json;
    AssistantMemory routines = AssistantMemory::object();
    routines["work mode"] = json::array(
        { step("launch_app", { { "app_name", "chrome" } }), step("launch_app", { { "app_name", "vscode" } }),
            step("start_focus_session", { { "duration_minutes", 25 } }) });
    routines["deep work"]
        = json::array({ step("show_focus"), step("start_focus_session", { { "duration_minutes", 45 } }) });
    routines["study setup"] = json::array(
        { step("launch_app", { { "app_name", "chrome" } }), step("launch_app", { { "app_name", "notepad" } }),
            step("start_focus_session", { { "duration_minutes", 45 } }) });
    routines["wind down"]
        = json::array({ step("start_break_timer", { { "duration_minutes", 10 } }), step("open_documents") });
    return routines;
}

// The payload's `key` as text, trimmed.
QString trimmed_text(const QVariantMap &payload, const char *key)
{
    return payload::text(payload.value(QString::fromLatin1(key))).trimmed();
}

} // namespace

QString AssistantActionExecutor::_slugify(const QString &value)
{
    QString slug;
    slug.reserve(value.size());
    for (const uint code_point : value.toUcs4()) {
        if (QChar::isLetterOrNumber(char32_t(code_point))) {
            const char32_t lower = QChar::toLower(char32_t(code_point));
            slug += QString::fromUcs4(&lower, 1);
        } else {
            slug += QLatin1Char('-');
        }
    }
    while (slug.startsWith(QLatin1Char('-')))
        slug.remove(0, 1);
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    while (slug.contains(QStringLiteral("--")))
        slug.replace(QStringLiteral("--"), QStringLiteral("-"));
    return slug.isEmpty() ? kQuickNote : slug;
}

ActionResult AssistantActionExecutor::_create_note(const QVariantMap &payload)
{
    const QString content = trimmed_text(payload, "content");
    const QString title = trimmed_text(payload, "title");
    const QString folder = notes_folder();
    make_folder_with_parents(folder);
    const QString stem = format_local(clock_.now(), "%Y-%m-%d_%H-%M") + QLatin1Char('_')
        + (title.isEmpty() ? kQuickNote : _slugify(title));
    const QString path
        = write_new_note(folder, stem, note_bytes(content.isEmpty() ? QStringLiteral("New note") : content));
    QString message;
    try {
        opener().open_path(path);
        message = QStringLiteral("I saved a note for you in ") + kNotesFolderName + QStringLiteral(" and opened it.");
    } catch (const PlatformError &error) {
        // The note is written all the same: the reply says where, and that it did not open.
        message = QStringLiteral("I saved a note for you at ") + QDir::toNativeSeparators(path)
            + QStringLiteral(", but couldn't open it: ") + QString::fromUtf8(error.what()) + QLatin1Char('.');
    }
    if (payload::given(payload.value(QStringLiteral("_input_cut"))))
        message += QStringLiteral(" Your message reached the chat box's limit of 32,767 characters, so the note "
                                  "may end where the box cut it off.");
    return reply(true, message, QVariantMap { { QStringLiteral("path"), path } });
}

ActionResult AssistantActionExecutor::_set_reminder(const QVariantMap &payload)
{
    const QVariant given_minutes = payload.value(QStringLiteral("minutes"));
    // "in 0 minutes" is a number the user gave: it becomes the shortest wait, 1 minute, never the
    // 5 minutes of a reminder without a time.
    const bool has_minutes = payload::given(given_minutes)
        || (given_minutes.isValid() && !given_minutes.isNull() && given_minutes.typeId() != QMetaType::Bool
            && !(given_minutes.typeId() == QMetaType::QString && given_minutes.toString().trimmed().isEmpty()));
    // A clock time the day has already passed, or none at all: said plainly, nothing is set.
    if (!has_minutes && payload.contains(QStringLiteral("at"))) {
        const QString at = trimmed_text(payload, "at");
        if (at.isEmpty())
            return reply(false,
                QStringLiteral("How long from now? I set reminders and timers in minutes from now: say, for example, "
                               "\"set a 10 minute timer\" or \"remind me in 20 minutes to stretch\"."));
        return reply(false,
            QStringLiteral("%1 has already passed today, and I set reminders in minutes from now: say, for example, "
                           "\"remind me in 30 minutes to stretch\".")
                .arg(at.left(1).toUpper() + at.mid(1)));
    }
    std::int64_t minutes = has_minutes ? payload::whole_number(given_minutes) : 5;
    // Held to what a timer can wait, so the reply never promises a balloon that never comes.
    minutes = std::max<std::int64_t>(1, clamped_delay_minutes(minutes));
    const QVariant given_text = payload.value(QStringLiteral("text"));
    const QString text
        = (payload::given(given_text) ? payload::text(given_text) : QStringLiteral("Time for your reminder."))
              .trimmed();
    _schedule_tray_message(minutes * 60000, QStringLiteral("Norvellix Reminder"), text);
    return reply(true,
        QStringLiteral("I'll remind you in %1 minute%2.")
            .arg(minutes)
            .arg(minutes == 1 ? QString() : QStringLiteral("s")));
}

ActionResult AssistantActionExecutor::_save_preference(const QVariantMap &payload)
{
    const QString preference = trimmed_text(payload, "preference");
    const QString value = trimmed_text(payload, "value");
    if (preference.isEmpty() || value.isEmpty())
        return reply(false, QStringLiteral("I couldn't tell which preference to save."));
    // The controller stores the two preferences the memory keeps once this reply reaches it; a
    // memory too full to take the value is told here instead of promising to remember it.
    const char *member = preference == QLatin1String("tone") ? "preferred_tone"
        : preference == QLatin1String("detail_level")        ? "detail_level"
                                                             : nullptr;
    if (member) {
        const nlohmann::ordered_json stored = json_from_variant(payload.value(QStringLiteral("value")));
        if (!memory_->fits([&](AssistantMemory &memory) { memory[member] = stored; }))
            return _memory_full_reply(QStringLiteral("that preference"));
    }
    return reply(true,
        QStringLiteral("I'll remember that preference. I'll lean ") + value + QStringLiteral(" for ") + preference
            + QLatin1Char('.'));
}

ActionResult AssistantActionExecutor::_save_routine(const QVariantMap &payload)
{
    const QString name = trimmed_text(payload, "routine_name").toLower();
    const QVariant given_steps = payload.value(QStringLiteral("steps"));
    const nlohmann::ordered_json steps
        = payload::given(given_steps) ? json_from_variant(given_steps) : nlohmann::ordered_json::array();
    // Steps that are no list would make the stored memory unreadable at the next start, which would
    // drop every routine; they are refused like missing ones.
    if (name.isEmpty() || !steps.is_array() || steps.empty())
        return reply(false, QStringLiteral("I couldn't save that routine yet."));
    const bool saved = _save_assistant_memory([&](AssistantMemory &memory) {
        AssistantMemory &routines = memory["routines"];
        if (!routines.is_object())
            routines = AssistantMemory::object();
        routines[name.toStdString()] = steps;
    });
    if (!saved)
        return _memory_full_reply(QStringLiteral("the ") + name + QStringLiteral(" routine"));
    return reply(true, QStringLiteral("I saved the ") + name + QStringLiteral(" routine for you."));
}

ActionResult AssistantActionExecutor::_execute_routine(const QVariantMap &payload)
{
    // A routine never runs inside another one: such a step fails, and the outer routine goes on.
    if (routine_depth_ > 0)
        return reply(false, QStringLiteral("I don't run a routine from inside another routine."));

    const QString name = trimmed_text(payload, "routine_name").toLower();
    const AssistantMemory catalog = _routine_catalog();
    const auto found = catalog.find(name.toStdString());
    if (found == catalog.end() || !found->is_array() || found->empty())
        return reply(false, QStringLiteral("I don't know a routine named ") + name + QStringLiteral(" yet."));

    QVariant profile = payload.value(QStringLiteral("_resource_profile"));
    if (!profile.isValid() || profile.isNull())
        profile = QVariantMap();

    ++routine_depth_;
    struct DepthGuard {
        int &depth;
        ~DepthGuard() { --depth; }
    } guard { routine_depth_ };

    QStringList completed;
    for (const nlohmann::ordered_json &item : *found) {
        QString action;
        QVariantMap step_payload;
        if (item.is_object()) {
            if (const auto stored_name = item.find("name"); stored_name != item.end() && stored_name->is_string())
                action = QString::fromStdString(stored_name->get<std::string>());
            // A fresh map: the stored steps never see what the run adds.
            if (const auto stored = item.find("payload"); stored != item.end() && stored->is_object())
                step_payload = variant_from_json(*stored).toMap();
        }
        step_payload.insert(QStringLiteral("_resource_profile"), profile);
        const ActionResult result = execute(action, step_payload);
        if (result.success)
            completed.append(result.message);
    }
    if (completed.isEmpty())
        return reply(false, QStringLiteral("I couldn't get the ") + name + QStringLiteral(" routine moving."));
    return reply(true,
        QStringLiteral("I ran ") + name + QStringLiteral(" for you. ") + completed.mid(0, 3).join(QLatin1Char(' ')));
}

AssistantMemory AssistantActionExecutor::_routine_catalog() const
{
    AssistantMemory catalog = built_in_routines();
    const AssistantMemory memory = _load_assistant_memory();
    if (const auto routines = memory.find("routines"); routines != memory.end() && routines->is_object()) {
        for (const auto &item : routines->items())
            catalog[item.key()] = item.value();
    }
    return catalog;
}

AssistantMemory AssistantActionExecutor::_load_assistant_memory() const
{
    return memory_->snapshot();
}

bool AssistantActionExecutor::_save_assistant_memory(const std::function<void(AssistantMemory &)> &change)
{
    return memory_->update(change);
}

ActionResult AssistantActionExecutor::_memory_full_reply(const QString &what)
{
    return reply(false,
        QStringLiteral("I couldn't save ") + what + QStringLiteral(": my memory is full. It keeps at most ")
            + memory_limit_text() + QStringLiteral(" of routines and preferences, and this would pass that."));
}

} // namespace norvellix
