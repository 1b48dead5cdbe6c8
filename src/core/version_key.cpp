#include "core/version_key.h"

#include <QStringList>

#include <utility>

namespace norvellix {

namespace {

bool is_ascii_digit(QChar character)
{
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

// The end of the run that starts at `from`: digits, or anything but digits.
qsizetype run_end(const QString &text, qsizetype from)
{
    const bool digits = is_ascii_digit(text[from]);
    qsizetype end = from;
    while (end < text.size() && is_ascii_digit(text[end]) == digits)
        ++end;
    return end;
}

QString without_leading_zeros(const QString &digits)
{
    qsizetype start = 0;
    while (start < digits.size() && digits[start] == QLatin1Char('0'))
        ++start;
    return start == digits.size() ? QStringLiteral("0") : digits.mid(start);
}

// Two strings of digits without leading zeros by their value: the longer is the larger.
std::strong_ordering compare_numbers(const QString &a, const QString &b)
{
    if (const auto by_length = a.size() <=> b.size(); by_length != 0)
        return by_length;
    const int by_text = a.compare(b);
    return by_text < 0 ? std::strong_ordering::less
        : by_text > 0  ? std::strong_ordering::greater
                       : std::strong_ordering::equal;
}

std::strong_ordering compare_text(const QString &a, const QString &b)
{
    const int by_text = a.compare(b);
    return by_text < 0 ? std::strong_ordering::less
        : by_text > 0  ? std::strong_ordering::greater
                       : std::strong_ordering::equal;
}

// Run by run: digit runs by value, other runs by their characters; the shorter sequence of runs
// first. Texts that differ only in leading zeros are told apart by their characters at the end,
// so only equal texts compare equal.
std::strong_ordering compare_suffixes(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const qsizetype end_a = run_end(a, i);
        const qsizetype end_b = run_end(b, j);
        const QString run_a = a.mid(i, end_a - i);
        const QString run_b = b.mid(j, end_b - j);
        const bool digits_a = is_ascii_digit(a[i]);
        const bool digits_b = is_ascii_digit(b[j]);
        const std::strong_ordering order = digits_a && digits_b
            ? compare_numbers(without_leading_zeros(run_a), without_leading_zeros(run_b))
            : compare_text(run_a, run_b);
        if (order != 0)
            return order;
        i = end_a;
        j = end_b;
    }
    if (const auto by_rest = (a.size() - i) <=> (b.size() - j); by_rest != 0)
        return by_rest;
    return compare_text(a, b);
}

} // namespace

VersionKey::VersionKey(QString major, QString minor, QString patch, QString suffix)
    : pieces { std::move(major), std::move(minor), std::move(patch) }
    , suffix(std::move(suffix))
{
}

QString VersionKey::text() const
{
    return pieces[0] + QLatin1Char('.') + pieces[1] + QLatin1Char('.') + pieces[2] + suffix;
}

std::strong_ordering operator<=>(const VersionKey &a, const VersionKey &b)
{
    for (std::size_t i = 0; i < a.pieces.size(); ++i) {
        if (const auto by_value = compare_numbers(a.pieces[i], b.pieces[i]); by_value != 0)
            return by_value;
    }
    if (a.suffix.isEmpty() || b.suffix.isEmpty())
        return !a.suffix.isEmpty() <=> !b.suffix.isEmpty();
    return compare_suffixes(a.suffix, b.suffix);
}

VersionKey version_key(const std::optional<QString> &version_text)
{
    QString text = version_text.value_or(QString()).trimmed().toLower();
    if (text.startsWith(QLatin1Char('v')))
        text.remove(0, 1);
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    VersionKey key;
    for (qsizetype index = 0; index < pieces.size() && index < 3; ++index) {
        const QString &piece = pieces[index];
        qsizetype digits = 0;
        while (digits < piece.size() && is_ascii_digit(piece[digits]))
            ++digits;
        if (digits == 0)
            continue; // no number: 0, and nothing after a number to mark
        key.pieces[static_cast<std::size_t>(index)] = without_leading_zeros(piece.left(digits));
        if (digits < piece.size() && key.suffix.isEmpty())
            key.suffix = piece.mid(digits);
    }
    return key;
}

} // namespace norvellix
