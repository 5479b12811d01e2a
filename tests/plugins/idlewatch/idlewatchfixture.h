// SPDX-License-Identifier: MIT
// A stand-in host for idlewatch tests: the core plug-in found through EventFindPlugin,
// protocol clients that record what they were told, and the plug-in loaded from its
// library file.
#pragma once

#include "pluginundertest.h"
#include "simdesktopfixture.h"

#include "wenlocore/wenlocore.h"

#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

class RecordingClient : public Wenlo::Client {
public:
    RecordingClient(const QString& name, unsigned initialStatus, bool follows) : Client(name)
    {
        status = initialStatus;
        followsGlobalStatus = follows ? 1 : 0;
    }
    void setStatus(unsigned s, bool global) override
    {
        calls.push_back({s, global});
        Client::setStatus(s, global);
    }
    struct Call {
        unsigned status;
        bool global;
    };
    std::vector<Call> calls;
};

class FakeHost : public Wenlo::EventReceiver {
public:
    FakeHost() : EventReceiver(HostPriority), core(1)
    {
        record.plugin = &core;
        record.name = "_core";
    }

    void* handleEvent(Wenlo::Event* e) override
    {
        if (e->type == Wenlo::EventFindPlugin) {
            lookups.push_back(static_cast<const char*>(e->payload));
            if (answerFind && std::strcmp(static_cast<const char*>(e->payload), "_core") == 0)
                return &record;
        } else if (e->type == Wenlo::EventStatusChanged) {
            statusChanges.push_back({core.globalStatus, e->payload});
        }
        return nullptr;
    }

    struct Change {
        unsigned globalStatus; // as stored when the broadcast came
        void* payload;
    };

    Wenlo::CorePlugin core;
    Wenlo::PluginRecord record;
    bool answerFind = true;
    std::vector<std::string> lookups;
    std::vector<Change> statusChanges;
};

// The simulated desktop, made the active one, and the stand-in host, for one test.
struct TestDesktop : TestHarness::ActiveDesktop<> {
    FakeHost host;
};

// The module, from a copy of the library file of its own for each plug-in made, so that
// the idle measure's library-wide memory (the last cursor position) starts empty.
inline TestHarness::PluginUnderTest freshIdleWatch()
{
    return TestHarness::PluginUnderTest(QStringLiteral("idlewatch"),
                                        TestHarness::PluginUnderTest::OwnCopy);
}

inline QObject* asObject(Wenlo::Plugin* p)
{
    return dynamic_cast<QObject*>(p);
}

// The value of one key in the plug-in's settings text, or an empty text when the key
// is absent (the row holds its default).
inline QString configValue(Wenlo::Plugin* p, const char* key)
{
    const QString text = QString::fromStdString(p->getConfig());
    const QString prefix = QLatin1String(key) + QLatin1Char('=');
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}
