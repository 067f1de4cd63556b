#include "PasswordHash.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace qor {

namespace {

constexpr int SaltBytes = 16;
constexpr int KeyBytes = 32;
// A stored iteration count outside this range is taken as a damaged hash,
// so a crafted file cannot make a check run for minutes.
constexpr int MinIterations = 1000;
constexpr int MaxIterations = 10000000;

QByteArray deriveKey(const QString& password, const QByteArray& salt, int iterations)
{
    return pbkdf2Sha256(password.toUtf8(), salt, iterations, KeyBytes);
}

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

bool parseHash(const QString& stored, ParsedHash& out)
{
    if (!isPasswordHash(stored))
        return false;
    const QStringList parts = stored.mid(qsizetype(sizeof(PasswordHashTag) - 1)).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    out.iterations = parts.at(0).toInt(&ok);
    if (!ok || out.iterations < MinIterations || out.iterations > MaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != KeyBytes)
        return false;
    out.salt = salt.decoded;
    out.key = key.decoded;
    return true;
}

} // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int keyBytes)
{
    QByteArray key(keyBytes, Qt::Uninitialized);
    const bool derived = iterations >= 1 && keyBytes >= 1
        && PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
               reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations, EVP_sha256(),
               keyBytes, reinterpret_cast<unsigned char*>(key.data()))
            == 1;
    // The library keeps state for each thread that calls it, freed as the
    // thread ends; a hashing thread that ends as the program exits can end
    // after the library's own cleanup, and its state is never freed. It is
    // freed here, after each derivation, whatever thread it ran on.
    OPENSSL_thread_stop();
    return derived ? key : QByteArray();
}

QString hashPassword(const QString& password, int iterations)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), SaltBytes / 4);
    const QByteArray key = deriveKey(password, salt, iterations);
    return QString::fromLatin1(PasswordHashTag) + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

int passwordHashIterations(const QString& stored)
{
    ParsedHash parsed;
    return parseHash(stored, parsed) ? parsed.iterations : 0;
}

QString standInPasswordHash(int iterations)
{
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QByteArray key(KeyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), SaltBytes / 4);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), KeyBytes / 4);
    return QString::fromLatin1(PasswordHashTag) + QString::number(iterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(key.toBase64());
}

bool isPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String(PasswordHashTag));
}

QString storedPasswordForm(const QString& text)
{
    return isPasswordHash(text) ? text : hashPassword(text);
}

bool verifyPassword(const QString& typed, const QString& stored)
{
    if (!isPasswordHash(stored)) {
        // Digests first, so that not even the length of the clear text shows.
        return constantTimeEquals(QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Sha256),
            QCryptographicHash::hash(stored.toUtf8(), QCryptographicHash::Sha256));
    }
    ParsedHash parsed;
    if (!parseHash(stored, parsed))
        return false;
    return constantTimeEquals(deriveKey(typed, parsed.salt, parsed.iterations), parsed.key);
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace qor
