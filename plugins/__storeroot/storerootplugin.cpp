// SPDX-License-Identifier: MIT
#include "storerootplugin.h"

#include "pathrules.h"

#include "framework/module.h"
#include "platform/win.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <vector>

using namespace Wenlo;
using StoreRoot::decodedPath;
using StoreRoot::encodedPath;
using StoreRoot::PathRules;

namespace {

const char* const kRegistryKey = "Software\\Wenlo";
const char* const kPathValue = "Path";

// Left as they are when the shell library fails to load: it is never released, so
// addresses found earlier stay good.
win::PFN_SHGetSpecialFolderPathW g_folderPathW = nullptr;
win::PFN_SHGetSpecialFolderPathA g_folderPathA = nullptr;

// The saved path, whatever type the value has: its data up to the first zero byte.
bool readSavedPath(std::string* text)
{
    win::HKEY key = nullptr;
    if (win::RegOpenKeyExA(win::HKEY_CURRENT_USER, kRegistryKey, 0, win::KEY_READ, &key)
        != win::ERROR_SUCCESS)
        return false;
    win::DWORD size = 0;
    const bool found = win::RegQueryValueExA(key, kPathValue, nullptr, nullptr, nullptr, &size)
        == win::ERROR_SUCCESS;
    if (found) {
        // Zero-filled, so a read that fails after the size query yields an empty text.
        std::vector<char> data(size, '\0');
        win::DWORD read = size;
        win::RegQueryValueExA(key, kPathValue, nullptr, nullptr,
                              reinterpret_cast<win::BYTE*>(data.data()), &read);
        text->assign(data.begin(), std::find(data.begin(), data.end(), '\0'));
    }
    win::RegCloseKey(key);
    return found;
}

// The user's application-data folder; empty when the shell cannot tell.
QString applicationDataFolder()
{
    if (win::HMODULE shell = win::LoadLibraryA("Shell32.dll")) {
        // Through void (*)(), which casts to any function type without a warning.
        g_folderPathW = reinterpret_cast<win::PFN_SHGetSpecialFolderPathW>(
            reinterpret_cast<void (*)()>(win::GetProcAddress(shell, "SHGetSpecialFolderPathW")));
        g_folderPathA = reinterpret_cast<win::PFN_SHGetSpecialFolderPathA>(
            reinterpret_cast<void (*)()>(win::GetProcAddress(shell, "SHGetSpecialFolderPathA")));
    }
    // One element more than the call may fill keeps the buffers terminated.
    win::WCHAR wide[win::MAX_PATH + 1] = {};
    if (g_folderPathW && g_folderPathW(nullptr, wide, win::CSIDL_APPDATA, win::TRUE)) {
        const auto end = std::find(std::begin(wide), std::end(wide), win::WCHAR(0));
        // WCHAR is wchar_t on Windows and char16_t elsewhere; QStringView takes either.
        return QStringView(wide, end - std::begin(wide)).toString();
    }
    char narrow[win::MAX_PATH + 1] = {};
    if (g_folderPathA && g_folderPathA(nullptr, narrow, win::CSIDL_APPDATA, win::TRUE))
        return QFile::decodeName(narrow);
    return {};
}

} // namespace

StoreRootPlugin::StoreRootPlugin(unsigned base)
    : Plugin(base), EventReceiver(EventReceiver::DefaultPriority)
{
    std::string saved;
    if (readSavedPath(&saved)) {
        path = saved;
        useDefault = false;
    }

    std::string argument;
    CommandLineOption option{"-b:", "Set home directory", &argument};
    Event event(EventCommandLineOption, &option);
    if (event.process()) {
        path = argument;
        saveToRegistry = false;
        // A folder named for this run is a folder of its own: the settings page must show
        // and keep it, not switch the run to the default folder on OK.
        if (!argument.empty())
            useDefault = false;
    }

    if (path.empty())
        path = defaultPath();

    // Still empty: there is no default folder either, and nothing to check.
    if (!path.empty() && !QDir(PathRules::native().checkForm(decodedPath(path))).exists()) {
        path = defaultPath();
        useDefault = true;
        saveToRegistry = false;
    }
}

StoreRootPlugin::~StoreRootPlugin() = default;

std::string StoreRootPlugin::defaultPath()
{
    const PathRules& rules = PathRules::native();
    QString folder = applicationDataFolder();
    if (!folder.isEmpty()) {
        folder = rules.withSeparator(folder) + QLatin1String("wenlo");
        makedir(encodedPath(folder + rules.separator).c_str());
        // The probe proves the folder can hold files; it is left behind, empty. A link in
        // its place, or anything but a regular file, makes the folder unusable: the probe
        // never writes through it.
        if (!makeEmptyFile(rules.join(folder, QStringLiteral(".lock"))))
            folder.clear();
    }
    if (!folder.isEmpty())
        return encodedPath(folder);
#ifdef Q_OS_WIN
    // The application's folder belongs to the user who installed it there.
    return app_file("");
#else
    // Here it is a system folder that every user shares: no home directory at all, which
    // the host keeps in memory only.
    return {};
#endif
}

std::string StoreRootPlugin::fullPath(const std::string& name) const
{
    // Without a home directory a file name has no place; the empty answer says so (joined
    // to nothing it would name a file in the file system's root).
    if (path.empty() && !PathRules::native().isAbsolute(decodedPath(name)))
        return {};
    return encodedPath(PathRules::native().fullPath(decodedPath(path), decodedPath(name)));
}

std::string StoreRootPlugin::getConfig()
{
    if (!saveToRegistry)
        return {};
    win::HKEY key = nullptr;
    if (win::RegCreateKeyExA(win::HKEY_CURRENT_USER, kRegistryKey, 0, nullptr,
                             win::REG_OPTION_NON_VOLATILE, win::KEY_ALL_ACCESS, nullptr, &key,
                             nullptr)
        != win::ERROR_SUCCESS)
        return {};
    if (useDefault) {
        win::RegDeleteValueA(key, kPathValue);
    } else {
        win::RegSetValueExA(key, kPathValue, 0, win::REG_SZ,
                            reinterpret_cast<const win::BYTE*>(path.c_str()),
                            win::DWORD(path.size() + 1));
    }
    win::RegCloseKey(key);
    return {};
}

void* StoreRootPlugin::handleEvent(Event* event)
{
    if (event->type != EventHomePath || !event->payload)
        return nullptr;
    auto* name = static_cast<std::string*>(event->payload);
    *name = fullPath(*name);
    return const_cast<char*>(name->c_str());
}

WENLO_PLUGIN_DESCRIPTOR("Home directory", "Plugin provides select directory for store config files",
                        createPlugin<StoreRootPlugin>, 0x12)
