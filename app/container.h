// SPDX-License-Identifier: MIT
// Message windows: one top-level window per chat, opened from the host's menu.
#pragma once

#include "wenlocore/event.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QInputDialog;
class QLineEdit;
class QTextBrowser;

// In the global namespace: plug-ins find message windows by the class name "Container".
class Container : public QWidget {
    Q_OBJECT
public:
    explicit Container(const QString& contact, QWidget* parent = nullptr);
    ~Container() override;

    QString contact() const { return m_contact; }
    QTextBrowser* log() const { return m_log; }
    QLineEdit* editor() const { return m_edit; }

public slots:
    // Puts the text of the editor into the log as the user's own message.
    void send();

private:
    QString m_contact;
    QTextBrowser* m_log;
    QLineEdit* m_edit;
};

namespace Wenlo {

// The open message windows and the menu command that opens one: a dialog asks for the
// contact, and a chat that has a window already gets that window back.
class Containers : public QObject, public EventReceiver {
    Q_OBJECT
public:
    explicit Containers(QObject* parent = nullptr);
    ~Containers() override;

    // The chat's window, made and shown if it has none yet, and brought to the front.
    Container* open(const QString& contact);
    Container* find(const QString& contact) const;
    QList<Container*> containers() const;
    // The dialog that asks for the contact to chat with; non-modal, deletes itself.
    QInputDialog* choose(QWidget* parent);

    void* handleEvent(Event* event) override;

private:
    QList<QPointer<Container>> m_open;
};

} // namespace Wenlo
