// SPDX-License-Identifier: MIT
// A shared library that is not a plug-in: it exports no GetPluginInfo.
extern "C" __attribute__((visibility("default"))) int notAPlugin()
{
    return 42;
}
