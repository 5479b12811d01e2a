// SPDX-License-Identifier: MIT
// The host application: loads the plug-ins, owns the main window, the menus, the settings
// dialog, the user's status and clients, keeps the configuration, and answers the events
// the plug-ins send.
#pragma once

#include "menucommands.h"
#include "pluginloader.h"

#include "platform/backend.h"
#include "wenlocore/command.h"
#include "wenlocore/event.h"
#include "wenlocore/plugin.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class MainWindow;
class QDialog;
class QMenu;
class QTimer;

namespace platform {
class WindowBridge;
} // namespace platform

namespace Wenlo {

class Containers;
class InstanceLock;
class PluginOptions;
class TrayIcon;

struct HostOptions {
    // Folder of the plug-in libraries; empty: the one installed beside the host.
    QString pluginDir;
    // Individual plug-in files to load instead of a folder.
    QStringList pluginFiles;
    bool loadPlugins = true;
    // "x11", "toolkit", a registered desktop's name (platform::desktopNames()) or empty (x11 on
    // Qt's xcb platform, else the toolkit's own windows without desktop effects).
    QString desktop;
    // The command line, for the options plug-ins ask about.
    QStringList arguments;
    // The configuration file; empty: the file the home directory names.
    QString configPath;
    bool showMainWindow = true;
    // The language of the texts ("ru"); empty: the configuration's, else the user's locale.
    QString language;
};

class Host : public QObject, public EventReceiver {
    Q_OBJECT
public:
    explicit Host(const HostOptions& options, QObject* parent = nullptr);
    ~Host() override;

    // Loads and creates the plug-ins, makes the main window and announces it. Messages
    // about files that are not plug-ins are in messages(). False also when another host
    // runs on the same configuration file and was asked to show itself (handedOver()).
    bool start();
    bool handedOver() const { return m_handedOver; }
    // Saves the configuration and destroys the plug-ins, the main window, the libraries.
    // False when that last save failed (the user has been told why).
    bool stop();

    // The plug-in folder installed beside the host.
    static QString defaultPluginDir();
    // The folder `options` name, or the default one.
    static QString pluginDirOf(const HostOptions& options);

    bool saveConfig();
    // Saves the configuration after something the user changed: at once when the last
    // write is a second old, else a second after that write, so that a burst of changes
    // makes at most one write a second.
    void saveSoon();
    // Saves the configuration every `ms` milliseconds too; 0 stops that.
    void setAutosave(int ms);
    // Prints one line per plug-in: its name, title and version; why a file is not one goes
    // to stderr. The exit code: 0 when every file is a plug-in.
    static int listPlugins(const HostOptions& options);
    // Prints the desktop the host runs on and what it offers the plug-ins (on top,
    // translucency, docking, the source of the idle time). The exit code: 0.
    static int aboutDesktop(const HostOptions& options);
    QString configPath() const { return m_configPath; }
    QStringList messages() const { return m_messages; }

    MainWindow* mainWindow() const;
    // The message windows, one per chat.
    Containers* containers() const { return m_containers.get(); }
    CorePlugin* core() const { return m_core.get(); }
    TrayIcon* tray() const { return m_tray; }
    PluginLoader& loader() { return m_loader; }
    platform::Backend* desktop() const { return m_backend.get(); }

    // Menu commands as the host keeps them.
    using MenuCommand = MenuCommands::Item;
    const std::map<unsigned, MenuCommand>& commands() const { return m_commands.items(); }
    QMenu* menu(unsigned menuId) const;
    // Asks the owners of check items for their state, as before the menu opens.
    void refreshMenu(unsigned menuId);
    // Runs a command as choosing it in the menu does; the answer of its owner or null.
    void* runCommand(unsigned id);

    // The settings dialog with one page per plug-in that offers one.
    QDialog* createSettingsDialog(QWidget* parent = nullptr);
    // The user chooses a status: every following client and the global status take it,
    // and it is the one saved.
    void setStatus(unsigned status);

    void* handleEvent(Event* event) override;

signals:
    void statusChanged(unsigned status);
    void message(const QString& text);

private:
    void setUpDesktop();
    void setUpClients();
    void setUpTray();
    // With no tray: the main window keeps its task-bar button whatever the plug-ins decided,
    // unless it is docked (the user is told once).
    void keepTaskbarButton();
    void createPlugins();
    // Creates the plug-in from its settings text; the lines of the text it does not read
    // are named in a notice.
    bool createWithSettings(LoadedPlugin& plugin, const std::string& text);
    void showStatus();
    void report(const QString& text);
    // One notice naming the effects of the loaded plug-ins that this desktop cannot show.
    void tellUnavailableEffects();
    // The configuration, in hostconfig.cpp with saveConfig() and setAutosave().
    std::string homePath(const std::string& name);
    void checkHomeOption();
    // Reads the file the options or the home-directory plug-in name (one that cannot be read
    // is set aside) and takes the host's own settings from it; its sections.
    std::map<std::string, std::string> readConfig();
    // Finds the configuration file and claims it for this host; false when another host
    // runs on it and takes over.
    bool claimConfig();
    // After the home directory changed: claims the file it names now in place of the one
    // before; false, with `error` saying why, when another host runs on it.
    bool followConfig(QString* error);
    // Later starts on the claimed file bring the main window to the front.
    void answerLaterStarts();
    // What a save would write now; plug-ins that decide the home directory are asked only
    // with `askEarlyPlugins` (their answer writes their own store).
    std::map<std::string, std::string> currentSections(bool askEarlyPlugins);
    // What the file held when it was read, and what the run has once its plug-ins started:
    // what is changed later, by the run or by hand in the file, is told apart from them.
    void rememberStartState(const std::map<std::string, std::string>& read);
    // The status saved in `sections`, for the core and every client.
    void restoreStatus(const std::map<std::string, std::string>& sections);

    // The core's name, and the name of its section in the configuration.
    static constexpr char kCoreName[] = "_core";

    HostOptions m_options;
    std::unique_ptr<PluginOptions> m_pluginOptions;
    std::unique_ptr<InstanceLock> m_instance;
    QString m_claimedPath;
    std::unique_ptr<platform::Backend> m_backend;
    std::unique_ptr<platform::WindowBridge> m_bridge;
    PluginLoader m_loader;
    std::unique_ptr<CorePlugin> m_core;
    PluginRecord m_coreRecord;
    QPointer<MainWindow> m_mainWindow;
    std::unique_ptr<Containers> m_containers;
    QPointer<QDialog> m_settingsDialog;
    TrayIcon* m_tray = nullptr;
    // No tray to bring the main window back from: it keeps its task-bar button.
    bool m_holdTaskbar = false;
    bool m_toldNoTray = false;
    QTimer* m_autosave = nullptr;
    QTimer* m_saveSoon = nullptr;
    // Since the last write of the configuration; invalid before the first.
    QElapsedTimer m_lastWrite;
    MenuCommands m_commands;
    std::map<std::string, std::string> m_savedTexts;
    // The file as last read or written, and what the run had then (rememberStartState()).
    std::map<std::string, std::string> m_diskBase;
    std::map<std::string, std::string> m_oursBase;
    QString m_diskBasePath;
    QString m_configPath;
    QStringList m_messages;
    unsigned m_chosenStatus = StatusOnline;
    bool m_started = false;
    bool m_stopped = false;
    bool m_handedOver = false;
    // The configuration is this host's to write: it claimed the file.
    bool m_ownsConfig = false;
    bool m_lastSaveFailed = false;
    // Why the last save failed: told once, not at every autosave.
    QString m_lastSaveError;
};

} // namespace Wenlo
