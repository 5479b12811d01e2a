// SPDX-License-Identifier: MIT
// The contact list: one row per contact, grouped, painted row by row.
#pragma once

#include <QWidget>

namespace Wenlo {

class ListBackground;

class ContactListWidget : public QWidget {
    Q_OBJECT
public:
    explicit ContactListWidget(QWidget* parent = nullptr);

    int rowHeight() const;
    // Rebuilds the rows from the host's contact list.
    void reload();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        QString text;
        bool group;
        bool online;
    };
    std::vector<Row> m_rows;
    ListBackground* m_background;
};

} // namespace Wenlo
