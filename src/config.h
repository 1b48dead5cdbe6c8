#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

namespace norvellix {

// The program's name and version, known before any configuration is built (--version).
inline constexpr char kAppName[] = "Norvellix";
inline constexpr char kAppVersion[] = "2.1.2";

// The configuration could not be built (the data directory cannot be created, ...).
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Colour roles in a fixed order, each a Qt style-sheet text.
class Palette {
public:
    Palette() = default;
    Palette(std::initializer_list<std::pair<QString, QString>> roles);

    QString value(const QString &role) const; // "" for an unknown role
    QString &operator[](const QString &role); // adds an unknown role at the end
    QString operator[](const QString &role) const { return value(role); }
    bool contains(const QString &role) const;
    QStringList roles() const;
    int size() const { return static_cast<int>(roles_.size()); }
    const std::vector<std::pair<QString, QString>> &entries() const { return roles_; }
    bool operator==(const Palette &other) const = default;

private:
    std::vector<std::pair<QString, QString>> roles_;
};

// Where the program's own files live (the layout rule, kept pure for tests).
struct Layout {
    QString script_dir; // source layout only
    QString workspace_root; // source layout only
    QString legacy_root; // source layout only
    QString base_dir;
};

// The program's fixed settings, paths and palettes. `main` builds one instance before anything
// else and registers it for config(); tests build their own.
class Config {
public:
    // Builds the configuration for this build's layout and runs initialize(). Throws ConfigError.
    Config();
    // For tests: a layout chosen explicitly. `installed` uses `executable_dir` as the base.
    Config(bool installed, const QString &source_dir, const QString &executable_dir);
    Config(const Config &) = delete;
    Config &operator=(const Config &) = delete;

    // Identity and paths.
    const QString APP_NAME = QString::fromLatin1(kAppName);
    const QString APP_VERSION = QString::fromLatin1(kAppVersion);
    const QString ORGANIZATION = QStringLiteral("Quastrel");
    bool installed_layout = false;
    QString _script_dir;
    QString _workspace_root;
    QString _legacy_root;
    QString BASE_DIR;
    QString APP_DIR;
    QString RESOURCES_DIR; // installed layout: share/norvellix under the program's prefix
    QString ICONS_DIR;
    QVariantMap ASSISTANT_CONFIG;
    QString DATA_DIR; // null until initialize()
    QString DB_PATH; // null until initialize()
    QMap<QString, Palette> THEMES;
    QString CURRENT_THEME = QStringLiteral("dark");
    Palette COLORS;

    // Release and feedback settings.
    QString SOURCE_REPO;
    QString RELEASE_REPO;
    QString UPDATE_URL;
    const QString UPDATE_ASSET_PREFIX = QStringLiteral("Norvellix-Setup-");
    const QString UPDATE_CHECKSUM_EXT = QStringLiteral(".sha256");
    QString FEEDBACK_EMAIL;
    QString FEEDBACK_SMTP_HOST;
    int FEEDBACK_SMTP_PORT = 465;
    QString FEEDBACK_SMTP_USER;
    // Read once from NORVELLIX_FEEDBACK_SMTP_PASSWORD, which is then removed from the
    // environment, so no child process inherits it; never printed or stored.
    QString FEEDBACK_SMTP_PASSWORD;
    QString FEEDBACK_FROM_EMAIL;

    // Monitoring constants. The monitor may raise the first two before its thread starts while
    // other threads read them.
    std::atomic<double> POLL_INTERVAL { 1.0 };
    std::atomic<int> IDLE_THRESHOLD { 300 };
    const int BUFFER_MAX_SIZE = 10;
    const int BUFFER_FLUSH_THRESHOLD = 5;
    const int MIN_DURATION_FOR_BUFFER = 2;
    const bool BUFFER_ENABLED = true;
    const bool SYSTEM_STATS_ENABLED = true;
    const bool ERROR_LOGGING_ENABLED = true;
    const int DB_CLEANUP_DAYS = 30;

    // The per-user data directory, created (mode 0700) with its missing parents on every call.
    static QString get_data_dir();
    void initialize();
    QString get_style_path() const;
    // Makes the named palette live; unknown, null or empty names give "dark".
    void set_theme(const QString &theme_name);

    // The layout rule of the source tree: the workspace root when it holds "resources", else
    // the legacy root.
    static Layout source_layout(const QString &script_dir);

private:
    void load(bool installed, const QString &source_dir, const QString &executable_dir);
};

// The program's configuration, registered by main (or a test) with set_config(), which returns
// the one registered before.
Config &config();
Config *set_config(Config *instance);

} // namespace norvellix
