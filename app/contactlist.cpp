// SPDX-License-Identifier: MIT
#include "contactlist.h"

#include "listbackground.h"

#include "wenlocore/contacts.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <map>

namespace Wenlo {

// Turns the host's contact list into a flat vector of rows, group heads among them, and paints
// those rows by index. reload() copies names, groups and online flags, and sizeHint() and
// paintEvent() work from that copy, so a changed contact shows only after the next reload(). Both
// also go by rowHeight(), which keeps the height asked for in step with where the rows are drawn.
ContactListWidget::ContactListWidget(QWidget* parent)
    : QWidget(parent), m_background(new ListBackground(this))
{
    setObjectName(QStringLiteral("contactList"));
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // At least as tall as its rows, so the scroll area scrolls instead of cutting them off.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    reload();
}

int ContactListWidget::rowHeight() const
{
    return fontMetrics().height() + 6;
}

void ContactListWidget::reload()
{
    m_rows.clear();
    // The map sorts the groups by name. The empty name sorts first, so contacts without a group
    // come on top, with no head above them.
    std::map<QString, std::vector<const Contact*>> groups;
    for (const Contact& c : getContacts()->contacts())
        groups[c.group].push_back(&c);
    for (const auto& [group, contacts] : groups) {
        if (!group.isEmpty())
            m_rows.push_back({group, true, false});
        for (const Contact* c : contacts)
            m_rows.push_back({c->name, false, c->online});
    }
    // The size hint follows the number of rows, so the layout has to ask for it again; a repaint
    // alone would keep the old height.
    updateGeometry();
    update();
}

QSize ContactListWidget::sizeHint() const
{
    return {200, int(m_rows.size()) * rowHeight() + 4};
}

void ContactListWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect area = event->rect();
    const int h = rowHeight();
    const int first = area.top() / h;
    const int last = area.bottom() / h;
    // Rows past the last contact get a background too, so pictures continue below it.
    for (int i = first; i <= last; ++i) {
        const QRect r(0, i * h, width(), h);
        const ListBackground::Area bg = m_background->paint(p, r, h);
        if (i >= int(m_rows.size()))
            continue;
        const Row& row = m_rows[size_t(i)];
        if (row.group && !bg.windowPicture)
            p.fillRect(r, palette().alternateBase());
        QFont f = font();
        f.setBold(row.group);
        p.setFont(f);
        // Laid out from the left, then mirrored for a right-to-left list, where the
        // margin, the dot and the name start at the right.
        int x = 4 + bg.margin;
        if (!row.group) {
            p.setPen(Qt::NoPen);
            p.setBrush(row.online ? QColor(0x2e, 0xa0, 0x43) : QColor(0x9a, 0x9a, 0x9a));
            const QRect dot(x + 1, r.center().y() - 4, 10, 10);
            p.drawEllipse(QStyle::visualRect(layoutDirection(), r, dot));
            x += 18;
        }
        p.setPen(palette().text().color());
        p.drawText(QStyle::visualRect(layoutDirection(), r, r.adjusted(x, 0, -4, 0)),
                   Qt::AlignVCenter | Qt::AlignLeft, row.text);
    }
}

} // namespace Wenlo
