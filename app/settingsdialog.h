// SPDX-License-Identifier: MIT
// The settings dialog: one page per plug-in that offers one, chosen from a list of the
// plug-ins' titles.
#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace Wenlo {

class PluginLoader;

// Asks each created plug-in of `loader` for its page. OK applies every page, then calls
// `applied` and closes the dialog; the dialog deletes itself when closed.
QDialog* buildSettingsDialog(QWidget* parent, PluginLoader& loader, std::function<void()> applied);

} // namespace Wenlo
