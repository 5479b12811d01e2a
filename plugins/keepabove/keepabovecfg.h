// SPDX-License-Identifier: MIT
// The settings page: task-bar button of the main window and containers on top.
#pragma once

#include "ui_keepabovecfgbase.h"

#include <QWidget>

class KeepAbovePlugin;

class KeepAboveCfgBase : public QWidget, public Ui::KeepAboveCfgBase {
    Q_OBJECT
public:
    explicit KeepAboveCfgBase(QWidget* parent = nullptr, const char* name = nullptr,
                              Qt::WindowFlags fl = {});

protected:
    void changeEvent(QEvent* event) override;
};

class KeepAboveCfg : public KeepAboveCfgBase {
    Q_OBJECT
public:
    KeepAboveCfg(QWidget* parent, KeepAbovePlugin* plugin);

public slots:
    void apply();

private:
    KeepAbovePlugin* m_plugin;
};
