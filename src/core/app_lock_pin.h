#pragma once

#include <QString>

namespace norvellix::app_lock_pin {

// The stored form of a PIN: "pbkdf2_sha256$<iterations>$<salt base64>$<key base64>", a
// PBKDF2-HMAC-SHA256 key over the UTF-8 of the trimmed PIN with a 16-byte random salt.
inline constexpr int default_iterations = 200000;

// A PIN is at least 4 code points long (after trimming), every one of them a digit.
bool is_valid_pin(const QString &pin);

// A fresh stored value for `pin` (trimmed first) with a new random salt.
QString make_stored_value(const QString &pin, int iterations = default_iterations);

enum class PinMatch {
    no_match,
    match,        // the stored value is in the current form
    legacy_match, // a bare SHA-256 hex digest matched: the caller should store a new value
};

// Compares the trimmed entry with the trimmed stored value in constant time. An empty or
// malformed stored value matches nothing.
PinMatch verify_pin(const QString &stored_value, const QString &entry);

} // namespace norvellix::app_lock_pin
