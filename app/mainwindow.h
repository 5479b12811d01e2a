// SPDX-License-Identifier: MIT
// The host's main window: the menu, the user's status and the contact list.
#pragma once

#include <QMainWindow>
#include <QStringList>

class QComboBox;
class QLabel;
class QMenu;
class QToolBar;

namespace Wenlo {
class ContactListWidget;
class NoticeBar;
} // namespace Wenlo

// In the global namespace: plug-ins find it by its class name, "MainWindow".
class MainWindow : public QMainWindow {
    Q_OBJECT
    Q_PROPERTY(bool slideFlag READ slide WRITE setSlide)
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Raised by a plug-in while it slides the window; the window then skips work that a
    // slide would repeat at every step.
    unsigned char slideFlag = 0;
    bool slide() const { return slideFlag != 0; }
    void setSlide(bool on) { slideFlag = on ? 1 : 0; }

    QMenu* mainMenu() const { return m_menu; }
    QToolBar* toolBar() const { return m_toolBar; }
    QComboBox* statusBox() const { return m_status; }
    // One line per client status ("XMPP: Online"), put on as few lines as the width allows.
    QLabel* statusLabel() const { return m_statusLabel; }
    void setClientStatuses(const QStringList& statuses);
    Wenlo::ContactListWidget* contactList() const { return m_list; }
    // The line above the contact list (what the list holds); hidden while empty.
    void setListHeading(const QString& text);
    QLabel* listHeading() const { return m_heading; }
    // What the host has to tell the user (showNotice()).
    Wenlo::NoticeBar* noticeBar() const { return m_notices; }

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QMenu* m_menu;
    QToolBar* m_toolBar;
    QComboBox* m_status;
    QLabel* m_statusLabel;
    QLabel* m_heading;
    Wenlo::ContactListWidget* m_list;
    Wenlo::NoticeBar* m_notices;
};
