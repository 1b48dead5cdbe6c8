#pragma once

#include "core/updater.h"
#include "core/version_key.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace norvellix {

class Dialogs;
class NorvellixTrayIcon;
class ProcessLauncher;
class ProgressDialog;

// What the update offer needs of the application object.
struct UpdateOfferHost {
    QWidget *window = nullptr; // parent of every box; also keeps the quit timer
    std::function<NorvellixTrayIcon *()> tray_icon; // null when there is none
    std::function<bool()> notifications_enabled;
    // Whether the program has been asked to quit (the download lets the tray menu run).
    std::function<bool()> quit_requested;
    // Stops the services in the quit order, then ends the event loop.
    std::function<void()> stop_services_and_quit;
};

// The offer of a newer release at start-up and the hand-over to its verified installer. Runs
// on the user-interface thread; the release feed's calls block it.
class StartupUpdateOffer {
public:
    StartupUpdateOffer(
        UpdateOfferHost host, Dialogs &dialogs, Updater &updater, ProcessLauncher &launcher, QString current_version);

    // Asks the feed once; offers a release whose version key is above the running one. Never
    // throws: a failure prints one line and shows nothing.
    void _run_startup_update_check();
    void _prompt_for_startup_update(const ReleaseInfo &release_info);
    void _notify_update_available_later(const QString &latest_version);
    // Without a record the one the start-up check stored is used; with neither nothing happens.
    // A checksum that cannot be fetched or a download that fails shows its message; other
    // failures reach the caller.
    void download_and_install_update(const std::optional<ReleaseInfo> &release_info = std::nullopt);
    // The progress of one download on its dialog; lets pending events run once.
    static void on_progress(ProgressDialog &dialog, std::int64_t downloaded_bytes, std::int64_t total_bytes);

    // The hand-over after an installer was started: the host's stop sequence and quit, once
    // quit_delay_ms have passed.
    void quit_for_installer();

    // "NorvellixUpdates" in the system's temporary folder.
    static QString default_update_folder() { return update_folder_path(); }
    // The last path component of an asset name; throws std::runtime_error when that is empty,
    // "." or "..".
    static QString installer_file_name(const QString &asset_name) { return installer_file_name_of(asset_name); }

    std::optional<ReleaseInfo> _startup_update_release;
    QString update_folder = default_update_folder();
    // Between the dismissed "Installer Launched" box and the quit.
    int quit_delay_ms = 250;

private:
    void show_download_failure(const QString &error);

    UpdateOfferHost host_;
    Dialogs &dialogs_;
    Updater &updater_;
    ProcessLauncher &launcher_;
    QString current_version_;
};

} // namespace norvellix
