// SPDX-License-Identifier: MIT
#include "wenlowidgets/balloonmsg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Draws a bubble of text and buttons whose tip points at a target rectangle. The constructor
// builds the contents and calls place(), which picks side, size, position and tip offset;
// showEvent() runs it again. The results, m_up and m_tipX, drive outline(), and that one path
// serves both the window mask and the painting. Button presses, Escape and clicks seen by the
// application-wide event filter can lead to close(), which also deletes the balloon.
constexpr int TipHeight = 12;
constexpr int TipHalfWidth = 9;
constexpr int Radius = 8;
constexpr int Padding = 8;
constexpr int MaxTextWidth = 320;

} // namespace

BalloonMsg::BalloonMsg(void* param, const QString& text, const QStringList& buttons,
                       QWidget* parent, const QRect* rect, bool flagA, bool flagB)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), m_param(param),
      m_text(new QLabel(text, this)), m_rect(rect ? *rect : QRect()), m_hasRect(rect != nullptr),
      m_stayUp(flagA), m_closeOnButton(flagB)
{
    setObjectName(QStringLiteral("BalloonMsg"));
    setAttribute(Qt::WA_DeleteOnClose);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(Padding);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setForegroundRole(QPalette::ToolTipText);
    m_text->setMaximumWidth(MaxTextWidth);
    // Word wrap alone breaks even short texts; keep them on one line while they fit.
    m_text->setMinimumWidth(qMin(m_text->fontMetrics().horizontalAdvance(text) + 2, MaxTextWidth));
    layout->addWidget(m_text);

    if (!buttons.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        for (int i = 0; i < buttons.size(); ++i) {
            auto* button = new QPushButton(buttons.at(i), this);
            button->setObjectName(QStringLiteral("button%1").arg(i));
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this, [this, i] { buttonPressed(i); });
            row->addWidget(button);
            if (i == 0)
                button->setFocus();
        }
        layout->addLayout(row);
    }

    // Clicks elsewhere are delivered to other widgets, so the balloon has to watch the whole
    // application to notice them.
    qApp->installEventFilter(this);
    place();
}

BalloonMsg::~BalloonMsg() = default;

void BalloonMsg::buttonPressed(int index)
{
    // A receiver may delete the balloon, or its parent, while it handles the action.
    QPointer<BalloonMsg> self(this);
    emit action(index, m_param);
    if (self && m_closeOnButton)
        close();
}

// An explicit rectangle comes first, then the parent's area in global coordinates, then a
// one-pixel spot mid-screen. With no screen at all the result is an empty rectangle.
QRect BalloonMsg::targetRect() const
{
    if (m_hasRect)
        return m_rect;
    if (QWidget* target = parentWidget())
        return QRect(target->mapToGlobal(QPoint(0, 0)), target->size());
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QRect(screen->availableGeometry().center(), QSize(1, 1)) : QRect();
}

QPoint BalloonMsg::tipPoint() const
{
    return mapToGlobal(QPoint(m_tipX, m_up ? 0 : height() - 1));
}

void BalloonMsg::place()
{
    const QRect target = targetRect();
    const QScreen* screen = QGuiApplication::screenAt(target.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);

    // Measure with the tip's room on top, then decide whether the balloon fits below.
    auto* box = layout();
    box->setContentsMargins(Padding, Padding + TipHeight, Padding, Padding);
    box->activate();
    QSize size = sizeHint().expandedTo(minimumSizeHint());
    // QRect::bottom() is the last row inside, hence the + 1 on both sides. With a target bottom of
    // 1000, a height of 80 and a screen bottom of 1079, 1081 exceeds 1080, so the balloon goes
    // above. If it would stick out at the top there, it stays below after all.
    m_up = target.bottom() + 1 + size.height() <= avail.bottom() + 1
        || target.top() - size.height() < avail.top();
    if (!m_up) {
        box->setContentsMargins(Padding, Padding, Padding, Padding + TipHeight);
        box->activate();
        size = sizeHint().expandedTo(minimumSizeHint());
    }
    resize(size);

    const int tipGlobalX = target.center().x();
    int x = tipGlobalX - size.width() / 2;
    // Keeps the balloon on the screen. The inner qMax() stops the upper bound from falling under
    // the lower one when the balloon is wider than the screen; it then starts at the left edge.
    x = qBound(avail.left(), x, qMax(avail.left(), avail.right() + 1 - size.width()));
    const int y = m_up ? target.bottom() + 1 : target.top() - size.height();
    move(x, y);
    // The tip follows the target's centre but keeps clear of the rounded corners. For a centre at
    // 5 on a screen starting at 0 and a width of 200, x is raised from -95 to 0 and the tip sits
    // at 8 + 9 = 17 instead of 5.
    m_tipX = qBound(Radius + TipHalfWidth, tipGlobalX - x, size.width() - Radius - TipHalfWidth);
    // Needed besides resizeEvent(): the side or the tip may change while the size stays the same.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    update();
}

QPainterPath BalloonMsg::outline() const
{
    const QRectF body = m_up ? QRectF(0, TipHeight, width(), height() - TipHeight)
                             : QRectF(0, 0, width(), height() - TipHeight);
    QPainterPath path;
    path.addRoundedRect(body, Radius, Radius);
    QPainterPath tip;
    if (m_up) {
        // The base reaches one pixel into the body so that united() merges both into one shape.
        tip.moveTo(m_tipX - TipHalfWidth, TipHeight + 1);
        tip.lineTo(m_tipX, 0);
        tip.lineTo(m_tipX + TipHalfWidth, TipHeight + 1);
    } else {
        tip.moveTo(m_tipX - TipHalfWidth, height() - TipHeight - 1);
        tip.lineTo(m_tipX, height());
        tip.lineTo(m_tipX + TipHalfWidth, height() - TipHeight - 1);
    }
    tip.closeSubpath();
    return path.united(tip);
}

void BalloonMsg::showEvent(QShowEvent* event)
{
    // The target may have moved since construction.
    place();
    QWidget::showEvent(event);
}

void BalloonMsg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void BalloonMsg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
    painter.setBrush(palette().brush(QPalette::ToolTipBase));
    // The half pixel puts the one-pixel pen on pixel centres instead of across two rows.
    painter.drawPath(outline().translated(0.5, 0.5));
}

void BalloonMsg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !m_stayUp) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool BalloonMsg::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_stayUp && isVisible()
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::NonClientAreaMouseButtonPress)) {
        // The balloon's own buttons have it as their window(), so pressing them does not count as
        // a click elsewhere.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != this)
            close();
    }
    // The press is watched, not consumed: it still reaches the widget it was meant for.
    return QWidget::eventFilter(watched, event);
}
