// SPDX-License-Identifier: MIT
#include "platform/qt/userdesktop.h"

#include "settingsregistry.h"

#include "wenlocore/host.h"
#include "wenlocore/userfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStyleHints>

namespace platform {

std::shared_ptr<Registry> userRegistry()
{
    // Kept only while a desktop holds it: the next desktop made after the last one ended
    // starts from the file again.
    static std::weak_ptr<Registry> shared;
    std::shared_ptr<Registry> registry = shared.lock();
    if (!registry) {
        registry = std::make_shared<SettingsRegistry>();
        shared = registry;
    }
    return registry;
}

int toolkitMetric(int index)
{
    switch (index) {
    case SM_CXBORDER:
        return 1;
    case SM_CXDOUBLECLK: {
        const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
        return distance > 0 ? distance : 4;
    }
    default:
        return 0;
    }
}

bool userAppDataFolder(std::u16string* folder, bool create)
{
    // No folder at all where the user's home is unusable, rather than one every such
    // user would share ("/.config").
    const QString path = Wenlo::userConfigFolder();
    if (path.isEmpty()
        || (create && !QFileInfo(path).isDir()
            && !Wenlo::makedir(QFile::encodeName(path).constData())))
        return false;
    *folder = QDir::toNativeSeparators(path).toStdU16String();
    return true;
}

} // namespace platform
