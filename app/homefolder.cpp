// SPDX-License-Identifier: MIT
#include "homefolder.h"

#include "wenlocore/host.h"
#include "wenlocore/userfolders.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace Wenlo {

namespace {

// Why the default folder inside `config` was refused. Asked again rather than handed
// over: each step is the one the home-directory decision takes, and a step that fails has
// no effect on disk.
QString whyUnusable(const QString& folder)
{
    QString why;
    const QFileInfo info(folder);
    // A folder that does not exist yet passes here, as it may still be made. Something else of
    // that name cannot serve as the folder, so no later step is tried.
    if (info.exists() && !info.isDir())
        return i18n("it is not a folder");
    if (!mayWriteIn(folder, &why))
        return why;
    // Reached when mayWriteIn() had no objection to a folder that is absent, so the reason left is
    // that making it failed.
    if (!info.exists())
        return i18n("it cannot be made");
    if (!makeEmptyFile(folder + QStringLiteral("/.lock"), &why))
        return why;
    return i18n("it cannot be used");
}

} // namespace

QString noHomeFolderNotice()
{
    const QString keep = i18n("The changes of this run are kept in memory only: nothing is "
                              "saved. A folder given with -b:DIR or a file given with --config "
                              "FILE keeps them.");
    QString problem;
    const QString config = userConfigFolder(&problem);
    if (config.isEmpty())
        return i18n("There is no folder for the configuration: %1. wenlo starts with the "
                    "defaults.")
                   .arg(problem)
            + QLatin1Char(' ') + keep;
    const QString folder = config + QStringLiteral("/wenlo");
    // Both texts go into one arg() call: a "%2" that happens to be part of the folder's path is
    // then left as it is.
    return i18n("The configuration folder %1 cannot be used: %2. The settings in it were not "
                "read.")
               .arg(folder, whyUnusable(folder))
        + QLatin1Char(' ') + keep;
}

QString readOnlyFolderNotice(const QString& configFile)
{
    const QString folder = QFileInfo(configFile).absolutePath();
    if (!QFileInfo(folder).isDir())
        return {};
    if (QString why; !mayWriteAt(configFile, &why))
        return i18n("The configuration in %1 was read, but the changes of this run cannot be "
                    "saved there: %2.")
            .arg(folder, why);
    // Comes after mayWriteAt(), whose refusal brings a reason to show. access() judges by the real
    // user of the process and takes the path as bytes in the file system's encoding, hence
    // encodeName().
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        return {};
    return i18n("The configuration folder %1 is read-only: its settings were read, but the "
                "changes of this run cannot be saved there.")
        .arg(folder);
}

} // namespace Wenlo
