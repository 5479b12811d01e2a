// The auto-away settings page and the designer form it is built on.
#pragma once

#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QSpinBox;
class IdleWatchPlugin;

class IdleWatchConfigBase : public QWidget {
    Q_OBJECT
public:
    explicit IdleWatchConfigBase(QWidget* parent = nullptr, const char* name = nullptr,
                                 Qt::WindowFlags flags = {});
    ~IdleWatchConfigBase() override;

    QCheckBox* chkAway;
    QSpinBox* spnAway;
    QLabel* TextLabel1;
    QLabel* TextLabel2;
    QSpinBox* spnNA;
    QCheckBox* chkNA;
    QCheckBox* chkAlert;
    QGridLayout* Idle_watchLayout;
};

class IdleWatchConfig : public IdleWatchConfigBase {
    Q_OBJECT
public:
    IdleWatchConfig(QWidget* parent, IdleWatchPlugin* plugin);

public slots:
    void apply();
    void toggledAway(bool on);
    void toggledNA(bool on);

private:
    IdleWatchPlugin* m_plugin;
};
