// SPDX-License-Identifier: MIT
#include "container.h"

#include "framework/framework.h"
#include "wenlocore/command.h"
#include "wenlocore/contacts.h"
#include "wenlocore/host.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// Shows one chat per window and keeps track of the windows that are open. A Container deletes
// itself when it is closed, so Containers holds weak pointers that turn null by themselves, and
// whoever walks m_open has to expect nulls. The menu command arrives in handleEvent(), which shows
// the dialog from choose(); the name picked there goes to open(), which finds the chat's window or
// makes one.
Container::Container(const QString& contact, QWidget* parent)
    : QWidget(parent, Qt::Window), m_contact(contact)
{
    setObjectName(QStringLiteral("container"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Wenlo::i18n("Chat with %1").arg(contact));

    m_log = new QTextBrowser(this);
    m_log->setObjectName(QStringLiteral("msgLog"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtMessage"));
    auto* sendButton = new QPushButton(Wenlo::i18n("&Send"), this);
    sendButton->setObjectName(QStringLiteral("btnSend"));
    sendButton->setDefault(true);
    connect(sendButton, &QPushButton::clicked, this, &Container::send);
    connect(m_edit, &QLineEdit::returnPressed, this, &Container::send);

    auto* input = new QHBoxLayout;
    input->addWidget(m_edit, 1);
    input->addWidget(sendButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_log, 1);
    layout->addLayout(input);
    // Typing goes to the message, not to the log, when the window comes up.
    m_edit->setFocus();
    resize(360, 280);
}

Container::~Container() = default;

void Container::send()
{
    // Text of nothing but spaces is trimmed to empty and not sent; the editor then keeps what was
    // typed.
    const QString text = m_edit->text().trimmed();
    if (text.isEmpty())
        return;
    m_log->append(Wenlo::i18n("Me: %1").arg(text.toHtmlEscaped()));
    m_edit->clear();
}

namespace Wenlo {

Containers::Containers(QObject* parent)
    : QObject(parent), EventReceiver(EventReceiver::HostPriority)
{
}

Containers::~Containers()
{
    // Windows are made without a parent, so nobody else deletes those still open. A closed one is
    // null here, and deleting null does nothing.
    for (const QPointer<Container>& c : std::as_const(m_open))
        delete c.data();
}

Container* Containers::find(const QString& contact) const
{
    for (const QPointer<Container>& c : m_open) {
        if (c && c->contact() == contact)
            return c;
    }
    return nullptr;
}

QList<Container*> Containers::containers() const
{
    QList<Container*> list;
    for (const QPointer<Container>& c : m_open) {
        if (c)
            list.append(c);
    }
    return list;
}

Container* Containers::open(const QString& contact)
{
    Container* c = find(contact);
    if (!c) {
        // Entries of closed windows are dropped here, before one is added, so the list does not
        // grow with each chat opened and closed.
        m_open.removeAll(nullptr);
        c = new Container(contact);
        m_open.append(c);
    }
    c->show();
    raiseWindow(c);
    return c;
}

QInputDialog* Containers::choose(QWidget* parent)
{
    QStringList names;
    for (const Contact& c : getContacts()->contacts())
        names.append(c.name);
    auto* dialog = new QInputDialog(parent);
    dialog->setObjectName(QStringLiteral("contactChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(i18n("New message"));
    dialog->setLabelText(i18n("Chat with:"));
    dialog->setComboBoxItems(names);
    dialog->setComboBoxEditable(false);
    // Emitted only when the dialog is accepted, so cancelling opens nothing. With `this` as
    // context the connection ends if this object goes first.
    connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& name) {
        if (!name.isEmpty())
            open(name);
    });
    return dialog;
}

void* Containers::handleEvent(Event* event)
{
    if (event->type != EventRunCommand)
        return nullptr;
    auto* c = static_cast<Command*>(event->payload);
    if (!c || c->id != CmdHostNewContainer)
        return nullptr;
    // The dialog is shown without waiting for an answer, so the event returns at once. Returning
    // the command tells the sender that it was handled.
    choose(findMainWindow())->show();
    return c;
}

} // namespace Wenlo
