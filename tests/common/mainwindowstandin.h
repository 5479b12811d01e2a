// SPDX-License-Identifier: MIT
// The host's main window as plug-ins find it: a top-level widget of the class
// "MainWindow". Only for tests without the host's own (wenlohost has the real one).
#pragma once

#include <QWidget>

class MainWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};
