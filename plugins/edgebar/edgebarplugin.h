// SPDX-License-Identifier: MIT
// Docks the host's main window to the left or right screen edge as a shell app bar, with
// auto-hide.
#pragma once

#include "platform/win.h"
#include "wenlocore/wenlocore.h"

#include <QObject>

class QTimer;

struct EdgeBarData {
    Wenlo::Data AutoHide;
    Wenlo::Data State;
    Wenlo::Data Height;
};

class EdgeBarPlugin : public QObject, public Wenlo::Plugin, public Wenlo::EventReceiver {
    Q_OBJECT
public:
    EdgeBarPlugin(unsigned base, const char* settings);
    ~EdgeBarPlugin() override;

    std::string getConfig() override;
    void* handleEvent(Wenlo::Event* event) override;

protected slots:
    void slotSetState();
    void slotAutoHide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static win::LRESULT CALLBACK dockWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wParam,
                                             win::LPARAM lParam);

    // The dock edge: the low 16 bits of State.
    win::UINT edge() const { return win::WORD(data.State.value); }
    bool docked() const;

    void attach();
    void unhook();
    // The destructor's work; also undoes a construction that fails part-way, then
    // without letting a second failure out.
    void takeDown();
    win::UINT_PTR appBarMessage(win::DWORD message, win::UINT edge, win::LPARAM lParam,
                                win::RECT* rect);
    win::UINT edgeOf(const win::RECT* rect = nullptr) const;
    win::RECT queryDockRect(win::UINT edge, const win::RECT* sizing);
    void applyState(bool animate);
    void moveWindow(const win::RECT& target, bool animate);
    void slide(win::HWND hwnd, const win::RECT& from, const win::RECT& to);
    void setAutoHideTimer(bool on);
    // The height a move off the edge gives the window: the one stored, else the one it had
    // before it docked.
    win::LONG heightOffTheEdge() const;

    unsigned commandId = 0;
    bool attached = false;
    // The shell took the window on as an app bar (a desktop that cannot reserve an edge
    // refuses): only then is it docked.
    bool registered = false;
    QTimer* autoHideTimer = nullptr;
    EdgeBarData data;
};
