#include "configfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Wenlo {

namespace {

const char kHeader[] = "# wenlo configuration\n";

} // namespace

std::string ConfigFile::serialise(const Sections& sections)
{
    std::string out = kHeader;
    for (const auto& [name, text] : sections) {
        out += '[';
        out += name;
        out += "]\n";
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t nl = text.find('\n', pos);
            if (nl == std::string::npos)
                nl = text.size();
            const std::string line = text.substr(pos, nl - pos);
            // A line that would read as a section head or as an escaped line is escaped.
            if (!line.empty() && (line[0] == '[' || line[0] == '\\' || line[0] == '#'))
                out += '\\';
            out += line;
            out += '\n';
            pos = nl + 1;
        }
    }
    return out;
}

bool ConfigFile::parse(const std::string& text, Sections* sections)
{
    sections->clear();
    std::string* current = nullptr;
    std::size_t pos = 0;
    bool ok = true;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            if (line.size() < 3 || line.back() != ']') {
                ok = false;
                current = nullptr;
                continue;
            }
            current = &(*sections)[line.substr(1, line.size() - 2)];
            continue;
        }
        if (!current) {
            ok = false;
            continue;
        }
        if (line[0] == '\\')
            line.erase(0, 1);
        *current += line;
        *current += '\n';
    }
    if (text.find('\0') != std::string::npos)
        ok = false;
    return ok;
}

bool ConfigFile::read(const QString& path, Sections* sections, QString* error)
{
    sections->clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!data.isEmpty() && !data.startsWith(kHeader)) {
        *error = QStringLiteral("%1 is not a wenlo configuration file").arg(path);
        return false;
    }
    if (!parse(data.toStdString(), sections)) {
        *error = QStringLiteral("%1 is damaged").arg(path);
        return false;
    }
    return true;
}

bool ConfigFile::write(const QString& path, const Sections& sections, QString* error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot create the folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    const std::string text = serialise(sections);
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace Wenlo
