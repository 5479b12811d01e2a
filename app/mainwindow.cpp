// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "contactlist.h"
#include "notice.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The clients' statuses in the status bar. A narrow window would cut the line off at its
// edge: the statuses go on a second line where they do not fit on one, and what still
// does not fit is elided, with the whole text as the tool tip.
class ClientStatusLabel : public QLabel {
public:
    using QLabel::QLabel;

    void setStatuses(const QStringList& statuses)
    {
        m_statuses = statuses;
        arrange();
    }

    // Any width: the text adapts to the one it gets.
    QSize minimumSizeHint() const override
    {
        const QMargins m = contentsMargins();
        return {fontMetrics().averageCharWidth() * 4 + m.left() + m.right(),
                QLabel::minimumSizeHint().height()};
    }
    QSize sizeHint() const override
    {
        const QMargins m = contentsMargins();
        const int oneLine
            = fontMetrics().horizontalAdvance(m_statuses.join(QStringLiteral(", "))) + 1;
        return {oneLine + m.left() + m.right(), QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        arrange();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            arrange();
    }
    void showEvent(QShowEvent* event) override
    {
        QLabel::showEvent(event);
        arrange();
    }

private:
    static constexpr int kMaxLines = 2;

    void arrange()
    {
        const QFontMetrics fm = fontMetrics();
        // Until it is laid out in a visible window its width means nothing: one line.
        const int width = isVisible() ? contentsRect().width() : QWIDGETSIZE_MAX;
        QStringList lines;
        for (const QString& s : m_statuses) {
            if (lines.isEmpty()) {
                lines << s;
                continue;
            }
            const QString joined = lines.last() + QStringLiteral(", ") + s;
            if (lines.size() == kMaxLines || fm.horizontalAdvance(joined) <= width) {
                lines.last() = joined;
            } else {
                lines.last() += QLatin1Char(',');
                lines << s;
            }
        }
        bool elided = false;
        for (QString& line : lines) {
            const QString shown = fm.elidedText(line, Qt::ElideRight, width);
            elided = elided || shown != line;
            line = shown;
        }
        setToolTip(elided ? m_statuses.join(QStringLiteral(",\n")) : QString());
        const QString text = lines.join(QLatin1Char('\n'));
        if (text != QLabel::text()) {
            QLabel::setText(text);
            updateGeometry();
        }
    }

    QStringList m_statuses;
};

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Wenlo"));
    m_menu = menuBar()->addMenu(tr("&Menu"));
    m_menu->setObjectName(QStringLiteral("menu1"));
    m_toolBar = addToolBar(tr("Tools"));
    m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBar->setMovable(false);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_notices = new Wenlo::NoticeBar(central);
    layout->addWidget(m_notices);
    m_heading = new QLabel(central);
    m_heading->setObjectName(QStringLiteral("lblListHeading"));
    m_heading->setWordWrap(true);
    m_heading->setContentsMargins(4, 2, 4, 2);
    m_heading->hide();
    layout->addWidget(m_heading);
    auto* scroll = new QScrollArea(central);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_list = new Wenlo::ContactListWidget(scroll);
    scroll->setWidget(m_list);
    layout->addWidget(scroll, 1);
    m_status = new QComboBox(central);
    m_status->setObjectName(QStringLiteral("cmbStatus"));
    layout->addWidget(m_status);
    setCentralWidget(central);

    m_statusLabel = new ClientStatusLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("lblStatus"));
    statusBar()->addWidget(m_statusLabel, 1);
    resize(240, 480);
    // An auto-hidden docked window shrinks to a strip a few pixels wide; the minimum the
    // layout would set (and the window manager enforce) must not stop it.
    setMinimumSize(1, 1);
}

MainWindow::~MainWindow() = default;

void MainWindow::setClientStatuses(const QStringList& statuses)
{
    static_cast<ClientStatusLabel*>(m_statusLabel)->setStatuses(statuses);
}

void MainWindow::setListHeading(const QString& text)
{
    m_heading->setText(text);
    m_heading->setVisible(!text.isEmpty());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    emit closing();
    QMainWindow::closeEvent(event);
}
