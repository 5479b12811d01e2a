// SPDX-License-Identifier: MIT
// One test's world for the home-directory plug-in: a simulated desktop made the active
// backend, and real folders below a temporary one: the host's folder "app", the existing
// folders "home" and "other", and the application-data folder "appdata", not made yet.
#pragma once

#include "simdesktopfixture.h"

#include "wenlocore/host.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>

class StoreRootWorld {
public:
    static constexpr const char* kKey = "Software\\Wenlo";

    StoreRootWorld()
    {
        for (const char* name : {"app", "home", "other"})
            m_valid = m_valid && root.isValid() && QDir(root.path()).mkpath(QLatin1String(name));
        Wenlo::setAppDir(path("app"));
        desk.setAppDataFolder(path("appdata").toStdU16String());
    }

    ~StoreRootWorld() { Wenlo::setAppDir(QString()); }

    bool isValid() const { return m_valid; }
    QString path(const char* name) const { return root.filePath(QLatin1String(name)); }
    QString defaultDir() const { return path("appdata/wenlo"); }

    // <home> and <other> exist, <missing> does not, <default> is the default folder.
    QString expand(QString text) const
    {
        text.replace(QLatin1String("<home>"), path("home"));
        text.replace(QLatin1String("<other>"), path("other"));
        text.replace(QLatin1String("<missing>"), path("missing"));
        text.replace(QLatin1String("<default>"), defaultDir());
        return text;
    }

    void savePath(const QString& text, win::DWORD type = win::REG_SZ)
    {
        desk.setRegistryValue(kKey, "Path", type, QFile::encodeName(text).toStdString());
    }

    // The stored "Path" with all its bytes; a type other than REG_SZ shows as "<type n>".
    std::optional<std::string> registryPath() const
    {
        win::DWORD type = 0;
        std::string data;
        if (!desk.getValue(kKey, "Path", &type, &data))
            return std::nullopt;
        if (type != win::REG_SZ)
            return "<type " + std::to_string(type) + ">";
        return data;
    }

    QTemporaryDir root;

private:
    TestHarness::ActiveDesktop<> m_desktop;
    bool m_valid = true;

public:
    platform::SimDesktop& desk = m_desktop.sim;
};
