// SPDX-License-Identifier: MIT
// The settings page: picture file, placement, icon margin, and a link to more pictures.
#pragma once

#include "ui_bkgndcfgbase.h"

#include <QWidget>

class BackgroundPlugin;

class BkgndCfgBase : public QWidget, public Ui::BkgndCfgBase {
    Q_OBJECT
public:
    explicit BkgndCfgBase(QWidget* parent = nullptr, const char* name = nullptr,
                          Qt::WindowFlags fl = {});

protected:
    void changeEvent(QEvent* event) override;
};

class BkgndCfg : public BkgndCfgBase {
    Q_OBJECT
public:
    BkgndCfg(QWidget* parent, BackgroundPlugin* plugin);

    // "Graphics(...)" with a pattern for every readable format in `formats`, each once,
    // "*.jpg" right after "*.jpeg".
    static QString pictureFilter(const QList<QByteArray>& formats);
    // The page that lists more pictures, from the host's setting "SkinsUrl".
    static QString skinsUrl();

public slots:
    void apply();
    void goSkins();

private:
    BackgroundPlugin* m_plugin;
};
