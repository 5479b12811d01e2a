// SPDX-License-Identifier: MIT
#include "host.h"

#include "configfile.h"
#include "container.h"
#include "contactlist.h"
#include "dialogfocus.h"
#include "instance.h"
#include "mainwindow.h"
#include "notice.h"
#include "onlinealert.h"
#include "pluginoptions.h"
#include "settingsdialog.h"
#include "translations.h"
#include "trayicon.h"
#include "updates.h"

#include "framework/framework.h"
#include "platform/qt/backendfactory.h"
#include "platform/qt/notice.h"
#include "platform/qt/windowbridge.h"
#include "wenloconfig.h"
#include "wenlocore/contacts.h"
#include "wenlocore/host.h"
#include "wenlocore/options.h"
#include "wenlocore/userfolders.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cstdio>

namespace Wenlo {

namespace {

struct StatusName {
    unsigned value;
    const char* text;
};

// The order here is the order in the main window's status box and in the tray. The texts are
// merely marked for translation; i18n() looks them up at each use, because the table exists before
// a language is installed.
const StatusName kStatuses[] = {
    {StatusOnline, QT_TRANSLATE_NOOP("Wenlo", "Online")},
    {StatusAway, QT_TRANSLATE_NOOP("Wenlo", "Away")},
    {StatusNA, QT_TRANSLATE_NOOP("Wenlo", "N/A")},
    {StatusDND, QT_TRANSLATE_NOOP("Wenlo", "DND")},
    {StatusOccupied, QT_TRANSLATE_NOOP("Wenlo", "Occupied")},
    {StatusOffline, QT_TRANSLATE_NOOP("Wenlo", "Offline")},
};

QString statusText(unsigned status)
{
    // Exact match on the value: a status that is not in the table ends as "Unknown".
    for (const StatusName& s : kStatuses) {
        if (s.value == status)
            return i18n(s.text);
    }
    return i18n("Unknown");
}

// The contacts and clients the host starts with are its own, not an account's.
QString builtInNote()
{
    return i18n("Built-in sample contacts and clients (XMPP, IRC): no account is connected.");
}

// Said when a folder gives no plug-in at all, so that a wrong or empty folder is seen.
QString noPluginsIn(const QString& dir)
{
    return i18n("no plug-ins found in %1").arg(QDir::toNativeSeparators(dir));
}

} // namespace

// The menu lookup handed to m_commands runs later and reads m_mainWindow at that time, so it gives
// null until start() has made the window.
Host::Host(const HostOptions& options, QObject* parent)
    : QObject(parent), EventReceiver(EventReceiver::HostPriority), m_options(options),
      m_pluginOptions(std::make_unique<PluginOptions>(options.arguments)),
      m_commands(this, [this](unsigned menuId) { return menu(menuId); })
{
    // What a plug-in's command changes (always on top, auto-hide) is its setting.
    m_commands.setPluginCommandRan([this] { saveSoon(); });
    // Both folders are worked out from where the program lies, so an installation moved as a whole
    // still finds its data. Without the data folder, the program's own folder is used.
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString dataDir = QDir(appDir).absoluteFilePath(QStringLiteral(WENLO_DATA_DIR_FROM_BIN));
    setAppDir(QFileInfo::exists(dataDir) ? dataDir : appDir);
}

Host::~Host()
{
    // Does nothing more after an explicit stop(), or for a host that was never started.
    stop();
}

// The text is kept in m_messages as well as emitted, since much is reported during start(), before
// a receiver may have connected to the signal.
void Host::report(const QString& text)
{
    m_messages.append(text);
    showNotice(text);
    emit message(text);
}

void Host::tellUnavailableEffects()
{
    // Only what a loaded plug-in would show; their settings stay as they are, for the
    // next desktop.
    const platform::DesktopEffects can = m_backend->effects();
    // A library that was loaded but has no plug-in object does not count, so this has to run after
    // createPlugins().
    const auto loaded = [this](const char* name) {
        LoadedPlugin* p = m_loader.find(name);
        return p && p->record.plugin;
    };
    QStringList missing;
    if (!can.onTop && loaded("keepabove"))
        missing << i18n("always on top");
    if (!can.translucency && loaded("transparent"))
        missing << i18n("translucency");
    if (!can.docking && loaded("edgebar"))
        missing << i18n("docking to a screen edge");
    if (!can.idleInput && loaded("idlewatch"))
        missing << i18n("idle time from keyboard and mouse (only pointer movement counts)");
    if (missing.isEmpty())
        return;
    report(i18n("This desktop cannot show: %1. The plug-ins keep their settings for "
                "another desktop.")
               .arg(missing.join(QStringLiteral(", "))));
}

QString Host::defaultPluginDir()
{
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral(WENLO_PLUGIN_DIR_FROM_BIN));
}

QString Host::pluginDirOf(const HostOptions& options)
{
    return options.pluginDir.isEmpty() ? defaultPluginDir() : options.pluginDir;
}

void Host::setUpDesktop()
{
    // What the desktop layer has to tell the user reaches the window too.
    platform::setNoticeHandler(&showNotice);
    // The desktop is moved out of the choice, while passedOver and failure stay behind in it and
    // are read below. Passing over a desktop other than "x11" is not reported here.
    platform::DesktopChoice choice = platform::chooseDesktop(m_options.desktop.toStdString());
    m_backend = std::move(choice.desktop);
    if (choice.passedOver == "x11") {
        switch (choice.failure) {
        case platform::BackendFailure::NotBuilt:
            report(i18n("This wenlo was built without the X11 desktop: it runs without desktop "
                        "effects."));
            break;
        case platform::BackendFailure::Unreachable:
            report(i18n("There is no X11 display to reach: wenlo runs without desktop "
                        "effects."));
            break;
        case platform::BackendFailure::NotHere:
            report(i18n("Wenlo runs on the toolkit's %1 platform without an X11 display: "
                        "there are no desktop effects.")
                       .arg(QGuiApplication::platformName()));
            break;
        case platform::BackendFailure::None:
            break;
        }
    }
    platform::setBackend(m_backend.get());
    // The bridge holds a plain pointer to the backend, so it must be destroyed first; stop() and
    // aboutDesktop() both keep to that order.
    m_bridge = std::make_unique<platform::WindowBridge>(m_backend.get());
}

void Host::setUpClients()
{
    ContactList* list = getContacts();
    list->clearClients();
    list->addClient(std::make_unique<Client>(QStringLiteral("XMPP")));
    list->addClient(std::make_unique<Client>(QStringLiteral("IRC")));
    // Contacts that are there already are kept. The clients are replaced each time, and stop()
    // clears them but leaves the contacts.
    if (list->contacts().empty()) {
        list->contacts() = {
            {QStringLiteral("Alice"), QStringLiteral("Friends"), true},
            {QStringLiteral("Bob"), QStringLiteral("Friends"), false},
            {QStringLiteral("Carol"), QStringLiteral("Work"), true},
            {QStringLiteral("Dave"), QStringLiteral("Work"), false},
            {QStringLiteral("Erin"), QStringLiteral("Work"), true},
        };
    }
    m_core = std::make_unique<CorePlugin>(0);
    // Gives the core a record like a plug-in's, so that EventFindPlugin can answer with it. It
    // points at m_core without owning it.
    m_coreRecord = PluginRecord{m_core.get(), kCoreName, nullptr, 0};
}

bool Host::start()
{
    if (m_started)
        return true;
    // Set before the work begins, so that stop() also cleans up after a start that ended early, as
    // when claimConfig() fails.
    m_started = true;
    // The language of the command line or the locale for what is told before the
    // configuration (which may name another) has been read.
    installTranslations(m_options.language, nullptr);
    setUpDesktop();
    setUpClients();

    if (m_options.loadPlugins) {
        QStringList errors;
        m_loader.loadAll(m_options.pluginFiles, pluginDirOf(m_options), &errors);
        for (const QString& e : errors)
            report(e);
        // An empty result is worth a message of its own when a folder was searched. With files
        // named one by one, the loader's errors tell what went wrong.
        if (m_loader.plugins().empty() && m_options.pluginFiles.isEmpty())
            report(noPluginsIn(pluginDirOf(m_options)));
    }

    // Plug-ins that decide where the configuration lives come first.
    for (auto& p : m_loader.plugins()) {
        // These start with an empty settings text because the configuration has not been read:
        // finding it may depend on them. createPlugins() later skips those that have a plug-in
        // object.
        if (p->record.info->flags & PluginFlagEarly) {
            if (!m_loader.create(*p, std::string()))
                report(i18n("%1: plug-in \"%2\" did not start")
                           .arg(p->file, i18n(p->record.info->title)));
        }
    }

    // Ends here before a window or the remaining plug-ins are made. The early plug-ins and the
    // desktop exist by now and are taken down by stop().
    if (!claimConfig())
        return false;
    const ConfigFile::Sections sections = readConfig();
    QStringList problems;
    // The second installation, possible now that the settings are read. The command line wins:
    // started with "ru", the host stays Russian whatever language the configuration names.
    installTranslations(m_options.language.isEmpty() ? hostSetting(LanguageSetting)
                                                     : m_options.language,
                        &problems);
    problems += applyNetworkSettings();
    for (const QString& p : problems)
        report(p);
    // Comes before createPlugins(), so that plug-ins starting up find the saved status in the core
    // and the clients.
    restoreStatus(sections);

    createPlugins();
    // Has to follow createPlugins(): the state recorded is the one the plug-ins have after
    // starting, against which later changes are told apart.
    rememberStartState(m_savedTexts);

    // Has no parent, so stop() deletes it. The DialogFocus below is its child and goes with it.
    auto* w = new MainWindow;
    m_mainWindow = w;
    new OnlineAlerts(w);
    new DialogFocus(w, w);
    m_containers = std::make_unique<Containers>();
    m_commands.addHostCommands();
    addUpdatesButton(w, this);
    QComboBox* box = w->statusBox();
    // The status value travels as item data, which lets setStatus() and showStatus() work without
    // regard to the position in the box.
    for (const StatusName& s : kStatuses)
        box->addItem(i18n(s.text), s.value);
    // activated() is emitted for a choice by the user and not for setCurrentIndex(). With
    // currentIndexChanged() here, showStatus() would call back into setStatus() and save a status
    // nobody chose.
    connect(box, &QComboBox::activated, this,
            [this, box](int index) { setStatus(box->itemData(index).toUInt()); });
    connect(w->mainMenu(), &QMenu::aboutToShow, this, [this] { refreshMenu(1); });
    // Queued, so that quit() runs from the event loop after the window has finished handling its
    // close.
    connect(
        w, &MainWindow::closing, this, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    QApplication::setWindowIcon(hostIcon());
    w->setListHeading(builtInNote());
    setUpTray();
    // The first call that has an effect: earlier ones, from events sent while plug-ins were
    // created, return because there is no main window.
    showStatus();
    if (m_options.showMainWindow)
        w->show();

    // Sent once the window, menu commands and tray exist, so that plug-ins can reach them while
    // handling it.
    Event ready(EventHostReady);
    ready.process();
    tellUnavailableEffects();
    return true;
}

void Host::setUpTray()
{
    // Translated here, after the configuration's language is in, as the tray receives finished
    // texts.
    std::vector<TrayIcon::Status> statuses;
    for (const StatusName& s : kStatuses)
        statuses.emplace_back(s.value, i18n(s.text));
    m_tray = new TrayIcon(m_mainWindow, statuses, this);
    connect(m_tray, &TrayIcon::statusChosen, this, &Host::setStatus);
    connect(m_tray, &TrayIcon::settingsChosen, this, [this] { runCommand(CmdHostSettings); });
    connect(m_tray, &TrayIcon::quitChosen, this, [this] { runCommand(CmdHostQuit); });
    // Only a real desktop has task-bar buttons to keep.
    if (m_tray->available() || std::string(m_backend->name()) != "x11")
        return;
    m_holdTaskbar = true;
    // Clears the hold when a tray turns up late, as when the panel starts after the host. The
    // lambda uses m_backend, which is valid because stop() deletes the tray before the backend.
    connect(m_tray, &TrayIcon::becameAvailable, this, [this] {
        m_holdTaskbar = false;
        // The plug-ins' word on the button counts now.
        if (m_mainWindow)
            m_backend->windows().setKeepsTaskbarButton(handleOf(m_mainWindow), false);
    });
}

// Runs whenever the button's state is decided while m_holdTaskbar is set. The request to keep the
// button stands left of the && below, so it is repeated each time, and m_toldNoTray limits just
// the notice.
void Host::keepTaskbarButton()
{
    if (!m_mainWindow)
        return;
    // Told once, when a plug-in first takes the button away from a window that is not
    // docked (a docked bar is on the screen's edge and needs none).
    if (m_backend->windows().setKeepsTaskbarButton(handleOf(m_mainWindow), true) && !m_toldNoTray) {
        m_toldNoTray = true;
        report(i18n("This desktop has no system tray: the main window keeps its task-bar "
                    "button, so that it can always be brought back."));
    }
}

int Host::listPlugins(const HostOptions& options)
{
    PluginLoader loader;
    QStringList errors;
    loader.loadAll(options.pluginFiles, pluginDirOf(options), &errors);
    for (auto& p : loader.plugins()) {
        std::printf("%s: %s %s\n", p->record.name.c_str(), p->record.info->title,
                    p->record.info->version ? p->record.info->version : "");
    }
    // Flushed before the errors are written, so that the list comes first where both streams go to
    // the same terminal.
    std::fflush(stdout);
    // What does not load is an error, apart from the list.
    for (const QString& e : errors)
        std::fprintf(stderr, "wenlo: %s\n", qPrintable(e));
    const bool none = loader.plugins().empty() && options.pluginFiles.isEmpty();
    if (none)
        std::fprintf(stderr, "wenlo: %s\n", qPrintable(noPluginsIn(pluginDirOf(options))));
    // One bad file makes the answer 1 even if others loaded, and so does a folder without
    // plug-ins. Two named files that both load give 0.
    return errors.isEmpty() && !none ? 0 : 1;
}

int Host::aboutDesktop(const HostOptions& options)
{
    // Works on a copy with plug-ins and window turned off, and calls setUpDesktop() alone. As
    // start() is not called, no configuration is claimed or read.
    HostOptions bare = options;
    bare.loadPlugins = false;
    bare.showMainWindow = false;
    Host host(bare);
    host.setUpDesktop();
    const platform::DesktopEffects can = host.desktop()->effects();
    const auto yesNo = [](bool on) { return on ? "yes" : "no"; };
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("desktop: %s\n", host.desktop()->name());
    std::printf("on top: %s\n", yesNo(can.onTop));
    std::printf("translucency: %s\n", yesNo(can.translucency));
    std::printf("docking: %s\n", yesNo(can.docking));
    std::printf("idle source: %s\n", host.desktop()->input().idleSource().c_str());
    std::fflush(stdout);
    // The destructor's stop() returns at once for a host that was not started, so the bridge and
    // the global backend pointer are cleared here, while the backend they refer to still exists.
    host.m_bridge.reset();
    platform::setBackend(nullptr);
    return 0;
}

void Host::createPlugins()
{
    for (auto& p : m_loader.plugins()) {
        // Skips the early plug-ins that start() has created already.
        if (p->record.plugin)
            continue;
        std::string text;
        // Settings are matched by the plug-in's name. One without a saved section starts from an
        // empty text.
        if (auto it = m_savedTexts.find(p->record.name); it != m_savedTexts.end())
            text = it->second;
        // A failure is reported and the loop goes on, so one plug-in that cannot run here does not
        // keep the others from starting.
        if (!createWithSettings(*p, text))
            report(i18n("%1: plug-in \"%2\" is not available on this desktop")
                       .arg(p->file, i18n(p->record.info->title)));
    }
}

bool Host::stop()
{
    // A repeated call does no work and gives the result of the last save again. A host that was
    // not started counts as saved.
    if (!m_started || m_stopped)
        return !m_lastSaveFailed;
    // Set before the teardown, so that a nested call while things are being destroyed returns
    // above. The save comes next, while the plug-ins still exist to give their settings.
    m_stopped = true;
    if (m_autosave)
        m_autosave->stop();
    // Not when another host runs on the configuration (this one handed over to it).
    if (m_ownsConfig)
        saveConfig();
    // Pages belong to the plug-ins' code and point at their objects: they go first.
    delete m_settingsDialog.data();
    // Plug-ins give the main window back its state, so it outlives them.
    m_loader.destroyAll();
    m_containers.reset();
    delete m_tray;
    // m_tray is a plain pointer, unlike the guarded pointers to the window and the dialog, so it
    // has to be cleared by hand for the checks in showStatus() and tray().
    m_tray = nullptr;
    delete m_mainWindow.data();
    m_commands.clear();
    // The libraries go after the plug-in objects, windows and commands, since those may still need
    // code in them while being destroyed.
    m_loader.unloadAll();
    m_bridge.reset();
    // The global pointer is cleared before the backend it names is destroyed.
    platform::setBackend(nullptr);
    m_backend.reset();
    getContacts()->clearClients();
    // Held until the rest is down, so that the saving above and the teardown are over before it is
    // released.
    m_instance.reset();
    return !m_lastSaveFailed;
}

MainWindow* Host::mainWindow() const
{
    return m_mainWindow.data();
}

QMenu* Host::menu(unsigned menuId) const
{
    // Menu 1, the main menu, is the one menu there is. Other numbers give null, as does 1 while no
    // main window exists.
    return menuId == 1 && m_mainWindow ? m_mainWindow->mainMenu() : nullptr;
}

void Host::refreshMenu(unsigned menuId)
{
    m_commands.refresh(menuId);
}

void* Host::runCommand(unsigned id)
{
    return m_commands.run(id);
}

QDialog* Host::createSettingsDialog(QWidget* parent)
{
    // At most one settings dialog exists: an earlier one is deleted together with its pages. The
    // guarded pointer is null if that dialog has gone already, and deleting null does nothing.
    delete m_settingsDialog.data();
    m_settingsDialog = buildSettingsDialog(parent ? parent : m_mainWindow.data(), m_loader,
                                           [this] { saveSoon(); });
    return m_settingsDialog;
}

void Host::setStatus(unsigned status)
{
    // Kept apart from the core's globalStatus, which can differ from what the user last picked
    // here.
    m_chosenStatus = status;
    ContactList* list = getContacts();
    for (unsigned i = 0; i < list->nClients(); ++i) {
        Client* c = list->getClient(i);
        // A client with a status of its own keeps it: choosing Away while XMPP follows and IRC
        // does not changes XMPP alone.
        if (c->followsGlobalStatus)
            c->setStatus(status, true);
    }
    if (m_core)
        m_core->globalStatus = status;
    showStatus();
    saveSoon();
}

void Host::showStatus()
{
    // Events can lead here before the window is made or after it is gone; there is nothing to
    // update then, and statusChanged is not emitted.
    if (!m_mainWindow || !m_core)
        return;
    // Shows the core's status rather than m_chosenStatus, so a change made elsewhere becomes
    // visible without counting as the user's choice.
    const unsigned status = m_core->globalStatus;
    QComboBox* box = m_mainWindow->statusBox();
    const int index = box->findData(status);
    // findData() gives -1 for a status missing from kStatuses. The box then keeps its old entry,
    // while the tray is told "Unknown".
    if (index >= 0)
        box->setCurrentIndex(index);
    QStringList clients;
    ContactList* list = getContacts();
    for (unsigned i = 0; i < list->nClients(); ++i) {
        Client* c = list->getClient(i);
        clients << QStringLiteral("%1: %2").arg(c->name(), statusText(c->status));
    }
    m_mainWindow->setClientStatuses(clients);
    if (m_tray)
        m_tray->setStatus(status, statusText(status), builtInNote());
    emit statusChanged(status);
}

// The event's type decides what the payload is: a command, a number, a C string or a std::string.
// The answer is null where there is nothing to give or the type is not handled.
void* Host::handleEvent(Event* event)
{
    switch (event->type) {
    case EventAddCommand:
        if (auto* c = static_cast<Command*>(event->payload))
            m_commands.add(*c);
        return nullptr;
    case EventRemoveCommand:
        // The command's number is carried in the payload itself, so it is not read through a
        // pointer.
        m_commands.remove(unsigned(payloadInt(event->payload)));
        return nullptr;
    case EventFindPlugin: {
        const char* name = static_cast<const char*>(event->payload);
        if (!name)
            return nullptr;
        // The core is compared first, by content, so a plug-in that is also named "_core" could
        // not take its place. The record returned here, like a plug-in's below, still belongs to
        // the host.
        if (m_core && m_coreRecord.name == name)
            return &m_coreRecord;
        if (LoadedPlugin* p = m_loader.find(name))
            return &p->record;
        return nullptr;
    }
    case EventStatusChanged:
        showStatus();
        return nullptr;
    case EventRepaintList:
        // The window is missing during plug-in creation and late in stop(). update() just
        // schedules the painting, so several requests in a row can end in one repaint.
        if (m_mainWindow)
            m_mainWindow->contactList()->update();
        return nullptr;
    case EventFindCommandWidget: {
        const auto* c = static_cast<const Command*>(event->payload);
        return c ? findCommandWidget(m_mainWindow, c->id) : nullptr;
    }
    case EventShowInTaskbar:
        // Offered to the host last, once the plug-ins have decided.
        if (m_holdTaskbar)
            keepTaskbarButton();
        return nullptr;
    case EventSaveState:
        saveSoon();
        return nullptr;
    case EventHomePath: {
        // Without a home-directory plug-in the configuration lives in the user's
        // configuration folder; without one of those nowhere (the empty answer).
        auto* name = static_cast<std::string*>(event->payload);
        if (!name)
            return nullptr;
        // The payload is both question and answer: the caller's string holds a file name and is
        // overwritten with the path. With the folder /home/u/.config, "a.ini" becomes
        // "/home/u/.config/wenlo/a.ini". An absolute name stays as it is. The returned pointer
        // leads into the caller's string and lasts as long as that is unchanged.
        const QString file = QFile::decodeName(name->c_str());
        const QString config = userConfigFolder();
        if (!QDir::isAbsolutePath(file))
            *name = config.isEmpty()
                ? std::string()
                : QFile::encodeName(config + QStringLiteral("/wenlo/") + file).toStdString();
        return name->data();
    }
    case EventOpenUrl: {
        const char* address = static_cast<const char*>(event->payload);
        const QUrl url(QString::fromUtf8(address ? address : ""), QUrl::StrictMode);
        // Addresses can come from the network: only web pages are opened.
        if (url.isValid()
            && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
            QDesktopServices::openUrl(url);
        } else {
            report(QStringLiteral("refused to open \"%1\": not a web address")
                       .arg(QString::fromUtf8(address ? address : "")));
            showRefusedAddress(m_mainWindow, QString::fromUtf8(address ? address : ""));
        }
        return nullptr;
    }
    case EventRunCommand: {
        auto* c = static_cast<Command*>(event->payload);
        if (!c)
            return nullptr;
        // The host answers for its two own commands and returns the command to say that it ran;
        // null leaves the others unanswered.
        if (c->id == CmdHostSettings) {
            createSettingsDialog()->show();
            return c;
        }
        if (c->id == CmdHostQuit) {
            // Closing the window is the way out: its closing signal is connected to quit() in
            // start(), so this command and closing by hand end the same way.
            if (m_mainWindow)
                m_mainWindow->close();
            return c;
        }
        return nullptr;
    }
    default:
        return nullptr;
    }
}

} // namespace Wenlo
