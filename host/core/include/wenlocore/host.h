// SPDX-License-Identifier: MIT
// Host services for plug-ins: translation, paths, window raising, text splitting.
#pragma once

#include "wenlocore/export.h"

#include <QString>
#include <QStringList>

#include <string>

class QWidget;

namespace Wenlo {

// The text in the user's language (context "Wenlo" of the installed translators),
// else unchanged.
WENLOCORE_EXPORT QString i18n(const char* text);
// The form of `plural` for n ("%n" replaced by n); untranslated, `singular` for n == 1.
WENLOCORE_EXPORT QString i18n(const char* singular, const char* plural, unsigned long n);

// The part of `from` before the first `separator`, cut from `from` together with the
// separator; the whole text when there is none. With `unescape`, a backslash protects
// the character after it and is dropped.
WENLOCORE_EXPORT std::string getToken(std::string& from, char separator, bool unescape = true);

WENLOCORE_EXPORT void raiseWindow(QWidget* widget);

// The host's application folder, set by the host at start.
WENLOCORE_EXPORT void setAppDir(const QString& dir);
// `name` relative to the application folder, as an 8-bit path. app_file("") is the
// folder itself with a trailing separator.
WENLOCORE_EXPORT std::string app_file(const char* name);
// Creates the folder and its parents; true when it exists afterwards. Running as root,
// nothing is made inside a folder of another user (see mayWriteIn()).
WENLOCORE_EXPORT bool makedir(const char* path);

// Settings of the host's own configuration (section "_host" of its file), for the few
// values plug-ins take from the host (addresses of outside services, for example).
WENLOCORE_EXPORT QString hostSetting(const char* key, const QString& fallback = QString());
WENLOCORE_EXPORT void setHostSetting(const char* key, const QString& value);
WENLOCORE_EXPORT QStringList hostSettingKeys();

} // namespace Wenlo
