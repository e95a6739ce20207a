#pragma once

// This workstation's own files (this folder): the settings store, the remembered credentials in the
// keyring, the log file and its categories, the application's folders, and the shop's extra
// certificate authorities. All per user; nothing here talks to the service or the tables.

#include "models/app_config.h"
#include "models/zerna_error.h"

#include <QString>

// The preferences store refused the value (unwritable file or folder, full disk...).
class ConfigStorageException final : public ZernaError {
public:
    explicit ConfigStorageException(const QString &message)
        : ZernaError(message)
    {
    }
};

// Keeps the one AppConfig of this user as compact JSON under the key "app_config" of the
// per-user preferences (an INI file in the user's settings folder, "Brakon/Zerna.ini").
// Synchronous: the store is a small local file. No state; one instance may be shared freely.
class ConfigStorage final {
public:
    static constexpr char key[] = "app_config";

    // The stored record, or the default record when nothing usable is stored. Never fails.
    AppConfig load() const;
    // Replaces the stored record. The session token is written as the empty text: it is a bearer
    // secret and no later start uses it. On Linux the file is left mode 0600 in a 0700 folder on
    // every save. Throws ConfigStorageException when the store fails.
    void save(const AppConfig &config) const;

    // Workstation settings kept beside the record, each under a key of its own, so the record's
    // keys stay as the service's other clients know them. Reads never fail (absent: the
    // default); saves throw ConfigStorageException like save().
    static constexpr char caDaLojaKey[] = "caDaLoja";
    static constexpr char atualizacaoAutomaticaKey[] = "atualizacaoAutomatica";

    // The PEM file of the shop's own certificate authority; empty when none was chosen.
    QString caDaLoja() const;
    void saveCaDaLoja(const QString &pemFile) const;
    // Whether the workspace reloads the list on its own every refresh interval (off by default).
    bool atualizacaoAutomatica() const;
    void saveAtualizacaoAutomatica(bool ligada) const;

private:
    static QVariant _value(const char *name);
    static void _saveValue(const char *name, const QVariant &value);
};
