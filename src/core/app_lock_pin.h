#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace norvellix::app_lock_pin {

// The stored form of a PIN: "pbkdf2_sha256$<iterations>$<salt base64>$<key base64>", a
// PBKDF2-HMAC-SHA256 key over the UTF-8 of the trimmed PIN with a 16-byte random salt.
inline constexpr int default_iterations = 200000;

// A PIN is at least 4 code points long (after trimming), every one of them a digit.
bool is_valid_pin(const QString &pin);

// A fresh stored value for `pin` (trimmed first) with a new random salt.
QString make_stored_value(const QString &pin, int iterations = default_iterations);

// A stored value in the current form, read: its iteration count (1 to 10,000,000), salt and
// 32-byte key. Nothing for any other text, a bare SHA-256 hex digest included. White space
// around the value is no part of it.
struct StoredPin {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};
std::optional<StoredPin> read_stored_value(const QString &stored_value);

enum class PinMatch {
    no_match,
    match,        // the stored value is in the current form
    legacy_match, // a bare SHA-256 hex digest matched: the caller should store a new value
};

// Compares the trimmed entry with the trimmed stored value in constant time. An empty or
// malformed stored value matches nothing.
PinMatch verify_pin(const QString &stored_value, const QString &entry);

} // namespace norvellix::app_lock_pin
