// SPDX-License-Identifier: MIT
// The host's configuration: where the file lives, reading it at start, saving it (on demand,
// at every autosave and at the end), and telling the user when the home-folder option is not
// followed.
#include "host.h"

#include "configfile.h"
#include "homefolder.h"
#include "instance.h"
#include "mainwindow.h"
#include "pluginoptions.h"

#include "wenlocore/contacts.h"
#include "wenlocore/host.h"
#include "wenlocore/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace Wenlo {

namespace {

const char kHostSection[] = "_host";
const char kConfigName[] = "wenlo.conf";
// The home-directory plug-in's option.
const char kHomeOption[] = "-b:";

// Collects the lines of one section that the settings text passes over while it lives
// (load_data() tells them), for one notice that names them and why.
class UnreadLines {
public:
    UnreadLines()
    {
        setSettingsProblemReporter([this](std::string_view key, std::string_view value,
                                          SettingsProblem why) { add(key, value, why); });
    }
    ~UnreadLines() { setSettingsProblemReporter(nullptr); }
    UnreadLines(const UnreadLines&) = delete;
    UnreadLines& operator=(const UnreadLines&) = delete;

    void add(std::string_view key, std::string_view value, SettingsProblem why)
    {
        const QString k = QString::fromUtf8(key.data(), qsizetype(key.size()));
        const QString v = QString::fromUtf8(value.data(), qsizetype(value.size()));
        switch (why) {
        case SettingsProblem::NotKeyValue:
            m_lines << i18n("\"%1\" is not read: it is no Key=value line").arg(k);
            break;
        case SettingsProblem::UnknownKey:
            m_lines << i18n("%1 is not read: there is no such setting").arg(k);
            break;
        case SettingsProblem::TextNotQuoted: {
            QString quoted = v;
            quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                .replace(QLatin1Char('"'), QStringLiteral("\\\""));
            m_lines
                << i18n("%1 is not read: a text needs double quotes (%1=\"%2\")").arg(k, quoted);
            break;
        }
        case SettingsProblem::TextMalformed:
            m_lines << i18n("%1 is not read: a text is written in double quotes, with \\\\, \\\" "
                            "and \\n for a backslash, a quote and a line break")
                           .arg(k);
            break;
        case SettingsProblem::NotBoolean:
            m_lines << i18n("%1 is not read: it wants true or false, not %2").arg(k, v);
            break;
        case SettingsProblem::NotNumber:
            m_lines << i18n("%1 is not read: it wants a whole number from 0 to 4294967295, not %2")
                           .arg(k, v);
            break;
        }
    }
    // One line for `section` of `path`, naming the first few; empty when every line was
    // read.
    QString notice(const QString& path, const std::string& section) const
    {
        constexpr qsizetype named = 8;
        if (m_lines.isEmpty())
            return {};
        QStringList shown = m_lines.mid(0, named);
        if (m_lines.size() > named)
            shown << i18n("%n more line is not read", "%n more lines are not read",
                          (unsigned long)(m_lines.size() - named));
        return QStringLiteral("%1: [%2] %3")
            .arg(path, QString::fromStdString(section), shown.join(QStringLiteral("; ")));
    }

private:
    QStringList m_lines;
};

} // namespace

bool Host::createWithSettings(LoadedPlugin& plugin, const std::string& text)
{
    UnreadLines unread;
    const bool created = m_loader.create(plugin, text);
    const QString notice = unread.notice(m_configPath, plugin.record.name);
    if (!notice.isEmpty())
        report(notice);
    return created;
}

std::string Host::homePath(const std::string& name)
{
    std::string path = name;
    Event e(EventHomePath, &path);
    e.process();
    return path;
}

bool Host::claimConfig()
{
    checkHomeOption();
    m_configPath = m_options.configPath.isEmpty()
        ? QFile::decodeName(QByteArray::fromStdString(homePath(kConfigName)))
        : m_options.configPath;
    // Without a home directory nothing is written, so there is nothing to guard.
    if (m_configPath.isEmpty())
        return true;
    m_instance = std::make_unique<InstanceLock>();
    QString why;
    switch (m_instance->claim(m_configPath, &why)) {
    case InstanceLock::Claim::HandedOver:
        m_handedOver = true;
        std::fprintf(stderr, "wenlo: %s\n",
                     qPrintable(i18n("wenlo already runs on %1: its window was brought to the "
                                     "front")
                                    .arg(m_configPath)));
        return false;
    case InstanceLock::Claim::Busy:
        // Starting anyway would have two hosts write over each other's state.
        report(why);
        return false;
    case InstanceLock::Claim::Unguarded:
        report(why);
        break;
    case InstanceLock::Claim::Owned:
        if (!why.isEmpty())
            report(why);
        break;
    }
    m_ownsConfig = true;
    m_claimedPath = m_configPath;
    answerLaterStarts();
    return true;
}

bool Host::followConfig(QString* error)
{
    if (m_configPath == m_claimedPath)
        return true;
    // A later start reads the new folder too: it must find this host there.
    auto moved = std::make_unique<InstanceLock>();
    QString why;
    if (moved->claim(m_configPath, &why, false) == InstanceLock::Claim::Busy) {
        *error = i18n("%1: this run's settings are not saved there").arg(why);
        return false;
    }
    m_instance = std::move(moved);
    m_claimedPath = m_configPath;
    answerLaterStarts();
    return true;
}

void Host::answerLaterStarts()
{
    connect(m_instance.get(), &InstanceLock::activationRequested, this, [this] {
        if (m_mainWindow)
            raiseWindow(m_mainWindow);
    });
}

ConfigFile::Sections Host::readConfig()
{
    // No home directory: nothing is read, and nothing will be written.
    if (m_configPath.isEmpty()) {
        report(noHomeFolderNotice());
        m_savedTexts.clear();
        return {};
    }
    if (const QString readOnly = readOnlyFolderNotice(m_configPath); !readOnly.isEmpty())
        report(readOnly);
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
        UnreadLines unread;
        std::string text = it->second;
        while (!text.empty()) {
            std::string line = getToken(text, '\n', false);
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos && eq > 0)
                setHostSetting(line.substr(0, eq).c_str(),
                               QString::fromStdString(line.substr(eq + 1)));
            else if (!line.empty() && line != "\r")
                unread.add(line, {}, SettingsProblem::NotKeyValue);
        }
        const QString notice = unread.notice(m_configPath, kHostSection);
        if (!notice.isEmpty())
            report(notice);
    }
    return sections;
}

void Host::restoreStatus(const ConfigFile::Sections& sections)
{
    if (auto it = sections.find(kCoreName); it != sections.end()) {
        static const DataDef coreTable[]
            = {{"Status", DataUnsigned, 1, StatusOnline}, {nullptr, 0, 0, 0}};
        Data status[1];
        UnreadLines unread;
        load_data(coreTable, status, it->second.c_str());
        const QString notice = unread.notice(m_configPath, kCoreName);
        if (!notice.isEmpty())
            report(notice);
        m_core->globalStatus = status[0].value;
        m_chosenStatus = status[0].value;
        for (unsigned i = 0; i < getContacts()->nClients(); ++i)
            getContacts()->getClient(i)->status = m_core->globalStatus;
    }
}

ConfigFile::Sections Host::currentSections(bool askEarlyPlugins)
{
    // What was read and is not written anew (a plug-in that did not start) is kept.
    ConfigFile::Sections sections = m_savedTexts;
    for (auto& p : m_loader.plugins()) {
        if (!p->record.plugin || (!askEarlyPlugins && (p->record.info->flags & PluginFlagEarly)))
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
    return sections;
}

void Host::rememberStartState(const ConfigFile::Sections& read)
{
    m_diskBase = read;
    m_diskBasePath = m_configPath;
    // Plug-ins that decide the home directory keep their setting elsewhere and write it
    // when asked: they are asked only when the host saves.
    m_oursBase = currentSections(false);
}

bool Host::saveConfig()
{
    // The home directory may have been changed on a settings page: it holds the file now.
    if (m_options.configPath.isEmpty() && m_started)
        m_configPath = QFile::decodeName(QByteArray::fromStdString(homePath(kConfigName)));
    // Another host runs on the file: it writes it.
    if (m_configPath.isEmpty() || !m_ownsConfig)
        return false;
    const ConfigFile::Sections ours = currentSections(true);
    m_lastWrite.start();
    if (m_saveSoon)
        m_saveSoon->stop();
    const auto failed = [this](const QString& error) {
        m_lastSaveFailed = true;
        // Told once, not at every save.
        if (error != m_lastSaveError)
            report(error);
        m_lastSaveError = error;
        return false;
    };
    QString error;
    if (!followConfig(&error))
        return failed(error);

    // Someone may have edited the file since it was last read or written: what this run
    // did not change keeps the file's text.
    ConfigFile::Sections sections = ours;
    ConfigFile::Sections aside;
    ConfigFile::Edits edits;
    if (m_configPath == m_diskBasePath) {
        ConfigFile::Sections disk;
        if (!ConfigFile::read(m_configPath, &disk, &error)) {
            // A file damaged meanwhile is set aside, as at a start, and this run's settings
            // take its place; what is not a file at all, the write refuses.
            QString why;
            const QString moved = QFileInfo(m_configPath).isFile()
                ? ConfigFile::setAside(m_configPath, &why)
                : QString();
            if (!moved.isEmpty())
                report(i18n("%1; it was moved to %2").arg(error, moved));
            error.clear();
        } else if (!disk.empty() || m_diskBase.empty()) {
            sections = ConfigFile::merge(m_diskBase, disk, m_oursBase, ours, &aside, &edits);
        }
    }
    if (!ConfigFile::write(m_configPath, sections, &error))
        return failed(error);
    m_lastSaveFailed = false;
    m_lastSaveError.clear();
    const auto names = [](const std::vector<std::string>& lines) {
        QStringList out;
        for (const std::string& l : lines)
            out << QString::fromStdString(l);
        return out.join(QStringLiteral(", "));
    };
    if (!edits.kept.empty())
        report(i18n("%1 was changed while wenlo ran: those changes (%2) are kept and take "
                    "effect at the next start")
                   .arg(m_configPath, names(edits.kept)));
    if (!edits.conflicts.empty()) {
        QString why;
        const QString kept = ConfigFile::writeAside(m_configPath, aside, &why);
        if (!kept.isEmpty())
            report(i18n("%1 was changed while wenlo ran, and this run changed the same settings "
                        "(%2): the file keeps its changes, this run's are in %3")
                       .arg(m_configPath, names(edits.conflicts), kept));
        else
            report(i18n("%1 was changed while wenlo ran, and this run changed the same settings "
                        "(%2): the file keeps its changes; this run's could not be kept: %3")
                       .arg(m_configPath, names(edits.conflicts), why));
    }
    m_savedTexts = ours;
    m_oursBase = ours;
    m_diskBase = sections;
    m_diskBasePath = m_configPath;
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
    if (answer.empty()) {
        // Where it goes instead is told with the default folder's own trouble.
        report(i18n("the folder %1 given with %2 cannot be used: %3")
                   .arg(QFile::decodeName(given.c_str()), QLatin1String(kHomeOption), why));
        return;
    }
    const std::string home = answer.substr(0, answer.size() - std::strlen(kConfigName) - 1);
    report(i18n("the folder %1 given with %2 cannot be used: %3; the configuration is kept in %4")
               .arg(QFile::decodeName(given.c_str()), QLatin1String(kHomeOption), why,
                    QFile::decodeName(home.c_str())));
}

void Host::saveSoon()
{
    constexpr qint64 minIntervalMs = 1000;
    if (!m_started || m_stopped)
        return;
    if (m_saveSoon && m_saveSoon->isActive())
        return;
    const qint64 since = m_lastWrite.isValid() ? m_lastWrite.elapsed() : minIntervalMs;
    if (since >= minIntervalMs) {
        saveConfig();
        return;
    }
    // The changes that follow within the second are written together at its end.
    if (!m_saveSoon) {
        m_saveSoon = new QTimer(this);
        m_saveSoon->setSingleShot(true);
        connect(m_saveSoon, &QTimer::timeout, this, [this] { saveConfig(); });
    }
    m_saveSoon->start(int(minIntervalMs - since));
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

} // namespace Wenlo
