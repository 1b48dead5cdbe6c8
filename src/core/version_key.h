#pragma once

#include <QString>

#include <array>
#include <compare>
#include <optional>

namespace norvellix {

// Three numbers of a version, compared from the first, then what followed a number (a
// pre-release mark such as "-beta3"). Each number is a string of ASCII digits without leading
// zeros ("0" for none), so pieces of any length compare by their value.
struct VersionKey {
    std::array<QString, 3> pieces { QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0") };
    // The text after the number of the first piece that goes on past its number ("-beta3" of
    // "2.1.2-beta3"); empty when every piece is a bare number.
    QString suffix;

    VersionKey() = default;
    // The pieces as given; each must already be in the digit form above.
    VersionKey(QString major, QString minor, QString patch, QString suffix = QString());

    // "2.1.2-beta3" style, for messages and test output.
    QString text() const;

    friend bool operator==(const VersionKey &, const VersionKey &) = default;
    // The numbers decide; with equal numbers a bare version ranks before one with a suffix, and
    // two suffixes compare run by run, digit runs by their value ("-beta3" before "-beta10",
    // "-beta" before "-rc").
    friend std::strong_ordering operator<=>(const VersionKey &a, const VersionKey &b);
};

// The key of a version text as every update check compares it: trimmed, lower-cased, one leading
// "v" removed, split at every "."; each of the first three pieces gives the number of its leading
// ASCII digits (0 when it starts with anything else), and digits after a piece's first non-digit
// are not part of its number. The rest of the first piece that has more than its number is the
// suffix. "2.1.2-beta3" gives (2, 1, 2) with "-beta3": newer than 2.1.2, older than 2.1.3 and
// 2.1.10. Absent or empty text gives (0, 0, 0).
VersionKey version_key(const std::optional<QString> &version_text);

} // namespace norvellix
