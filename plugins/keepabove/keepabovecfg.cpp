// SPDX-License-Identifier: MIT
#include "keepabovecfg.h"

#include "keepaboveplugin.h"

#include "framework/framework.h"

// The settings page copies the plug-in's record into its check boxes when built, and apply()
// copies them back. Nothing reaches the record before apply() runs.
KeepAboveCfgBase::KeepAboveCfgBase(QWidget* parent, const char* name, Qt::WindowFlags fl)
    : QWidget(parent, fl)
{
    Wenlo::setUpForm(this, name);
}

void KeepAboveCfgBase::changeEvent(QEvent* event)
{
    // Renews the form's texts before the base class handles the event.
    Wenlo::retranslateOnLanguageChange(this, event);
    QWidget::changeEvent(event);
}

KeepAboveCfg::KeepAboveCfg(QWidget* parent, KeepAbovePlugin* plugin)
    : KeepAboveCfgBase(parent, nullptr, {}), m_plugin(plugin)
{
    chkInTask->setChecked(m_plugin->data.InTask.value != 0);
    chkContainer->setChecked(m_plugin->data.ContainerKeepAbove.value != 0);
}

void KeepAboveCfg::apply()
{
    m_plugin->data.InTask.value = Wenlo::boolValue(chkInTask->isChecked());
    m_plugin->data.ContainerKeepAbove.value = Wenlo::boolValue(chkContainer->isChecked());
    // Runs after both values are stored, because it reads them to restack and restyle the windows
    // at once.
    m_plugin->applyWindowStates();
}
