#pragma once

#include <QString>
#include <QStringList>

namespace norvellix {

// Starts the program with the user's desktop session through one entry that this program owns.
class SessionAutostart {
public:
    virtual ~SessionAutostart() = default;

    // Whether the entry exists, whatever it holds.
    virtual bool exists() = 0;
    // The command line the entry runs: the program's path in double quotes, then `arguments`.
    // Empty when the path is unknown or cannot be written into an entry.
    virtual QString command(const QStringList &arguments) = 0;
    // Creates the entry, or replaces it, so that it runs command(arguments). False on failure.
    virtual bool write(const QStringList &arguments) = 0;
    // Removes the entry; an entry that does not exist counts as removed. False on failure.
    virtual bool remove() = 0;
};

} // namespace norvellix
