// SPDX-License-Identifier: MIT
// The settings page: translucency of the inactive main window and whether the window
// follows its activation.
#pragma once

#include "ui_transparentcfgbase.h"

#include <QWidget>

class TransparentPlugin;

class TransparentCfgBase : public QWidget, public Ui::TransparentCfgBase {
    Q_OBJECT
public:
    explicit TransparentCfgBase(QWidget* parent = nullptr, const char* name = nullptr,
                                Qt::WindowFlags flags = {});
};

class TransparentCfg : public TransparentCfgBase {
    Q_OBJECT
public:
    TransparentCfg(QWidget* parent, TransparentPlugin* plugin);

public slots:
    void apply();

private:
    TransparentPlugin* m_plugin;
};
