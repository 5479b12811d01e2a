// SPDX-License-Identifier: MIT
#include "storerootconfig.h"

#include "pathrules.h"
#include "storerootplugin.h"

#include "framework/framework.h"

#include <QCheckBox>
#include <QDir>

using StoreRoot::decodedPath;
using StoreRoot::encodedPath;
using StoreRoot::PathRules;

QWidget* StoreRootPlugin::createConfigWindow(QWidget* parent)
{
    return new StoreRootConfig(parent, this);
}

StoreRootConfigBase::StoreRootConfigBase(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    Wenlo::setUpForm(this, name);
}

StoreRootConfig::StoreRootConfig(QWidget* parent, StoreRootPlugin* plugin)
    : StoreRootConfigBase(parent), m_plugin(plugin)
{
    if (m_plugin->useDefault)
        chkDefault->setChecked(true);
    connect(chkDefault, &QCheckBox::toggled, this, &StoreRootConfig::defaultToggled);
    // The box was set before the connection, so the slot is called by hand to enable or disable
    // the editor; any default path it writes there is replaced next.
    defaultToggled(chkDefault->isChecked());
    edtPath->setText(decodedPath(m_plugin->path));
    edtPath->bDirMode = true;
    // Matters when the form starts checked and useDefault is false: the signal then enables the
    // editor and leaves its text.
    chkDefault->setChecked(m_plugin->useDefault);
}

StoreRootConfig::~StoreRootConfig() = default;

// Changes only the plugin's fields; getConfig() carries them to the registry.
void StoreRootConfig::apply()
{
    const QString defaultDir = decodedPath(m_plugin->defaultPath());
    QString dir = defaultDir;
    bool useDefault = true;
    if (!chkDefault->isChecked()) {
        dir = edtPath->text();
        useDefault = false;
    }
    // An empty field keeps the box's answer: the default folder, chosen explicitly.
    if (dir.isEmpty())
        dir = defaultDir;
    // With useDefault set, getConfig() deletes the saved value instead of storing the missing
    // folder.
    if (!QDir(dir).exists()) {
        dir = defaultDir;
        useDefault = true;
    }
    edtPath->setText(dir);
    m_plugin->useDefault = useDefault;
    // "/home/u/cfg/" is kept as "/home/u/cfg", while the field still shows the slash.
    m_plugin->path = encodedPath(PathRules::native().stripped(dir));
}

// Checking the box overwrites a typed path; unchecking leaves the default as the text to edit.
void StoreRootConfig::defaultToggled(bool on)
{
    edtPath->setEnabled(!on);
    if (on)
        edtPath->setText(decodedPath(m_plugin->defaultPath()));
}
