/*
 * Turns a password into text that carries all it takes to check it later. Hashing draws a fresh
 * salt, derives a key and joins count, salt and key behind a prefix. Checking splits that text and
 * repeats the derivation with the count and salt found there, so stored values keep verifying when
 * the default count changes. Values without the prefix take a separate path that compares digests.
 */
#include "Zaro/database/PasswordHash.h"

#include "platform/Log.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>
#include <QtNetwork/QPasswordDigestor>

namespace zaro {

namespace {

// The closing $ belongs to the prefix, so what follows it splits into exactly count, salt and key.
const QString kPrefix = QStringLiteral("pbkdf2-sha256$");
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Bounds a stored count so that a damaged file cannot stall the check.
constexpr int kMaximumIterations = 10000000;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations, int bytes)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, quint64(bytes));
}

bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    // The length is not secret; the contents are compared without an early exit.
    if (a.size() != b.size()) return false;
    // Collects the differing bits of all bytes, so it ends as zero only when every pair agrees.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

} // namespace

QString hashPassword(const QString& password, int iterations)
{
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray key = derive(password, salt, iterations, kKeyBytes);
    // Base64 has no $ in its alphabet, so the separators stay unambiguous: 16 salt bytes give 24
    // characters, 32 key bytes give 44.
    return kPrefix + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) +
           u'$' + QString::fromLatin1(key.toBase64());
}

bool isHashedPassword(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

bool verifyPassword(const QString& password, const QString& stored)
{
    if (!isHashedPassword(stored)) {
        // An older clear value: hash both sides so the comparison takes the
        // same time whatever the contents.
        return equalInConstantTime(
            QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256),
            QCryptographicHash::hash(stored.toUtf8(), QCryptographicHash::Sha256));
    }
    const QStringList parts = stored.mid(kPrefix.size()).split(u'$');
    // Stays false unless there are exactly three parts and the first is a number, so one test
    // below covers both failures.
    bool ok = false;
    const int iterations = parts.size() == 3 ? parts[0].toInt(&ok) : 0;
    const QByteArray salt =
        parts.size() == 3 ? QByteArray::fromBase64(parts[1].toLatin1()) : QByteArray();
    const QByteArray key =
        parts.size() == 3 ? QByteArray::fromBase64(parts[2].toLatin1()) : QByteArray();
    if (!ok || iterations < 1 || iterations > kMaximumIterations || salt.isEmpty() ||
        key.size() != kKeyBytes) {
        platform::log(
            QStringLiteral("The stored database password is damaged; no password matches it."));
        return false;
    }
    return equalInConstantTime(derive(password, salt, iterations, kKeyBytes), key);
}

} // namespace zaro
