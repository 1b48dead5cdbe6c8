#pragma once

#include <QString>

namespace norvellix {

class Database;
class Dialogs;
class MailSender;
class ProcessLauncher;
class SessionAutostart;
class Updater;

// What the settings view works with. Everything must outlive the views built with it.
struct SettingsServices {
    Database &database;
    Dialogs &dialogs;
    SessionAutostart &autostart;
    // The release feed of the update card; null in a build without a release source.
    Updater *updater = nullptr;
    // Starts a verified installer; null: the update card never starts one.
    ProcessLauncher *process_launcher = nullptr;
    // Sends the feedback mail; null: a send fails.
    MailSender *mail_sender = nullptr;
    // Where installers are downloaded; empty: "NorvellixUpdates" in the temporary folder. Made
    // private (ensure_private_folder) before each download.
    QString update_folder = QString();
};

} // namespace norvellix
