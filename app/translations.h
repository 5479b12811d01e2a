// SPDX-License-Identifier: MIT
// The translations of the host and its plug-ins, and Qt's own for its standard dialogs.
#pragma once

#include <QString>
#include <QStringList>

namespace Wenlo {

// Host setting naming the language when the command line does not.
constexpr char LanguageSetting[] = "Language";

// Installs the translations for `language` (a locale name: "ru", "ru_RU"), or for the
// user's locale when it is empty, in place of those an earlier call installed. English
// needs none. Returns the name of the translation file in use, empty when the texts stay
// English; `problems` gets a line when an explicitly asked language has no translation.
QString installTranslations(const QString& language, QStringList* problems);

} // namespace Wenlo
