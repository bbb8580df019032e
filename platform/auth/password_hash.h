#pragma once

#include <QString>

// Salted password hashes (argon2id). Stored passwords are hash strings; a typed password
// is verified against them, never compared in clear.
class PasswordHash {
public:
    enum class Cost { Interactive, Minimal };
    // Minimal makes hashing cheap for tests; the program always uses Interactive.
    static void setCost(Cost cost);

    static QString hash(const QString &password);
    static bool isHash(const QString &stored);
    // True when the typed password matches the stored hash. A stored value that is not a
    // hash (a clear-text password of an older database) matches only itself.
    static bool verify(const QString &stored, const QString &typed);
};
