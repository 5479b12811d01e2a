#include "mainwindow.h"

#include "contactlist.h"
#include "notice.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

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

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("lblStatus"));
    statusBar()->addWidget(m_statusLabel, 1);
    resize(240, 480);
    // An auto-hidden docked window shrinks to a strip a few pixels wide; the minimum the
    // layout would set (and the window manager enforce) must not stop it.
    setMinimumSize(1, 1);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event)
{
    emit closing();
    QMainWindow::closeEvent(event);
}
