// The settings page: picture file, placement, icon margin, and a link to more pictures.
#pragma once

#include <QWidget>

#include <memory>

class BackgroundPlugin;
class EditFile;
class LinkLabel;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QSpinBox;
class QVBoxLayout;

namespace Ui {
class BkgndCfgBase;
}

class BkgndCfgBase : public QWidget {
    Q_OBJECT
public:
    explicit BkgndCfgBase(QWidget* parent = nullptr, const char* name = nullptr,
                          Qt::WindowFlags fl = {});
    ~BkgndCfgBase() override;

    QLabel* TextLabel1;
    EditFile* edtPicture;
    QLabel* TextLabel1_2;
    QComboBox* cmbPosition;
    QSpinBox* spnMargin;
    QLabel* TextLabel2;
    LinkLabel* lblLink;

protected:
    void changeEvent(QEvent* event) override;

    QVBoxLayout* Form1Layout;
    QGridLayout* gridLayout;
    QHBoxLayout* marginLayout;
    QHBoxLayout* linkLayout;

private:
    std::unique_ptr<Ui::BkgndCfgBase> m_ui;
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
