#pragma once

namespace norvellix {

class Database;
class Dialogs;
class SessionAutostart;

// What the settings view works with. Everything must outlive the views built with it.
struct SettingsServices {
    Database &database;
    Dialogs &dialogs;
    SessionAutostart &autostart;
};

} // namespace norvellix
