#pragma once

namespace norvellix {

class Database;
class Dialogs;
class SessionAutostart;
class Updater;

// What the settings view works with. Everything must outlive the views built with it.
struct SettingsServices {
    Database &database;
    Dialogs &dialogs;
    SessionAutostart &autostart;
    // The release feed of the update card; null in a build without a release source.
    Updater *updater = nullptr;
};

} // namespace norvellix
