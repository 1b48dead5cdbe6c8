#include "config.h"

#include "build_config.h"
#include "platform/platform.h"
#include "platform/process_launcher.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace norvellix {

namespace {

Config *g_config = nullptr;

constexpr QFileDevice::Permissions kPrivateDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;

Palette dark_palette()
{
    return {
        { "primary", "#4F8BFF" },
        { "accent", "#12B886" },
        { "accent_alt", "#0F9F74" },
        { "success", "#12B886" },
        { "warning", "#FF8A4C" },
        { "danger", "#FF6B6B" },
        { "dark", "#171A22" },
        { "gray", "#8E97A3" },
        { "light", "#E4E7EC" },
        { "white", "#FFFFFF" },
        { "text_primary", "#E4E7EC" },
        { "text_secondary", "#AEB4BC" },
        { "card_bg", "#242933" },
        { "surface_alt", "#1D2230" },
        { "panel_bg", "#202634" },
        { "border", "#384152" },
        { "chart_bg", "#171A22" },
        { "chart_text", "#E4E7EC" },
        { "input_bg", "rgba(255,255,255,0.06)" },
        { "button_text", "#FFFFFF" },
        { "primary_hover", "#5C98FF" },
        { "hero_bg", "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #20304D, stop:0.55 #1E293B, stop:1 #143C3A)" },
        { "hero_eyebrow", "#8BB5FF" },
        { "soft_surface", "rgba(255,255,255,0.06)" },
        { "soft_surface_hover", "rgba(255,255,255,0.10)" },
        { "soft_surface_strong", "rgba(255,255,255,0.10)" },
        { "selected_surface", "rgba(79,139,255,0.18)" },
        { "accent_surface", "rgba(18,184,134,0.12)" },
        { "scrollbar_bg", "rgba(255,255,255,0.05)" },
        { "scrollbar_handle", "rgba(255,255,255,0.15)" },
        { "scrollbar_handle_hover", "rgba(255,255,255,0.25)" },
    };
}

Palette light_palette()
{
    return {
        { "primary", "#2563EB" },
        { "accent", "#0F9F74" },
        { "accent_alt", "#0C7C5A" },
        { "success", "#0F9F74" },
        { "warning", "#D97706" },
        { "danger", "#DC2626" },
        { "dark", "#F4F7FB" },
        { "gray", "#64748B" },
        { "light", "#FFFFFF" },
        { "white", "#FFFFFF" },
        { "text_primary", "#152033" },
        { "text_secondary", "#334155" },
        { "card_bg", "#FFFFFF" },
        { "surface_alt", "#E9EEF7" },
        { "panel_bg", "#F8FAFD" },
        { "border", "#D6DFEC" },
        { "chart_bg", "#F4F7FB" },
        { "chart_text", "#152033" },
        { "input_bg", "#F2F6FC" },
        { "button_text", "#FFFFFF" },
        { "primary_hover", "#1D4ED8" },
        { "hero_bg", "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #EAF2FF, stop:0.55 #F8FAFD, stop:1 #DCFCEB)" },
        { "hero_eyebrow", "#1D4ED8" },
        { "soft_surface", "#FFFFFF" },
        { "soft_surface_hover", "#F2F6FC" },
        { "soft_surface_strong", "#FFFFFF" },
        { "selected_surface", "#DBEAFE" },
        { "accent_surface", "#DDF8ED" },
        { "scrollbar_bg", "#E9EEF7" },
        { "scrollbar_handle", "#CBD5E1" },
        { "scrollbar_handle_hover", "#94A3B8" },
    };
}

QVariantMap assistant_defaults()
{
    QVariantMap throttling {
        { "enabled", true },
        { "constrained_cpu", 70 },
        { "critical_cpu", 88 },
        { "constrained_memory", 75 },
        { "critical_memory", 90 },
    };
    QVariantMap rules {
        { "enable_screen_time_insights", true },
        { "enable_productivity_tips", true },
        { "enable_break_reminders", true },
        { "enable_pattern_analysis", true },
    };
    return {
        { "enabled", true },
        { "type", "desktop_buddy" },
        { "auto_start", true },
        { "auto_talk", true },
        { "opacity", 0.95 },
        { "position", "bottom_right" },
        { "resource_throttling", throttling },
        { "rules", rules },
    };
}

// Creates `path` and its missing parents; only folders made here get the private mode.
void make_private_path(const QString &path)
{
    QFileInfo info(path);
    if (info.isDir())
        return;
    const QString absolute = info.absoluteFilePath();
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute)
        make_private_path(parent);
    if (QFileInfo(absolute).isDir())
        return;
    if (!QDir().mkdir(absolute, kPrivateDir) && !QFileInfo(absolute).isDir())
        throw ConfigError("cannot create folder " + absolute.toStdString());
}

// Creates folders with the default mode (the resources folders of the source tree).
void make_path(const QString &path)
{
    if (!QDir().mkpath(path))
        throw ConfigError("cannot create folder " + path.toStdString());
}

QString env_text(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Reads the variable and removes it, so no process started from here on (the update installer,
// a helper Qt starts for the session bus) inherits it.
QString take_secret_from_environment(const char *name)
{
    const QString value = env_text(name);
    qunsetenv(name);
    return value;
}

} // namespace

Palette::Palette(std::initializer_list<std::pair<QString, QString>> roles)
    : roles_(roles)
{
}

QString Palette::value(const QString &role) const
{
    for (const auto &[name, colour] : roles_) {
        if (name == role)
            return colour;
    }
    return {};
}

QString &Palette::operator[](const QString &role)
{
    for (auto &[name, colour] : roles_) {
        if (name == role)
            return colour;
    }
    roles_.emplace_back(role, QString());
    return roles_.back().second;
}

bool Palette::contains(const QString &role) const
{
    for (const auto &entry : roles_) {
        if (entry.first == role)
            return true;
    }
    return false;
}

QStringList Palette::roles() const
{
    QStringList names;
    for (const auto &entry : roles_)
        names.append(entry.first);
    return names;
}

Config::Config()
{
#ifdef NORVELLIX_INSTALLED_LAYOUT
    const bool installed = true;
#else
    const bool installed = false;
#endif
    load(installed, QStringLiteral(NORVELLIX_SOURCE_DIR), QFileInfo(executable_path()).path());
}

Config::Config(bool installed, const QString &source_dir, const QString &executable_dir)
{
    load(installed, source_dir, executable_dir);
}

void Config::load(bool installed, const QString &source_dir, const QString &executable_dir)
{
    installed_layout = installed;
    if (installed) {
        BASE_DIR = QDir::cleanPath(QFileInfo(executable_dir).absoluteFilePath());
    } else {
        const Layout layout = source_layout(source_dir);
        _script_dir = layout.script_dir;
        _workspace_root = layout.workspace_root;
        _legacy_root = layout.legacy_root;
        BASE_DIR = layout.base_dir;
    }
    APP_DIR = BASE_DIR + QStringLiteral("/norvellix");
    // An installed program's resources are files of every architecture, kept apart from the
    // program itself (share/norvellix beside lib/norvellix under the same prefix); a program run
    // from the source tree reads the tree's "resources".
    RESOURCES_DIR = installed
        ? QDir::cleanPath(BASE_DIR + QLatin1Char('/') + QStringLiteral(NORVELLIX_BUILD_RESOURCES_FROM_PROGRAM))
        : BASE_DIR + QStringLiteral("/resources");
    ICONS_DIR = RESOURCES_DIR + QStringLiteral("/icons");
    ASSISTANT_CONFIG = assistant_defaults();
    THEMES.insert(QStringLiteral("dark"), dark_palette());
    THEMES.insert(QStringLiteral("light"), light_palette());
    COLORS = THEMES.value(QStringLiteral("dark"));

    SOURCE_REPO = QStringLiteral(NORVELLIX_BUILD_SOURCE_REPO);
    RELEASE_REPO = QStringLiteral(NORVELLIX_BUILD_RELEASE_REPO);
    UPDATE_URL = QStringLiteral("https://") + QStringLiteral(NORVELLIX_BUILD_API_HOST) + QStringLiteral("/repos/")
        + RELEASE_REPO + QStringLiteral("/releases/latest");
    FEEDBACK_EMAIL = QStringLiteral(NORVELLIX_BUILD_FEEDBACK_EMAIL);
    FEEDBACK_SMTP_HOST = QStringLiteral(NORVELLIX_BUILD_FEEDBACK_SMTP_HOST);
    FEEDBACK_SMTP_USER = FEEDBACK_EMAIL;
    FEEDBACK_FROM_EMAIL = FEEDBACK_EMAIL;
    FEEDBACK_SMTP_PASSWORD = take_secret_from_environment(kFeedbackPasswordVariable);

    initialize();
}

Layout Config::source_layout(const QString &script_dir)
{
    Layout layout;
    const QFileInfo info(script_dir);
    layout.script_dir
        = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : info.canonicalFilePath();
    layout.workspace_root = QFileInfo(layout.script_dir).path();
    layout.legacy_root = QFileInfo(layout.workspace_root).path();
    layout.base_dir = QFileInfo::exists(layout.workspace_root + QStringLiteral("/resources")) ? layout.workspace_root
                                                                                              : layout.legacy_root;
    return layout;
}

QString Config::get_data_dir()
{
    QString base;
    if (qEnvironmentVariableIsSet("APPDATA")) {
        base = env_text("APPDATA");
    } else {
        // Linux keeps per-user data under the XDG data home.
        QString data_home = env_text("XDG_DATA_HOME");
        if (data_home.isEmpty()) {
            const QString home = env_text("HOME");
            if (home.isEmpty())
                throw ConfigError("cannot determine the home folder for the data directory");
            data_home = home + QStringLiteral("/.local/share");
        }
        base = data_home;
    }
    const QString org = QStringLiteral("Quastrel");
    const QString app = QStringLiteral("Norvellix");
    const QString path
        = base.isEmpty() ? org + QLatin1Char('/') + app : base + QLatin1Char('/') + org + QLatin1Char('/') + app;
    make_private_path(path);
    return path;
}

void Config::initialize()
{
    DATA_DIR = get_data_dir();
    DB_PATH = DATA_DIR + QStringLiteral("/norvellix.db");
    if (!installed_layout) {
        make_path(RESOURCES_DIR);
        make_path(ICONS_DIR);
    }
}

QString Config::get_style_path() const
{
    return APP_DIR + QStringLiteral("/ui/theme/style.qss");
}

void Config::set_theme(const QString &theme_name)
{
    QString key = theme_name.isEmpty() ? QStringLiteral("dark") : theme_name.toLower();
    if (!THEMES.contains(key))
        key = QStringLiteral("dark");
    CURRENT_THEME = key;
    COLORS = THEMES.value(key);
}

Config &config()
{
    Q_ASSERT(g_config);
    return *g_config;
}

Config *set_config(Config *instance)
{
    return std::exchange(g_config, instance);
}

} // namespace norvellix
