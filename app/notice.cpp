// SPDX-License-Identifier: MIT
#include "notice.h"

#include "mainwindow.h"

#include "wenlocore/host.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include <cstdio>

namespace Wenlo {

namespace {

// Given while no main window existed; the first bar takes them.
QStringList& pending()
{
    // Built on first use, so it is ready however early the first notice comes.
    static QStringList notices;
    return notices;
}

void keep(QStringList* notices, const QString& text)
{
    // Removing before appending moves a repeated text to the end and leaves the count as it was. A
    // sixth different text pushes out the oldest.
    notices->removeAll(text);
    notices->append(text);
    while (notices->size() > NoticeBar::MaxNotices)
        notices->removeFirst();
}

// A path of thousands of characters has no place to wrap: its middle is left out in the
// window (stderr has it whole).
QString shortened(const QString& text)
{
    constexpr qsizetype keepEach = 160;
    // Up to 340 characters stay whole; the spare 20 avoid a cut that would save next to nothing. A
    // text of 341 becomes 160 + 3 + 160 = 323.
    if (text.size() <= 2 * keepEach + 20)
        return text;
    return text.left(keepEach) + QStringLiteral(" … ") + text.right(keepEach);
}

} // namespace

void showNotice(const QString& text)
{
    std::fprintf(stderr, "wenlo: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    // The list of top-level widgets needs a QApplication. Without one, or with no MainWindow among
    // the widgets, the text waits in pending().
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<MainWindow*>(w)) {
                window->noticeBar()->add(text);
                return;
            }
        }
    }
    keep(&pending(), text);
}

NoticeBar::NoticeBar(QWidget* parent) : QFrame(parent), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("noticeBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    m_label->setObjectName(QStringLiteral("lblNotice"));
    // Notices can hold file names and system messages; as plain text, characters such as < are
    // shown and not read as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setForegroundRole(QPalette::ToolTipText);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("btnNoticeClose"));
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(i18n("Dismiss"));
    connect(close, &QToolButton::clicked, this, &NoticeBar::dismiss);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 2, 4);
    layout->addWidget(m_label, 1);
    layout->addWidget(close, 0, Qt::AlignTop);
    // The waiting notices are moved, not copied: clearing the list keeps a later bar from showing
    // them again.
    m_notices = pending();
    pending().clear();
    refresh();
}

NoticeBar::~NoticeBar() = default;

void NoticeBar::add(const QString& text)
{
    keep(&m_notices, text);
    refresh();
}

void NoticeBar::dismiss()
{
    m_notices.clear();
    refresh();
}

void NoticeBar::refresh()
{
    // Only the label gets shortened texts. m_notices keeps them whole, so keep() compares full
    // texts and two long paths that differ in the middle remain separate notices.
    QStringList lines;
    for (const QString& n : m_notices)
        lines << shortened(n);
    m_label->setText(lines.join(QLatin1Char('\n')));
    setVisible(!m_notices.isEmpty());
}

} // namespace Wenlo
