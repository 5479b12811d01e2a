#include "host.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wenlo"));
    QApplication::setApplicationVersion(QStringLiteral("0.9.1"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Wenlo instant messenger host"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption pluginsOption(QStringLiteral("plugins"),
        QStringLiteral("Load the plug-ins from <dir> instead of the installed ones."),
        QStringLiteral("dir"));
    const QCommandLineOption pluginOption(QStringLiteral("plugin"),
        QStringLiteral("Load only the plug-in <file> (may be repeated)."), QStringLiteral("file"));
    const QCommandLineOption noPluginsOption(QStringLiteral("no-plugins"),
        QStringLiteral("Start without plug-ins."));
    const QCommandLineOption desktopOption(QStringLiteral("desktop"),
        QStringLiteral("Desktop to run on: x11 or sim (default: x11 on an X11 display)."),
        QStringLiteral("name"));
    const QCommandLineOption configOption(QStringLiteral("config"),
        QStringLiteral("Keep the configuration in <file>."), QStringLiteral("file"));
    parser.addOption(pluginsOption);
    parser.addOption(pluginOption);
    parser.addOption(noPluginsOption);
    parser.addOption(desktopOption);
    parser.addOption(configOption);
    // Options that plug-ins ask the host about ("-b:DIR") are not Qt-style options.
    QStringList qtArgs;
    QStringList pluginArgs;
    for (const QString& a : app.arguments()) {
        if (a.startsWith(QLatin1String("-b:")))
            pluginArgs << a;
        else
            qtArgs << a;
    }
    parser.process(qtArgs);

    Wenlo::HostOptions options;
    options.pluginDir = parser.value(pluginsOption);
    options.pluginFiles = parser.values(pluginOption);
    options.loadPlugins = !parser.isSet(noPluginsOption);
    options.platform = parser.value(desktopOption);
    options.configPath = parser.value(configOption);
    options.arguments = pluginArgs;

    Wenlo::Host host(options);
    if (!host.start())
        return 1;
    const int rc = app.exec();
    host.stop();
    return rc;
}
