// SPDX-License-Identifier: MIT
// The home directory: where the host keeps its configuration files.
#pragma once

#include "wenlocore/wenlocore.h"

#include <string>

class StoreRootPlugin : public Wenlo::Plugin, public Wenlo::EventReceiver {
public:
    // Decides the home directory from the default folder, the saved path and the "-b:"
    // option, and falls back to the default folder when the choice does not exist.
    explicit StoreRootPlugin(unsigned base);
    ~StoreRootPlugin() override;

    QWidget* createConfigWindow(QWidget* parent) override;
    // Saves the choice in the per-user store; the host's settings text gets nothing.
    std::string getConfig() override;
    void* handleEvent(Wenlo::Event* event) override;

    // The per-user default folder, created and probed with a ".lock" file on every call.
    // When that fails: the host's application folder on Windows, elsewhere empty (no home
    // directory).
    std::string defaultPath();
    // `name` inside the home directory, unless it is absolute already; empty when there is
    // no home directory.
    std::string fullPath(const std::string& name) const;

    std::string path; // 8-bit file-name encoding, in the form it was chosen
    bool useDefault = true;
    bool saveToRegistry = true;
};
