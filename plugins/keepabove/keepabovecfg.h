// The settings page: task-bar button of the main window and containers on top.
#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QVBoxLayout;
class KeepAbovePlugin;

namespace Ui {
class KeepAboveCfgBase;
}

class KeepAboveCfgBase : public QWidget {
    Q_OBJECT
public:
    explicit KeepAboveCfgBase(QWidget* parent = nullptr, const char* name = nullptr,
                              Qt::WindowFlags fl = {});
    ~KeepAboveCfgBase() override;

    QCheckBox* chkInTask;
    QCheckBox* chkContainer;

protected:
    void changeEvent(QEvent* event) override;

    QVBoxLayout* Form1Layout;

private:
    std::unique_ptr<Ui::KeepAboveCfgBase> m_ui;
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
