/*
 * Turns passwords into argon2id strings through libsodium and checks typed passwords against them;
 * a stored value without the argon2id prefix is compared as plain text.
 */
#include "password_hash.h"

#include <sodium.h>
#include <stdexcept>

namespace {

// Affects later hashes only: each hash string carries its own limits, which verification reads
// back.
PasswordHash::Cost g_cost = PasswordHash::Cost::Interactive;

void ensureSodium()
{
    // Runs once; sodium_init gives 1 when already initialised, so only a negative result is
    // failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

void PasswordHash::setCost(Cost cost)
{
    g_cost = cost;
}

QString PasswordHash::hash(const QString &password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const bool minimal = g_cost == Cost::Minimal;
    const unsigned long long ops = minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const size_t mem = minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // A fresh random salt goes into each string, so equal passwords give different hashes.
    if (crypto_pwhash_str_alg(out, utf8.constData(), size_t(utf8.size()), ops, mem, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool PasswordHash::isHash(const QString &stored)
{
    // Must match the prefix of the algorithm chosen in hash().
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool PasswordHash::verify(const QString &stored, const QString &typed)
{
    if (!isHash(stored))
        return stored == typed;
    ensureSodium();
    const QByteArray hashText = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hashText.constData(), utf8.constData(), size_t(utf8.size())) == 0;
}
