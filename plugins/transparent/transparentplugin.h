// SPDX-License-Identifier: MIT
// Makes the host's main window translucent while it is inactive, with fades between
// translucent and opaque, through the platform's layered-window facility.
#pragma once

#include "wenlocore/wenlocore.h"

#include <QObject>

#include <cstdint>

class QTimer;

struct TransparentData {
    Wenlo::Data Transparency; // percent of translucency while inactive, 0..100
    Wenlo::Data IfInactive; // follow the main window's show and activation events
};

class TransparentPlugin : public QObject, public Wenlo::Plugin, public Wenlo::EventReceiver {
    Q_OBJECT
public:
    TransparentPlugin(unsigned base, const char* config);
    ~TransparentPlugin() override;

    QWidget* createConfigWindow(QWidget* parent) override;
    std::string getConfig() override;
    void* handleEvent(Wenlo::Event* event) override;

    // Window alpha (0 invisible, 255 opaque) for a translucency in percent.
    static std::uint32_t alphaFor(std::uint32_t transparency);

    // Brings the main window to the state its activation asks for: sets it up on first
    // use, then either puts the resting alpha at once or starts a fade.
    void setState();

    TransparentData data;

public slots:
    void tick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The destructor's work; also undoes a construction that fails part-way, then
    // without letting a second failure out.
    void takeDown();

    bool active = false;
    std::uint32_t fadeStart = 0;
    QTimer* timer = nullptr;
};
