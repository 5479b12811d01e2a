#include "host.h"

#include "configfile.h"
#include "container.h"
#include "contactlist.h"
#include "mainwindow.h"
#include "notice.h"
#include "onlinealert.h"
#include "pluginoptions.h"
#include "translations.h"
#include "updates.h"

#include "framework/framework.h"
#include "platform/qt/backendfactory.h"
#include "platform/qt/notice.h"
#include "platform/qt/windowbridge.h"
#include "wenloconfig.h"
#include "wenlocore/contacts.h"
#include "wenlocore/host.h"
#include "wenlocore/options.h"
#include "wenlocore/settings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace Wenlo {

namespace {

const char kCoreName[] = "_core";
const char kHostSection[] = "_host";
const char kConfigName[] = "wenlo.conf";
// The home-directory plug-in's option.
const char kHomeOption[] = "-b:";

struct StatusName {
    unsigned value;
    const char* text;
};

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
    for (const StatusName& s : kStatuses) {
        if (s.value == status)
            return i18n(s.text);
    }
    return i18n("Unknown");
}

struct HostCommand {
    unsigned id;
    const char* text;
    unsigned position;
};

const HostCommand kHostCommands[] = {
    {CmdHostSettings, QT_TRANSLATE_NOOP("Wenlo", "&Settings..."), 0x1000},
    {CmdHostNewContainer, QT_TRANSLATE_NOOP("Wenlo", "New &message..."), 0x2000},
    {CmdHostQuit, QT_TRANSLATE_NOOP("Wenlo", "&Quit"), 0xF000},
};

// Gives the focus back when a dialog the user was working in goes away: to the window it
// belongs to, else to the main window. Window managers need not (openbox does not for a
// window without a task-bar button), and an inactive main window looks inactive (plug-ins
// make it translucent) until clicked. Watches every dialog, the plug-ins' own included.
//
// Some window managers (xfwm4) pick a window of their own choosing for the focus a little
// after the dialog is unmapped, and so undo a request that they had already granted: when
// the window we gave the focus back to loses it again to no window of ours, shortly and
// before anything else of ours was activated, it is asked for once more.
class DialogFocus : public QObject {
public:
    DialogFocus(MainWindow* main, QObject* parent) : QObject(parent), m_main(main)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Hide && type != QEvent::WindowActivate
             && type != QEvent::WindowDeactivate)
            || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow())
            return false;
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (type == QEvent::WindowActivate) {
            m_active = widget;
            if (widget != m_givenBack)
                m_givenBack = nullptr;
        } else if (type == QEvent::WindowDeactivate) {
            // A dialog loses the focus as it is hidden, before its hide event.
            if (m_active == widget && !widget->testAttribute(Qt::WA_WState_Hidden))
                m_active = nullptr;
            if (widget == m_givenBack) {
                m_givenBack = nullptr;
                if (!m_givenBackAt.hasExpired(kTakenBackWithin))
                    activateLater(widget, false);
            }
        } else if (dialog && m_active == dialog) {
            m_active = nullptr;
            giveBack(dialog);
        }
        return false;
    }

private:
    // How soon after the request a window manager's own choice still counts as undoing it
    // rather than as the user going to another window.
    static constexpr int kTakenBackWithin = 1000;

    void giveBack(QDialog* dialog)
    {
        QWidget* back = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        if (!back || !back->isVisible())
            back = m_main.data();
        activateLater(back, true);
    }

    // After the events of the moment: another dialog taking over keeps the focus, and the
    // deactivation of a window may be followed at once by the activation of another of ours.
    void activateLater(QWidget* window, bool watch)
    {
        QTimer::singleShot(0, this, [this, back = QPointer<QWidget>(window), watch] {
            if (!back || !back->isVisible() || back->isMinimized()
                || QApplication::activeModalWidget() || QApplication::activeWindow())
                return;
            if (watch) {
                m_givenBack = back;
                m_givenBackAt.start();
            }
            back->activateWindow();
        });
    }

    // The window of ours that has the focus, as far as its activation events tell.
    QPointer<QWidget> m_active;
    QPointer<MainWindow> m_main;
    // The window the focus was last given back to, while a window manager may still undo it.
    QPointer<QWidget> m_givenBack;
    QElapsedTimer m_givenBackAt;
};

// Said when a folder gives no plug-in at all, so that a wrong or empty folder is seen.
QString noPluginsIn(const QString& dir)
{
    return i18n("no plug-ins found in %1").arg(QDir::toNativeSeparators(dir));
}

} // namespace

Host::Host(const HostOptions& options, QObject* parent)
    : QObject(parent), EventReceiver(EventReceiver::HostPriority), m_options(options),
      m_pluginOptions(std::make_unique<PluginOptions>(options.arguments))
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString dataDir = QDir(appDir).absoluteFilePath(QStringLiteral(WENLO_DATA_DIR_FROM_BIN));
    setAppDir(QFileInfo::exists(dataDir) ? dataDir : appDir);
}

Host::~Host()
{
    stop();
}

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
    const win::DesktopEffects can = m_backend->effects();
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
    win::setNoticeHandler(&showNotice);
    QString platform = m_options.platform;
    if (platform.isEmpty())
        platform = QGuiApplication::platformName() == QLatin1String("xcb") ? QStringLiteral("x11")
                                                                           : QString();
    if (platform == QLatin1String("x11")) {
        win::BackendFailure failure = win::BackendFailure::None;
        m_backend = win::createBackend("x11", {}, &failure);
        if (failure == win::BackendFailure::NotBuilt)
            report(i18n("This wenlo was built without the X11 desktop: it runs without desktop "
                        "effects."));
        else if (!m_backend)
            report(i18n("There is no X11 display to reach: wenlo runs without desktop "
                        "effects."));
    } else if (platform == QLatin1String("sim")) {
        // The simulated desktop is for tests, and only when asked for.
        win::BackendOptions sim;
        sim.followsRealClock = m_options.simFollowsClock;
        // The folder the X11 desktop reports as the application-data folder.
        sim.appDataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                .toStdU16String();
        m_backend = win::createBackend("sim", sim);
    }
    if (!m_backend) {
        if (platform.isEmpty())
            report(i18n("Wenlo runs on the toolkit's %1 platform without an X11 display: "
                        "there are no desktop effects.")
                       .arg(QGuiApplication::platformName()));
        m_backend = win::createBackend("toolkit");
    }
    win::setBackend(m_backend.get());
    m_bridge = std::make_unique<win::WindowBridge>(m_backend.get());
}

void Host::setUpClients()
{
    ContactList* list = getContacts();
    list->clearClients();
    list->addClient(std::make_unique<Client>(QStringLiteral("XMPP")));
    list->addClient(std::make_unique<Client>(QStringLiteral("IRC")));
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
    m_coreRecord = PluginRecord{m_core.get(), kCoreName, nullptr, 0};
}

std::string Host::homePath(const std::string& name)
{
    std::string path = name;
    Event e(EventHomePath, &path);
    e.process();
    return path;
}

bool Host::start()
{
    if (m_started)
        return true;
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
        if (m_loader.plugins().empty() && m_options.pluginFiles.isEmpty())
            report(noPluginsIn(pluginDirOf(m_options)));
    }

    // Plug-ins that decide where the configuration lives come first.
    for (auto& p : m_loader.plugins()) {
        if (p->record.info->flags & PluginFlagEarly) {
            if (!m_loader.create(*p, std::string()))
                report(i18n("%1: plug-in \"%2\" did not start")
                           .arg(p->file, i18n(p->record.info->title)));
        }
    }

    checkHomeOption();
    m_configPath = m_options.configPath.isEmpty()
        ? QFile::decodeName(QByteArray::fromStdString(homePath(kConfigName)))
        : m_options.configPath;
    ConfigFile::removeStaleTemporaries(m_configPath);
    ConfigFile::Sections sections;
    QString error;
    if (!ConfigFile::read(m_configPath, &sections, &error)) {
        QString why;
        const QString aside = ConfigFile::setAside(m_configPath, &why);
        if (!aside.isEmpty())
            report(i18n("%1; it was moved to %2 and the defaults are used").arg(error, aside));
        else
            report(i18n("%1; it stays where it is (%2) and the defaults are used").arg(error, why));
        sections.clear();
    }
    m_savedTexts = sections;
    if (auto it = sections.find(kHostSection); it != sections.end()) {
        std::string text = it->second;
        while (!text.empty()) {
            std::string line = getToken(text, '\n', false);
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos && eq > 0)
                setHostSetting(line.substr(0, eq).c_str(),
                               QString::fromStdString(line.substr(eq + 1)));
        }
    }
    QStringList problems;
    installTranslations(m_options.language.isEmpty() ? hostSetting(LanguageSetting)
                                                     : m_options.language,
                        &problems);
    problems += applyNetworkSettings();
    for (const QString& p : problems)
        report(p);
    if (auto it = sections.find(kCoreName); it != sections.end()) {
        static const DataDef coreTable[]
            = {{"Status", DataUnsigned, 1, StatusOnline}, {nullptr, 0, 0, 0}};
        Data status[1];
        load_data(coreTable, status, it->second.c_str());
        m_core->globalStatus = status[0].value;
        m_chosenStatus = status[0].value;
        for (unsigned i = 0; i < getContacts()->nClients(); ++i)
            getContacts()->getClient(i)->status = m_core->globalStatus;
    }

    createPlugins();

    auto* w = new MainWindow;
    m_mainWindow = w;
    new OnlineAlerts(w);
    new DialogFocus(w, w);
    m_containers = std::make_unique<Containers>();
    for (const HostCommand& hc : kHostCommands) {
        Command c;
        c.id = hc.id;
        c.text = hc.text;
        c.menuId = 1;
        c.menuPosition = hc.position;
        addCommand(c);
    }
    addUpdatesButton(w, this);
    QComboBox* box = w->statusBox();
    for (const StatusName& s : kStatuses)
        box->addItem(i18n(s.text), s.value);
    connect(box, &QComboBox::activated, this,
            [this, box](int index) { setStatus(box->itemData(index).toUInt()); });
    connect(w->mainMenu(), &QMenu::aboutToShow, this, [this] { refreshMenu(1); });
    connect(
        w, &MainWindow::closing, this, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    showStatus();
    if (m_options.showMainWindow)
        w->show();

    Event ready(EventHostReady);
    ready.process();
    tellUnavailableEffects();
    return true;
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
    for (const QString& e : errors)
        std::printf("%s\n", qPrintable(e));
    const bool none = loader.plugins().empty() && options.pluginFiles.isEmpty();
    if (none)
        std::printf("%s\n", qPrintable(noPluginsIn(pluginDirOf(options))));
    std::fflush(stdout);
    return errors.isEmpty() && !none ? 0 : 1;
}

int Host::aboutDesktop(const HostOptions& options)
{
    HostOptions bare = options;
    bare.loadPlugins = false;
    bare.showMainWindow = false;
    Host host(bare);
    host.setUpDesktop();
    const win::DesktopEffects can = host.desktop()->effects();
    const auto yesNo = [](bool on) { return on ? "yes" : "no"; };
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("desktop: %s\n", host.desktop()->name());
    std::printf("on top: %s\n", yesNo(can.onTop));
    std::printf("translucency: %s\n", yesNo(can.translucency));
    std::printf("docking: %s\n", yesNo(can.docking));
    std::printf("idle source: %s\n", host.desktop()->idleSource().c_str());
    std::fflush(stdout);
    host.m_bridge.reset();
    win::setBackend(nullptr);
    return 0;
}

void Host::createPlugins()
{
    for (auto& p : m_loader.plugins()) {
        if (p->record.plugin)
            continue;
        std::string text;
        if (auto it = m_savedTexts.find(p->record.name); it != m_savedTexts.end())
            text = it->second;
        if (!m_loader.create(*p, text))
            report(i18n("%1: plug-in \"%2\" is not available on this desktop")
                       .arg(p->file, i18n(p->record.info->title)));
    }
}

bool Host::saveConfig()
{
    // The home directory may have been changed on a settings page: it holds the file now.
    if (m_options.configPath.isEmpty() && m_started)
        m_configPath = QFile::decodeName(QByteArray::fromStdString(homePath(kConfigName)));
    if (m_configPath.isEmpty())
        return false;
    // What was read and is not written anew (a plug-in that did not start) is kept.
    ConfigFile::Sections sections = m_savedTexts;
    for (auto& p : m_loader.plugins()) {
        if (!p->record.plugin)
            continue;
        const std::string text = p->record.plugin->getConfig();
        if (text.empty())
            sections.erase(p->record.name);
        else
            sections[p->record.name] = text;
    }
    // The status the user chose, not one a plug-in set meanwhile (an automatic Away is
    // not what the next start should begin with).
    sections[kCoreName] = "Status=" + std::to_string(m_chosenStatus) + "\n";
    std::string host;
    for (const QString& key : hostSettingKeys())
        host
            += key.toStdString() + '=' + hostSetting(key.toUtf8().constData()).toStdString() + '\n';
    if (host.empty())
        sections.erase(kHostSection);
    else
        sections[kHostSection] = host;
    QString error;
    if (!ConfigFile::write(m_configPath, sections, &error)) {
        m_lastSaveFailed = true;
        if (error != m_lastSaveError)
            report(error);
        m_lastSaveError = error;
        return false;
    }
    m_lastSaveFailed = false;
    m_lastSaveError.clear();
    m_savedTexts = sections;
    return true;
}

void Host::checkHomeOption()
{
    // The home-directory plug-in takes its default folder, without a word, when the one
    // given with the option cannot be used; the host tells the user.
    std::string given;
    const auto& asked = m_pluginOptions->asked();
    if (std::none_of(asked.begin(), asked.end(),
                     [](const PluginOptions::Asked& a) { return a.option == kHomeOption; })
        || !m_pluginOptions->given(kHomeOption, &given) || given.empty())
        return;
    const std::string answer = homePath(kConfigName);
    if (answer == given + '/' + kConfigName)
        return;
    QString why;
    struct stat st = {};
    if (QFile::decodeName(given.c_str()).contains(QChar::ReplacementCharacter))
        why = i18n("its name is not valid in the locale's encoding");
    else if (::stat(given.c_str(), &st) != 0)
        why = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISDIR(st.st_mode))
        why = i18n("it is not a folder");
    else
        why = i18n("it cannot be used");
    const std::string home = answer.substr(0, answer.size() - std::strlen(kConfigName) - 1);
    report(i18n("the folder %1 given with %2 cannot be used: %3; the configuration is kept in %4")
               .arg(QFile::decodeName(given.c_str()), QLatin1String(kHomeOption), why,
                    QFile::decodeName(home.c_str())));
}

void Host::setAutosave(int ms)
{
    if (!m_autosave) {
        m_autosave = new QTimer(this);
        connect(m_autosave, &QTimer::timeout, this, [this] { saveConfig(); });
    }
    if (ms > 0)
        m_autosave->start(ms);
    else
        m_autosave->stop();
}

bool Host::stop()
{
    if (!m_started || m_stopped)
        return !m_lastSaveFailed;
    m_stopped = true;
    if (m_autosave)
        m_autosave->stop();
    saveConfig();
    // Pages belong to the plug-ins' code and point at their objects: they go first.
    delete m_settingsDialog.data();
    // Plug-ins give the main window back its state, so it outlives them.
    m_loader.destroyAll();
    m_containers.reset();
    delete m_mainWindow.data();
    m_commands.clear();
    m_loader.unloadAll();
    m_bridge.reset();
    win::setBackend(nullptr);
    m_backend.reset();
    getContacts()->clearClients();
    return !m_lastSaveFailed;
}

MainWindow* Host::mainWindow() const
{
    return m_mainWindow.data();
}

QMenu* Host::menu(unsigned menuId) const
{
    return menuId == 1 && m_mainWindow ? m_mainWindow->mainMenu() : nullptr;
}

void Host::addCommand(const Command& c)
{
    MenuCommand& mc = m_commands[c.id];
    mc.command = c;
    mc.text = c.text ? c.text : "";
    mc.command.text = nullptr; // the sender's text lives as long as its library
    rebuildMenu(c.menuId);
}

void Host::removeCommand(unsigned id)
{
    auto it = m_commands.find(id);
    if (it == m_commands.end())
        return;
    const unsigned menuId = it->second.command.menuId;
    delete it->second.action;
    m_commands.erase(it);
    rebuildMenu(menuId);
}

void Host::rebuildMenu(unsigned menuId)
{
    QMenu* m = menu(menuId);
    if (!m)
        return;
    m->clear(); // deletes the actions it owns
    std::vector<MenuCommand*> items;
    for (auto& [id, mc] : m_commands) {
        mc.action = nullptr;
        if (mc.command.menuId == menuId)
            items.push_back(&mc);
    }
    std::stable_sort(items.begin(), items.end(), [](const MenuCommand* a, const MenuCommand* b) {
        return a->command.menuPosition < b->command.menuPosition;
    });
    unsigned group = items.empty() ? 0 : items.front()->command.menuPosition >> 12;
    for (MenuCommand* mc : items) {
        if ((mc->command.menuPosition >> 12) != group) {
            m->addSeparator();
            group = mc->command.menuPosition >> 12;
        }
        QAction* a = m->addAction(QCoreApplication::translate("Wenlo", mc->text.c_str()));
        a->setObjectName(QString::fromStdString(mc->text));
        a->setData(mc->command.id);
        if (mc->command.flags & CmdFlagAskState)
            a->setCheckable(true);
        const unsigned id = mc->command.id;
        connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
        mc->action = a;
    }
}

void Host::refreshMenu(unsigned menuId)
{
    for (auto& [id, mc] : m_commands) {
        if (mc.command.menuId != menuId || !(mc.command.flags & CmdFlagAskState) || !mc.action)
            continue;
        Command c = mc.command;
        c.text = mc.text.c_str();
        Event e(EventQueryCommandState, &c);
        // Nobody answering leaves the item unchecked.
        const bool checked = e.process() && (c.flags & CmdFlagChecked);
        mc.action->setChecked(checked);
    }
}

void* Host::runCommand(unsigned id)
{
    auto it = m_commands.find(id);
    if (it == m_commands.end())
        return nullptr;
    Command c = it->second.command;
    c.text = it->second.text.c_str();
    if (c.flags & CmdFlagAskState) {
        // The state the item had before this choice, as its owner last reported it.
        refreshMenu(c.menuId);
        const bool wasChecked = it->second.action && it->second.action->isChecked();
        if (wasChecked)
            c.flags &= ~CmdFlagChecked;
        else
            c.flags |= CmdFlagChecked;
    }
    Event e(EventRunCommand, &c);
    void* answer = e.process();
    refreshMenu(c.menuId);
    return answer;
}

QDialog* Host::createSettingsDialog(QWidget* parent)
{
    delete m_settingsDialog.data();
    auto* dialog = new QDialog(parent ? parent : m_mainWindow.data());
    m_settingsDialog = dialog;
    dialog->setObjectName(QStringLiteral("settingsDialog"));
    dialog->setWindowTitle(i18n("Settings"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("pageList"));
    auto* stack = new QStackedWidget(dialog);
    stack->setObjectName(QStringLiteral("pages"));
    auto pages = std::make_shared<std::vector<QPointer<QWidget>>>();
    for (auto& p : m_loader.plugins()) {
        if (!p->record.plugin)
            continue;
        auto* holder = new QWidget(stack);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* page = p->record.plugin->createConfigWindow(holder);
        if (!page) {
            delete holder;
            continue;
        }
        layout->addWidget(page);
        stack->addWidget(holder);
        list->addItem(i18n(p->record.info->title));
        pages->push_back(page);
    }
    connect(list, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, pages] {
        for (const QPointer<QWidget>& page : *pages)
            applyPage(page.data());
        saveConfig();
        dialog->accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* top = new QHBoxLayout;
    top->addWidget(list);
    top->addWidget(stack, 1);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    if (list->count())
        list->setCurrentRow(0);
    list->setMaximumWidth(140);
    return dialog;
}

void Host::setStatus(unsigned status)
{
    m_chosenStatus = status;
    ContactList* list = getContacts();
    for (unsigned i = 0; i < list->nClients(); ++i) {
        Client* c = list->getClient(i);
        if (c->followsGlobalStatus)
            c->setStatus(status, true);
    }
    if (m_core)
        m_core->globalStatus = status;
    showStatus();
}

void Host::showStatus()
{
    if (!m_mainWindow || !m_core)
        return;
    const unsigned status = m_core->globalStatus;
    QComboBox* box = m_mainWindow->statusBox();
    const int index = box->findData(status);
    if (index >= 0)
        box->setCurrentIndex(index);
    QStringList clients;
    ContactList* list = getContacts();
    for (unsigned i = 0; i < list->nClients(); ++i) {
        Client* c = list->getClient(i);
        clients << QStringLiteral("%1: %2").arg(c->name(), statusText(c->status));
    }
    m_mainWindow->setClientStatuses(clients);
    emit statusChanged(status);
}

void* Host::handleEvent(Event* event)
{
    switch (event->type) {
    case EventAddCommand:
        if (auto* c = static_cast<Command*>(event->payload))
            addCommand(*c);
        return nullptr;
    case EventRemoveCommand:
        removeCommand(unsigned(payloadInt(event->payload)));
        return nullptr;
    case EventFindPlugin: {
        const char* name = static_cast<const char*>(event->payload);
        if (!name)
            return nullptr;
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
        if (m_mainWindow)
            m_mainWindow->contactList()->update();
        return nullptr;
    case EventFindCommandWidget: {
        const auto* c = static_cast<const Command*>(event->payload);
        return c ? findCommandWidget(m_mainWindow, c->id) : nullptr;
    }
    case EventSaveState:
        saveConfig();
        return nullptr;
    case EventHomePath: {
        // Without a home-directory plug-in the configuration lives in the user's
        // configuration folder.
        auto* name = static_cast<std::string*>(event->payload);
        if (!name)
            return nullptr;
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/wenlo");
        *name = QFile::encodeName(dir + QLatin1Char('/') + QFile::decodeName(name->c_str()))
                    .toStdString();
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
        if (c->id == CmdHostSettings) {
            createSettingsDialog()->show();
            return c;
        }
        if (c->id == CmdHostQuit) {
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
