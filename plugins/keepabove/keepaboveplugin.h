// SPDX-License-Identifier: MIT
// Keeps the host's main window and its message containers above other windows, and
// decides whether the main window has a task-bar button.
#pragma once

#include "wenlocore/wenlocore.h"

#include <QObject>

struct KeepAboveData {
    Wenlo::Data KeepAbove;
    Wenlo::Data InTask;
    Wenlo::Data ContainerKeepAbove;
};

class KeepAbovePlugin : public QObject, public Wenlo::Plugin, public Wenlo::EventReceiver {
    Q_OBJECT
public:
    KeepAbovePlugin(unsigned base, const char* settings);
    ~KeepAbovePlugin() override;

    QWidget* createConfigWindow(QWidget* parent) override;
    std::string getConfig() override;
    void* handleEvent(Wenlo::Event* event) override;

    // Pushes the settings to the main window (through the two private events, which
    // edgebar sees too) and to every open container.
    void applyWindowStates();

    unsigned commandId = 0;
    KeepAboveData data;
    // HWND_TOPMOST (-1), HWND_NOTOPMOST (-2) or HWND_BOTTOM (1): what this plug-in last
    // gave the main window, so that an unchanged place is not stacked again.
    int zOrderState = -2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The destructor's work; also undoes a construction that fails part-way, then
    // without letting a second failure out.
    void takeDown();
    void applyZOrder(bool bottom);
    void showInTaskbar(bool allowButton);
};
