#pragma once
// The stored form of a database password: a salted PBKDF2-HMAC-SHA256 hash,
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>".
// The salt comes from the system's random source. A stored value without
// that prefix is an older clear value.

#include <QtCore/QString>

namespace zaro {

inline constexpr int kPasswordIterations = 120000;

// The stored form of password with a new random salt.
QString hashPassword(const QString& password, int iterations = kPasswordIterations);
// Whether stored is in the hashed form.
bool isHashedPassword(const QString& stored);
// Whether password matches stored (hashed or clear), compared in constant
// time. A hashed value that does not parse never matches (logged).
bool verifyPassword(const QString& password, const QString& stored);

} // namespace zaro
