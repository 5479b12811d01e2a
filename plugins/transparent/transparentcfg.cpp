// SPDX-License-Identifier: MIT
#include "transparentcfg.h"

#include "transparentplugin.h"

#include "framework/framework.h"

// The settings page loads the transparency level and the inactive option from the plug-in's record
// when built, and apply() writes both back.
TransparentCfgBase::TransparentCfgBase(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    Wenlo::setUpForm(this, name);
}

TransparentCfg::TransparentCfg(QWidget* parent, TransparentPlugin* plugin)
    : TransparentCfgBase(parent), m_plugin(plugin)
{
    sldTransparency->setValue(int(m_plugin->data.Transparency.value));
    chkInactive->setChecked(m_plugin->data.IfInactive.value != 0);
}

void TransparentCfg::apply()
{
    m_plugin->data.Transparency.value = std::uint32_t(sldTransparency->value());
    m_plugin->data.IfInactive.value = Wenlo::boolValue(chkInactive->isChecked());
    // Called last, so that the plug-in works from both new values together.
    m_plugin->setState();
}
