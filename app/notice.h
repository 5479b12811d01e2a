// SPDX-License-Identifier: MIT
// What the host has to tell the user (a configuration set aside, a save that failed, a
// plug-in file refused): one line on stderr, and the same text in the main window's notice
// bar, for someone who started wenlo from a desktop menu and sees no terminal.
#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;

namespace Wenlo {

// Writes "wenlo: <text>" to stderr at once and shows the text in the main window: now,
// or as soon as a main window exists. The same text again moves to the end instead of
// being shown twice (a save that fails every minute).
void showNotice(const QString& text);

// The strip at the top of the main window that shows the notices, hidden while there is
// none; its button dismisses them.
class NoticeBar : public QFrame {
    Q_OBJECT
public:
    // The notices most recently given are kept; older ones go.
    static constexpr int MaxNotices = 5;

    // Takes the notices given before any main window existed.
    explicit NoticeBar(QWidget* parent);
    ~NoticeBar() override;

    void add(const QString& text);
    QStringList notices() const { return m_notices; }
    void dismiss();

private:
    void refresh();

    QLabel* m_label;
    QStringList m_notices;
};

} // namespace Wenlo
