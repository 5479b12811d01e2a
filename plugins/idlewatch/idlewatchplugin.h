// SPDX-License-Identifier: MIT
// Automatic Away and N/A after minutes without keyboard or mouse input.
#pragma once

#include "wenlocore/wenlocore.h"

#include <QObject>

#include <cstdint>

// Declares the settings record and the plug-in that polls idle time and remembers which status
// changes it made itself.
class QTimer;

struct IdleWatchData {
    Wenlo::Data awayTime; // minutes
    Wenlo::Data enableAway;
    Wenlo::Data naTime; // minutes
    Wenlo::Data enableNA;
    Wenlo::Data disableAlert;
};

class IdleWatchPlugin : public QObject, public Wenlo::Plugin, public Wenlo::EventReceiver {
    Q_OBJECT
public:
    IdleWatchPlugin(unsigned base, const char* settings);
    ~IdleWatchPlugin() override;

    QWidget* createConfigWindow(QWidget* parent) override;
    std::string getConfig() override;
    void* handleEvent(Wenlo::Event* event) override;

protected slots:
    void timeout();

private:
    // The settings page reads and writes the private record directly.
    friend class IdleWatchConfig;

    // Seconds since the user's last input; false when the desktop cannot tell this time.
    static bool idleSeconds(std::uint32_t* seconds);
    void applyStatus(std::uint32_t status);

    // Both flags can be set at once, when an automatic Away has gone on to N/A.
    bool awayByIdle = false;
    bool naByIdle = false;
    Wenlo::CorePlugin* corePlugin = nullptr;
    // Meaningful only while one of the two flags is set.
    std::uint32_t savedStatus = 0;
    QTimer* idleTimer = nullptr;
    IdleWatchData data;
};
