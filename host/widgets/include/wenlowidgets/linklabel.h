// SPDX-License-Identifier: MIT
// A label that looks and acts like a link in a web page.
#pragma once

#include "wenlowidgets/export.h"

#include <QLabel>

class WENLOWIDGETS_EXPORT LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr, const char* name = nullptr);
    ~LinkLabel() override;

signals:
    // A left click on the label, or Space or Enter while it has the focus.
    void click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLinkLook();

    bool m_pressed = false;
};
