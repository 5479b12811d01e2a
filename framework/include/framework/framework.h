// SPDX-License-Identifier: MIT
// The contract every plug-in library links in.
#pragma once

#include "platform/win.h"
#include "wenlocore/wenlocore.h"

#include <QEvent>
#include <QString>

class QLocale;
class QObject;
class QWidget;

namespace Wenlo {

// The first top-level widget that inherits "MainWindow", or null while there is none.
// Allocates nothing while the main window it found last is still the answer.
QWidget* findMainWindow();

// The platform handle of a widget's window (made on first use).
win::HWND handleOf(QWidget* widget);

// Settings pages: a form class made with the designer (class name ending in CfgBase or
// ConfigBase, the translation context of its texts), a QWidget that is also the generated
// Ui class of that name and calls setupUi(this), and a page class on it whose first own
// slot is the public apply(). The host invokes apply() by name.
//
// For a form's constructor: a name given to the form stays; without one, setupUi names it
// after its design ("Form1" on most forms).
template<class Form> void setUpForm(Form* form, const char* name)
{
    if (name)
        form->setObjectName(QString::fromLatin1(name));
    form->setupUi(form);
}

// For a form's changeEvent: on a change of language, the form takes its texts anew from the
// translator (the generated retranslateUi of its designer class).
template<class Form> void retranslateOnLanguageChange(Form* form, QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        form->retranslateUi(form);
}

// Whether `page`'s class declares apply() as its first own slot, with public access.
bool isSettingsPage(const QObject* page);
// Invokes the page's apply() by name; false when it has none.
bool applyPage(QObject* page);

// Booleans of a settings record: stored as all bits set, read as zero or non-zero.
inline std::uint32_t boolValue(bool on)
{
    return on ? DataTrue : 0u;
}

// A number as a widget shows it in `locale` (its own digits, its plus and minus signs)
// written with ASCII digits and signs, ready for a C-style reader; other characters stay.
QString asciiDigits(const QString& text, const QLocale& locale);

} // namespace Wenlo
