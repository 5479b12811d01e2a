// SPDX-License-Identifier: MIT
// Asks the update service once a day whether a newer release exists, and announces one in
// a balloon at the host's command widget.
#pragma once

#include "wenlocore/event.h"
#include "wenlocore/plugin.h"
#include "wenlocore/settings.h"

#include <QObject>

#include <cstdint>
#include <string>

struct UpdateData {
    Wenlo::Data Time; // when the last check ended without news or the last balloon was answered
};

class UpdatePlugin : public QObject, public Wenlo::Plugin, public Wenlo::EventReceiver {
    Q_OBJECT
public:
    UpdatePlugin(unsigned base, const char* config);
    ~UpdatePlugin() override;

    std::string getConfig() override;
    void* handleEvent(Wenlo::Event* event) override;

protected slots:
    void timeout();
    void showDetails(int n, void* data);
    void msgDestroyed();

private:
    void announceRelease(const std::string& location);

    // Non-zero from the request until its reply is dealt with and, when the reply announced
    // a release, until the balloon is answered or gone: no check starts meanwhile.
    std::uint32_t fetchId;
    std::string detailsUrl;
    UpdateData data;
};
