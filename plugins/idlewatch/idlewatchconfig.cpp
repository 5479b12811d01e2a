// SPDX-License-Identifier: MIT
#include "idlewatchconfig.h"

#include "idlewatchplugin.h"

#include "framework/framework.h"

#include <QCheckBox>

#include <algorithm>
#include <cstdlib>

IdleWatchConfigBase::IdleWatchConfigBase(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    Wenlo::setUpForm(this, name);
}

namespace {

// What the user reads in the box is what is stored, even text the spin box has not
// taken as its value yet: leading blanks, a sign, the digits up to the first other
// character; no digits give 0. The box writes its digits in its own locale.
std::uint32_t numberInText(const QSpinBox* box)
{
    const QByteArray text = Wenlo::asciiDigits(box->text(), box->locale()).toLatin1();
    return std::uint32_t(std::strtol(text.constData(), nullptr, 10));
}

} // namespace

IdleWatchConfig::IdleWatchConfig(QWidget* parent, IdleWatchPlugin* plugin)
    : IdleWatchConfigBase(parent, nullptr, {}), m_plugin(plugin)
{
    const IdleWatchData& settings = m_plugin->data;
    chkAway->setChecked(settings.enableAway.value != 0);
    chkNA->setChecked(settings.enableNA.value != 0);
    // The spin box clamps a stored value outside its range.
    spnAway->setValue(int(std::min<std::uint32_t>(settings.awayTime.value, 0x7FFFFFFF)));
    spnNA->setValue(int(std::min<std::uint32_t>(settings.naTime.value, 0x7FFFFFFF)));
    chkAlert->setChecked(settings.disableAlert.value != 0);

    connect(chkAway, &QCheckBox::toggled, this, &IdleWatchConfig::toggledAway);
    connect(chkNA, &QCheckBox::toggled, this, &IdleWatchConfig::toggledNA);
    toggledAway(chkAway->isChecked());
    toggledNA(chkNA->isChecked());
}

void IdleWatchConfig::apply()
{
    IdleWatchData& settings = m_plugin->data;
    settings.disableAlert.value = Wenlo::boolValue(chkAlert->isChecked());
    settings.enableAway.value = Wenlo::boolValue(chkAway->isChecked());
    settings.enableNA.value = Wenlo::boolValue(chkNA->isChecked());
    if (settings.enableAway.value)
        settings.awayTime.value = numberInText(spnAway);
    if (settings.enableNA.value)
        settings.naTime.value = numberInText(spnNA);
}

void IdleWatchConfig::toggledAway(bool on)
{
    spnAway->setEnabled(on);
}

void IdleWatchConfig::toggledNA(bool on)
{
    spnNA->setEnabled(on);
}
