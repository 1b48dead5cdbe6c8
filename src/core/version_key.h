#pragma once

#include <QString>

#include <array>
#include <compare>
#include <optional>

namespace norvellix {

// Three numbers of a version, compared from the first. Each is a string of ASCII digits without
// leading zeros ("0" for none), so pieces of any length compare by their value.
struct VersionKey {
    std::array<QString, 3> pieces { QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0") };

    VersionKey() = default;
    // The pieces as given; each must already be in the digit form above.
    VersionKey(QString major, QString minor, QString patch);

    // "2.1.23" style, for messages and test output.
    QString text() const;

    friend bool operator==(const VersionKey &, const VersionKey &) = default;
    friend std::strong_ordering operator<=>(const VersionKey &a, const VersionKey &b);
};

// The key of a version text as the shell's start-up offer and the settings tab compare it:
// trimmed, lower-cased, one leading "v" removed, split at every "."; all ASCII digits of a
// piece, wherever they stand, read as one number (0 without any), padded with zeros or cut to
// three pieces. "2.1.2-beta3" gives (2, 1, 23); absent or empty text gives (0, 0, 0).
VersionKey version_key(const std::optional<QString> &version_text);

} // namespace norvellix
