#include "core/app_lock_pin.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <array>
#include <optional>

namespace norvellix::app_lock_pin {

namespace {

constexpr int salt_bytes = 16;
constexpr int key_bytes = 32;
constexpr int max_iterations = 10000000;
const QString prefix = QStringLiteral("pbkdf2_sha256");

QByteArray derive(const QString &pin, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, pin.trimmed().toUtf8(), salt, iterations, key_bytes);
}

// Every byte is looked at whatever the earlier ones were.
bool constant_time_equal(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::optional<QByteArray> strict_base64(const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty())
        return std::nullopt;
    return *decoded;
}

bool is_hex_digest(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace

bool is_valid_pin(const QString &pin)
{
    const QList<uint> code_points = pin.trimmed().toUcs4();
    if (code_points.size() < 4)
        return false;
    for (const uint cp : code_points) {
        if (QChar::digitValue(static_cast<char32_t>(cp)) < 0)
            return false;
    }
    return true;
}

QString make_stored_value(const QString &pin, int iterations)
{
    std::array<quint32, salt_bytes / 4> words {};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray salt(reinterpret_cast<const char *>(words.data()), salt_bytes);
    return prefix + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$'
        + QString::fromLatin1(derive(pin, salt, iterations).toBase64());
}

std::optional<StoredPin> read_stored_value(const QString &stored_value)
{
    const QStringList parts = stored_value.trimmed().split(u'$');
    if (parts.size() != 4 || parts[0] != prefix)
        return std::nullopt;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > max_iterations)
        return std::nullopt;
    const auto salt = strict_base64(parts[2]);
    const auto key = strict_base64(parts[3]);
    if (!salt || !key || key->size() != key_bytes)
        return std::nullopt;
    return StoredPin { iterations, *salt, *key };
}

PinMatch verify_pin(const QString &stored_value, const QString &entry)
{
    const QString stored = stored_value.trimmed();
    if (stored.isEmpty())
        return PinMatch::no_match;
    if (is_hex_digest(stored)) {
        const QByteArray expected = QByteArray::fromHex(stored.toLatin1());
        const QByteArray actual = QCryptographicHash::hash(entry.trimmed().toUtf8(), QCryptographicHash::Sha256);
        return constant_time_equal(expected, actual) ? PinMatch::legacy_match : PinMatch::no_match;
    }
    const std::optional<StoredPin> pin = read_stored_value(stored);
    if (!pin)
        return PinMatch::no_match;
    return constant_time_equal(pin->key, derive(entry, pin->salt, pin->iterations)) ? PinMatch::match
                                                                                    : PinMatch::no_match;
}

} // namespace norvellix::app_lock_pin
