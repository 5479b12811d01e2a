// SPDX-License-Identifier: MIT
// Joins the toolkit's top-level windows to the desktop backend: Qt events of those
// windows become the window messages the platform layer delivers through window
// procedures (WM_SHOWWINDOW, WM_ACTIVATE, WM_WINDOWPOSCHANGED, WM_DESTROY), and the
// desktop hears of each window through its hooks (WindowHooks),
// which a desktop that keeps its own windows uses to follow them. A window standing outside the
// desktop's work area (an app bar on its own strip) gets its menus and lists where they open, not
// pushed into the work area.
#pragma once

#include "platform/backend.h"

#include <QObject>
#include <QPointer>

#include <map>

class QWidget;

namespace platform {

class WENLO_PLATFORM_EXPORT WindowBridge : public QObject {
    Q_OBJECT
public:
    // Installs itself as an application-wide event filter. `desktop` (by default the active
    // backend at this time) hears of every top-level window through its hooks.
    explicit WindowBridge(Backend* desktop = nullptr, QObject* parent = nullptr);
    ~WindowBridge() override;

    static WindowBridge* instance();

    // The handle of a widget's window (its native id; made on first use).
    static HWND handle(QWidget* widget);
    // The top-level widget whose window has this handle, or null.
    QWidget* widget(HWND hwnd) const;
    bool isKnown(HWND hwnd) const { return m_windows.count(hwnd) != 0; }

    // Registers the window of a top-level widget now, before it is shown.
    void track(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowGone(HWND hwnd);
    RECT rectOf(QWidget* widget) const;
    void keepPopupAtItsOpener(QWidget* popup) const;

    void follow(HWND hwnd, const RECT& rect);

    Backend* m_desktop;
    std::map<HWND, QPointer<QWidget>> m_windows;
    // While the toolkit's window follows a move the desktop made itself.
    bool m_following = false;
};

} // namespace platform
