// SPDX-License-Identifier: MIT
// A plug-in built only for the tests: a settings table with a row of every type, a check
// command in menu 1, a settings page, and a record of what reached it.
#include "framework/framework.h"

#include <QCheckBox>
#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

namespace {

struct FixtureData {
    Wenlo::Data Name;
    Wenlo::Data Count;
    Wenlo::Data Enabled;
};

const Wenlo::DataDef fixtureTable[] = {
    {"Name", Wenlo::DataText, 1, reinterpret_cast<std::uintptr_t>("fixture")},
    {"Count", Wenlo::DataUnsigned, 1, 7},
    {"Enabled", Wenlo::DataBool, 1, 0},
    {nullptr, 0, 0, 0},
};

class FixturePlugin;

class FixtureCfg : public QWidget {
    Q_OBJECT
public:
    FixtureCfg(QWidget* parent, FixturePlugin* plugin);

public slots:
    void apply();

private:
    FixturePlugin* m_plugin;
    QCheckBox* m_enabled;
};

class FixturePlugin : public QObject, public Wenlo::Plugin, public Wenlo::EventReceiver {
    Q_OBJECT
public:
    FixturePlugin(unsigned base, const char* settings)
        : Plugin(base), EventReceiver(Wenlo::EventReceiver::DefaultPriority)
    {
        Wenlo::load_data(fixtureTable, &data, settings);
        commandId = Wenlo::registerType();
        Wenlo::Command cmd;
        cmd.id = commandId;
        cmd.text = "Fixture check";
        cmd.menuId = 1;
        cmd.menuPosition = 0x7100;
        cmd.flags = Wenlo::CmdFlagAskState;
        Wenlo::Event e(Wenlo::EventAddCommand, &cmd);
        e.process();
        setObjectName(QStringLiteral("fixturePlugin"));
        setProperty("mainWindowAtCreation", Wenlo::findMainWindow() != nullptr);
    }

    ~FixturePlugin() override
    {
        Wenlo::Event e(Wenlo::EventRemoveCommand, Wenlo::intPayload(commandId));
        e.process();
        Wenlo::free_data(fixtureTable, &data);
    }

    QWidget* createConfigWindow(QWidget* parent) override { return new FixtureCfg(parent, this); }
    std::string getConfig() override { return Wenlo::save_data(fixtureTable, &data); }

    void* handleEvent(Wenlo::Event* e) override
    {
        if (e->type == Wenlo::EventHostReady) {
            setProperty("hostReady", property("hostReady").toInt() + 1);
            setProperty("mainWindowAtReady", Wenlo::findMainWindow() != nullptr);
            return nullptr;
        }
        if (e->type == Wenlo::EventQueryCommandState) {
            auto* c = static_cast<Wenlo::Command*>(e->payload);
            if (c->id != commandId)
                return nullptr;
            setProperty("queries", property("queries").toInt() + 1);
            c->flags &= ~Wenlo::CmdFlagChecked;
            if (data.Enabled.value)
                c->flags |= Wenlo::CmdFlagChecked;
            return c;
        }
        if (e->type == Wenlo::EventRunCommand) {
            auto* c = static_cast<Wenlo::Command*>(e->payload);
            if (c->id != commandId)
                return nullptr;
            data.Enabled.value = Wenlo::boolValue(c->flags & Wenlo::CmdFlagChecked);
            return c;
        }
        return nullptr;
    }

    FixtureData data;
    unsigned commandId;
};

FixtureCfg::FixtureCfg(QWidget* parent, FixturePlugin* plugin)
    : QWidget(parent), m_plugin(plugin), m_enabled(new QCheckBox(QStringLiteral("Enabled"), this))
{
    setObjectName(QStringLiteral("Form1"));
    m_enabled->setObjectName(QStringLiteral("chkEnabled"));
    m_enabled->setChecked(plugin->data.Enabled.value != 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_enabled);
}

void FixtureCfg::apply()
{
    m_plugin->data.Enabled.value = Wenlo::boolValue(m_enabled->isChecked());
    m_plugin->data.Count.value += 1;
}

Wenlo::Plugin* createFixture(unsigned base, std::uint32_t, const char* settings)
{
    return new FixturePlugin(base, settings);
}

const Wenlo::PluginDescriptor fixtureInfo = {
    "Fixture", "Plugin for the tests\nsecond line", "0.9.1", createFixture, 0,
};

} // namespace

WENLO_PLUGIN_EXPORT const Wenlo::PluginDescriptor* GetPluginInfo()
{
    return &fixtureInfo;
}

#include "fixtureplugin.moc"
