// SPDX-License-Identifier: MIT
// The settings page on which the user picks the home directory.
#pragma once

#include "ui_storerootconfigbase.h"

#include <QWidget>

class StoreRootPlugin;

// The designer form: a check box for the default folder and the path editor.
class StoreRootConfigBase : public QWidget, public Ui::StoreRootConfigBase {
    Q_OBJECT
public:
    explicit StoreRootConfigBase(QWidget* parent = nullptr, const char* name = nullptr,
                                 Qt::WindowFlags flags = {});
};

class StoreRootConfig : public StoreRootConfigBase {
    Q_OBJECT
public:
    StoreRootConfig(QWidget* parent, StoreRootPlugin* plugin);
    ~StoreRootConfig() override;

public slots:
    void apply();

protected slots:
    void defaultToggled(bool on);

private:
    StoreRootPlugin* m_plugin;
};
