#include "core/version_key.h"

#include <QStringList>

#include <utility>

namespace norvellix {

VersionKey::VersionKey(QString major, QString minor, QString patch)
    : pieces { std::move(major), std::move(minor), std::move(patch) }
{
}

QString VersionKey::text() const
{
    return pieces[0] + QLatin1Char('.') + pieces[1] + QLatin1Char('.') + pieces[2];
}

std::strong_ordering operator<=>(const VersionKey &a, const VersionKey &b)
{
    for (std::size_t i = 0; i < a.pieces.size(); ++i) {
        // Without leading zeros the longer digit string is the larger number.
        if (const auto by_length = a.pieces[i].size() <=> b.pieces[i].size(); by_length != 0)
            return by_length;
        if (const int by_text = a.pieces[i].compare(b.pieces[i]); by_text != 0)
            return by_text < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return std::strong_ordering::equal;
}

VersionKey version_key(const std::optional<QString> &version_text)
{
    QString text = version_text.value_or(QString()).trimmed().toLower();
    if (text.startsWith(QLatin1Char('v')))
        text.remove(0, 1);
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    VersionKey key;
    for (qsizetype index = 0; index < pieces.size() && index < 3; ++index) {
        QString digits;
        for (const QChar character : pieces[index]) {
            if (character >= QLatin1Char('0') && character <= QLatin1Char('9')
                && !(digits.isEmpty() && character == QLatin1Char('0')))
                digits.append(character);
        }
        if (!digits.isEmpty())
            key.pieces[static_cast<std::size_t>(index)] = digits;
    }
    return key;
}

} // namespace norvellix
