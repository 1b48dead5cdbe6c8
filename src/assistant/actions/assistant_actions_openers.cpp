// The actions that open something on the desktop: four system tools, the Documents and
// Downloads folders, web addresses and web shortcuts; and the six media keys.

#include "assistant/actions/assistant_actions.h"

#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace norvellix {

namespace {

ActionResult reply(bool success, const QString &message)
{
    return ActionResult { success, message, std::nullopt };
}

QString home_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

// What the reply calls each media action.
const std::vector<std::pair<QString, QString>> &media_labels()
{
    static const std::vector<std::pair<QString, QString>> labels {
        { QStringLiteral("play_pause_media"), QStringLiteral("play/pause") },
        { QStringLiteral("next_track"), QStringLiteral("next track") },
        { QStringLiteral("previous_track"), QStringLiteral("previous track") },
        { QStringLiteral("volume_up"), QStringLiteral("volume up") },
        { QStringLiteral("volume_down"), QStringLiteral("volume down") },
        { QStringLiteral("volume_mute"), QStringLiteral("mute") },
    };
    return labels;
}

template <typename Value> const Value *look_up(const std::vector<std::pair<QString, Value>> &table, const QString &key)
{
    const auto entry = std::find_if(table.begin(), table.end(), [&](const auto &item) { return item.first == key; });
    return entry == table.end() ? nullptr : &entry->second;
}

} // namespace

const std::vector<std::pair<QString, QString>> &AssistantActionExecutor::WEBSITE_ALIASES()
{
    static const std::vector<std::pair<QString, QString>> table {
        { QStringLiteral("youtube"), QStringLiteral("https://www.youtube.com") },
        { QStringLiteral("gmail"), QStringLiteral("https://mail.google.com") },
        { QStringLiteral("google"), QStringLiteral("https://www.google.com") },
        { QStringLiteral("github"), QStringLiteral("https://github.com") },
        { QStringLiteral("stackoverflow"), QStringLiteral("https://stackoverflow.com") },
        { QStringLiteral("chatgpt"), QStringLiteral("https://chatgpt.com") },
        { QStringLiteral("x"), QStringLiteral("https://x.com") },
        { QStringLiteral("twitter"), QStringLiteral("https://x.com") },
        { QStringLiteral("reddit"), QStringLiteral("https://www.reddit.com") },
        { QStringLiteral("netflix"), QStringLiteral("https://www.netflix.com") },
        { QStringLiteral("spotify"), QStringLiteral("https://open.spotify.com") },
    };
    return table;
}

const std::vector<std::pair<QString, int>> &AssistantActionExecutor::MEDIA_KEYS()
{
    static const std::vector<std::pair<QString, int>> table {
        { QStringLiteral("play_pause_media"), 179 },
        { QStringLiteral("next_track"), 176 },
        { QStringLiteral("previous_track"), 177 },
        { QStringLiteral("volume_up"), 175 },
        { QStringLiteral("volume_down"), 174 },
        { QStringLiteral("volume_mute"), 173 },
    };
    return table;
}

// The four system tools go straight to the launcher with nothing but the name: the load gate of
// `execute` is for launches the user names, not for these fixed ones.
ActionResult AssistantActionExecutor::_open_calculator(const QVariantMap &)
{
    return _launch_app({ { QStringLiteral("app_name"), QStringLiteral("calculator") } });
}

ActionResult AssistantActionExecutor::_open_notepad(const QVariantMap &)
{
    return _launch_app({ { QStringLiteral("app_name"), QStringLiteral("notepad") } });
}

ActionResult AssistantActionExecutor::_open_explorer(const QVariantMap &)
{
    return _launch_app({ { QStringLiteral("app_name"), QStringLiteral("file explorer") } });
}

ActionResult AssistantActionExecutor::_open_task_manager(const QVariantMap &)
{
    return _launch_app({ { QStringLiteral("app_name"), QStringLiteral("task manager") } });
}

ActionResult AssistantActionExecutor::_open_documents(const QVariantMap &)
{
    return _open_path(home_folder() + QStringLiteral("/Documents"), QStringLiteral("I opened your Documents folder."),
        QStringLiteral("your Documents folder"));
}

ActionResult AssistantActionExecutor::_open_downloads(const QVariantMap &)
{
    return _open_path(home_folder() + QStringLiteral("/Downloads"), QStringLiteral("I opened your Downloads folder."),
        QStringLiteral("your Downloads folder"));
}

ActionResult AssistantActionExecutor::_open_website(const QVariantMap &payload)
{
    const QString given = payload::text(payload.value(QStringLiteral("url"))).trimmed();
    QString url = given;
    if (url.isEmpty())
        return reply(false, QStringLiteral("I couldn't tell which website to open."));
    // Only the exact lower-case schemes count: anything else is taken for a bare address.
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        url.prepend(QStringLiteral("https://"));
    // An address that is no valid URL (a host name such as "--help.example.com") is answered as
    // such: no browser is asked, and none is blamed.
    const QUrl address(url, QUrl::TolerantMode);
    if (!address.isValid() || address.host().isEmpty())
        return reply(false, given + QStringLiteral(" isn't a web address I can open."));
    if (!platform_.opener)
        throw ActionError(QStringLiteral("opening addresses is not available on this system"));
    // Handed over as one address, never through a command line. A refusal (no browser found or
    // none could be started) is a failure: the reply must not say the page opened.
    QString reason;
    try {
        if (!platform_.opener->open_url(address))
            reason = QStringLiteral("no web browser could be started");
    } catch (const PlatformError &error) {
        reason = QString::fromUtf8(error.what());
    }
    if (!reason.isEmpty())
        return reply(false, QStringLiteral("I couldn't open ") + url + QStringLiteral(": ") + reason + QLatin1Char('.'));
    return reply(true, QStringLiteral("I opened ") + url + QStringLiteral(" in your browser."));
}

ActionResult AssistantActionExecutor::_open_website_alias(const QVariantMap &payload)
{
    const QString alias = payload::text(payload.value(QStringLiteral("alias"))).trimmed().toLower();
    const QString *address = look_up(WEBSITE_ALIASES(), alias);
    if (!address) {
        return reply(false,
            QStringLiteral("I don't have a saved web shortcut for ")
                + (alias.isEmpty() ? QStringLiteral("that") : alias) + QStringLiteral(" yet."));
    }
    return _open_website({ { QStringLiteral("url"), *address } });
}

// One handler for the six media actions: the command is the payload's `action_name`, which the
// analysis (and every saved routine step) fills in.
ActionResult AssistantActionExecutor::_send_media_key(const QVariantMap &payload)
{
    const QString name = payload::text(payload.value(QStringLiteral("action_name"))).trimmed().toLower();
    if (name.isEmpty())
        return reply(false, QStringLiteral("I couldn't tell which media control to send."));
    const int *code = look_up(MEDIA_KEYS(), name);
    if (!code)
        return reply(false, QStringLiteral("I don't know the media action '") + name + QStringLiteral("' yet."));
    if (!platform_.media_keys)
        throw ActionError(QStringLiteral("media keys are not available on this system"));
    platform_.media_keys->press(*code);
    return reply(
        true, QStringLiteral("I sent the ") + *look_up(media_labels(), name) + QStringLiteral(" media command."));
}

} // namespace norvellix
