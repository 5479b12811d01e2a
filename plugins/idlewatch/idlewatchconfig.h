// SPDX-License-Identifier: MIT
// The auto-away settings page and the designer form it is built on.
#pragma once

#include "ui_idlewatchconfigbase.h"

#include <QWidget>

class IdleWatchPlugin;

class IdleWatchConfigBase : public QWidget, public Ui::IdleWatchConfigBase {
    Q_OBJECT
public:
    explicit IdleWatchConfigBase(QWidget* parent = nullptr, const char* name = nullptr,
                                 Qt::WindowFlags flags = {});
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
