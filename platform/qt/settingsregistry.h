// SPDX-License-Identifier: MIT
// The per-user registry in an INI file of the user's configuration folder
// ("wenlo/registry.ini"). A registry key is a settings group ("Software\Wenlo" becomes the
// group "Software/Wenlo"); a value keeps its type and its exact bytes. Key and value names
// compare without case, as in the registry, and keep the spelling they were created with.
#pragma once

#include "platform/services.h"

#include <QString>

#include <string>

class QSettings;

namespace platform {

class SettingsRegistry : public Registry {
public:
    // The file; when empty, the one in the user's configuration folder at each call (so a
    // changed XDG_CONFIG_HOME is followed).
    explicit SettingsRegistry(const QString& file = QString());

    QString fileName() const;

    bool keyExists(const std::string& key) const override;
    bool createKey(const std::string& key) override;
    bool getValue(const std::string& key, const std::string& name, DWORD* type,
                  std::string* data) const override;
    bool setValue(const std::string& key, const std::string& name, DWORD type,
                  const std::string& data) override;
    // False when the value did not exist or the file could not be written.
    bool deleteValue(const std::string& key, const std::string& name) override;
    bool hasSubKeys(const std::string& key) const override;
    // Deletes a key with its values; false when it does not exist or has subkeys.
    bool deleteKey(const std::string& key) override;

private:
    QString m_file;
};

} // namespace platform
