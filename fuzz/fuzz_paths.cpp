// SPDX-License-Identifier: MIT
// Home-directory path rules over arbitrary names, with both platforms' rules: an absolute
// name comes back unchanged, a relative one inside the home path; the normalised forms
// only ever change separators at the end. Input: the home path, a newline, the name (a
// default home when there is no newline).
#include "fuzzcheck.h"
#include "pathrules.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

using StoreRoot::PathRules;

namespace {

bool endsWithSeparator(const PathRules& rules, const QString& s)
{
    return !s.isEmpty() && s.back() == rules.separator;
}

void checkRules(const PathRules& rules, const QString& home, const QString& name)
{
    const QString full = rules.fullPath(home, name);
    const bool absolute = rules.windowsNames
        ? (name.size() > 1 && name.at(1) == u':') || name.startsWith(QLatin1String("\\\\"))
        : name.startsWith(u'/');
    FUZZ_CHECK(rules.isAbsolute(name) == absolute);
    if (absolute) {
        FUZZ_CHECK(full == name);
    } else {
        FUZZ_CHECK(full.size() == home.size() + 1 + name.size());
        FUZZ_CHECK(full.startsWith(home));
        FUZZ_CHECK(full.at(home.size()) == rules.separator);
        FUZZ_CHECK(full.endsWith(name));
    }

    // stripped(): slashes become the separator (Windows), then at most one separator goes
    // from the end; a POSIX root stays a root.
    for (const QString& path : {home, name}) {
        QString separated = path;
        if (rules.windowsNames)
            separated.replace(u'/', u'\\');
        const QString stripped = rules.stripped(path);
        if (!rules.windowsNames && separated == QLatin1String("/")) {
            FUZZ_CHECK(stripped == separated);
        } else if (endsWithSeparator(rules, separated)) {
            FUZZ_CHECK(stripped == separated.chopped(1));
        } else {
            FUZZ_CHECK(stripped == separated);
        }
        if (rules.windowsNames)
            FUZZ_CHECK(!stripped.contains(u'/'));

        // checkForm(): a bare drive is checked as its root; nothing else changes.
        const QString checked = rules.checkForm(path);
        if (rules.windowsNames && stripped.endsWith(u':'))
            FUZZ_CHECK(checked == stripped + rules.separator);
        else
            FUZZ_CHECK(checked == stripped);

        const QString with = rules.withSeparator(path);
        FUZZ_CHECK(endsWithSeparator(rules, with));
        FUZZ_CHECK(with == path || with == path + rules.separator);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray homeBytes = newline >= 0 ? input.left(newline) : QByteArray("/home/u/wenlo");
    const QByteArray nameBytes = newline >= 0 ? input.mid(newline + 1) : input;

    // As the plug-in sees them: 8-bit text from the host, decoded as file names.
    const std::string home = homeBytes.toStdString();
    const std::string name = nameBytes.toStdString();
    const QString homeText = StoreRoot::decodedPath(home);
    const QString nameText = StoreRoot::decodedPath(name);
    checkRules(PathRules::windows(), homeText, nameText);
    checkRules(PathRules::posix(), homeText, nameText);

    // The answer to a full-path request, in bytes: names that survive decoding (valid
    // UTF-8) come back byte for byte, absolute ones whole and relative ones after the
    // home path and one separator.
    const std::string answer
        = StoreRoot::encodedPath(PathRules::native().fullPath(homeText, nameText));
    FUZZ_CHECK(StoreRoot::decodedPath(answer) == PathRules::native().fullPath(homeText, nameText));
    const bool exact = QString::fromUtf8(homeBytes).toUtf8() == homeBytes
        && QString::fromUtf8(nameBytes).toUtf8() == nameBytes;
    if (exact) {
        if (PathRules::native().isAbsolute(nameText))
            FUZZ_CHECK(answer == name);
        else
            FUZZ_CHECK(answer == home + char(PathRules::native().separator.unicode()) + name);
    }
    return 0;
}
