#include "keepabovecfg.h"

#include "keepaboveplugin.h"
#include "ui_keepabovecfgbase.h"

#include "framework/framework.h"

#include <QEvent>

KeepAboveCfgBase::KeepAboveCfgBase(QWidget* parent, const char* name, Qt::WindowFlags fl)
    : QWidget(parent, fl), m_ui(std::make_unique<Ui::KeepAboveCfgBase>())
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    m_ui->setupUi(this);
    chkInTask = m_ui->chkInTask;
    chkContainer = m_ui->chkContainer;
    Form1Layout = m_ui->Form1Layout;
}

KeepAboveCfgBase::~KeepAboveCfgBase() = default;

void KeepAboveCfgBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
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
    m_plugin->applyWindowStates();
}
