/*
 * Draws a dark, translucent, frameless panel and the controls made to sit on it. The window hosts
 * one content view that fills it, paints the title bar, background and grip, and moves or resizes
 * the window itself, since there is no system frame to do so. A drag runs from press to release:
 * the press stores what was hit, the mouse position and the window frame, and each move computes a
 * new frame from those. The text view tells its enclosing scroll view about focus, and that view
 * draws the ring.
 */
#include "plugins/QuickNote/HUDViews.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

// --- Window ------------------------------------------------------------------------------

ZRNHUDWindow::ZRNHUDWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Lets the desktop show through wherever the content view paints nothing or paints
    // translucently; the rounded corners depend on it.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(1.0);
    auto* layout = new QVBoxLayout(this);
    // Without margins the content view covers the whole window, so its rectangles are also the
    // window's own.
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new ZRNHUDContentView(this);
    layout->addWidget(m_content);
    // The title bar shows the title.
    connect(this, &QWidget::windowTitleChanged, m_content, qOverload<>(&QWidget::update));
}

// Repeated at each show because a window manager following EWMH removes the desktop property when
// a window is withdrawn.
void ZRNHUDWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    joinAllSpaces();
}

// Asks the window manager to keep the panel on all desktops. Does nothing on platforms other than
// xcb or when no connection can be made; the panel is then shown as an ordinary window.
void ZRNHUDWindow::joinAllSpaces()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when connecting failed, and that object must be released
    // with xcb_disconnect too.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return;
    }
    static const char name[] = "_NET_WM_DESKTOP";
    // The zero asks the server to create the atom if it does not exist yet. The reply is allocated
    // by xcb and must be released with free().
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    if (atom) {
        const quint32 all = 0xFFFFFFFF;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(winId()), atom->atom,
                            XCB_ATOM_CARDINAL, 32, 1, &all);
        std::free(atom);
    }
    // xcb buffers requests, so the change has to be flushed before the connection is closed.
    xcb_flush(connection);
    xcb_disconnect(connection);
}

// --- Content view ------------------------------------------------------------------------

namespace {

// Replaces the alpha of whatever colour comes in, so both stored colours have the same
// translucency.
QColor withHUDAlpha(const QColor& color)
{
    QColor stored = color;
    stored.setAlphaF(ZRNHUDContentView::kColorAlpha);
    return stored;
}

} // namespace

ZRNHUDContentView::ZRNHUDContentView(QWidget* parent)
    : QWidget(parent), m_contentColor(withHUDAlpha(QColor::fromRgbF(0.1f, 0.1f, 0.1f))),
      m_titlebarColor(withHUDAlpha(QColor::fromRgbF(0.25f, 0.25f, 0.25f)))
{
    // Child widgets inherit this palette, which keeps their text readable on the dark background.
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::ButtonText, Qt::white);
    setPalette(p);
}

void ZRNHUDContentView::setContentColor(const QColor& color)
{
    // The comparison uses the adjusted colour, so a colour that differs from the present one only
    // in its alpha causes no repaint.
    const QColor stored = withHUDAlpha(color);
    if (stored == m_contentColor) return;
    m_contentColor = stored;
    update();
}

void ZRNHUDContentView::setTitlebarColor(const QColor& color)
{
    const QColor stored = withHUDAlpha(color);
    if (stored == m_titlebarColor) return;
    m_titlebarColor = stored;
    update();
}

QRectF ZRNHUDContentView::titlebarRect() const
{
    return QRectF(0, 0, width(), kTitlebarHeight);
}

QRectF ZRNHUDContentView::contentRect() const
{
    // The lower bound keeps the height from going negative when the view is shorter than its title
    // bar.
    return QRectF(0, kTitlebarHeight, width(), qMax<qreal>(0, height() - kTitlebarHeight));
}

QRectF ZRNHUDContentView::resizeRect() const
{
    return QRectF(width() - kResizeInset - kResizeSize, height() - kResizeInset - kResizeSize,
                  kResizeSize, kResizeSize);
}

// Decides what a press would drag. The grip is tested first, so it wins over the title bar if the
// two overlap in a very small window. The bar's right and bottom edges do not count: a point
// exactly at the bar's height is already content.
ZRNHUDContentView::Tracking ZRNHUDContentView::trackingAt(const QPointF& point) const
{
    // Grown by its inset on each side, the active area reaches right into the window's corner,
    // beyond the drawn lines.
    const QRectF grip =
        resizeRect().adjusted(-kResizeInset, -kResizeInset, kResizeInset, kResizeInset);
    if (grip.contains(point)) return Tracking::Resize;
    const QRectF bar = titlebarRect();
    if (point.x() >= bar.left() && point.x() < bar.right() && point.y() >= bar.top() &&
        point.y() < bar.bottom())
        return Tracking::Move;
    return Tracking::None;
}

// Works from the frame at the press and the total offset since then, so rounding and limits do not
// add up over a drag. A resize keeps the top left corner: 300 by 200 with an offset of (-150, 40)
// and a minimum of 200 by 100 gives 200 by 240, if the maximum allows it. The minimum must not
// exceed the maximum, as qBound requires.
QRect ZRNHUDContentView::trackedFrame(Tracking tracking, const QRect& start, const QPoint& offset,
                                      const QSize& minimum, const QSize& maximum)
{
    switch (tracking) {
    case Tracking::Move:
        return start.translated(offset);
    case Tracking::Resize: {
        const int width = qBound(minimum.width(), start.width() + offset.x(), maximum.width());
        const int height = qBound(minimum.height(), start.height() + offset.y(), maximum.height());
        return QRect(start.topLeft(), QSize(width, height));
    }
    case Tracking::None:
        break;
    }
    return start;
}

void ZRNHUDContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal r = kCornerRadius;

    // Background: bottom corners rounded.
    const QRectF content = contentRect().adjusted(0.5, 0, -0.5, -0.5);
    QPainterPath background;
    background.moveTo(content.left(), content.top());
    background.lineTo(content.right(), content.top());
    background.lineTo(content.right(), content.bottom() - r);
    // Each rounded corner is a quadratic curve whose control point is the square corner itself.
    background.quadTo(content.right(), content.bottom(), content.right() - r, content.bottom());
    background.lineTo(content.left() + r, content.bottom());
    background.quadTo(content.left(), content.bottom(), content.left(), content.bottom() - r);
    background.closeSubpath();
    painter.fillPath(background, m_contentColor);

    // Title bar: top corners rounded, the gradient from its colour down to
    // the content's (opaque), as drawn at 270 degrees.
    const QRectF bar = titlebarRect().adjusted(0.5, 0.5, -0.5, 0);
    QPainterPath title;
    title.moveTo(bar.left(), bar.bottom());
    title.lineTo(bar.left(), bar.top() + r);
    title.quadTo(bar.left(), bar.top(), bar.left() + r, bar.top());
    title.lineTo(bar.right() - r, bar.top());
    title.quadTo(bar.right(), bar.top(), bar.right(), bar.top() + r);
    title.lineTo(bar.right(), bar.bottom());
    title.closeSubpath();
    QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
    gradient.setColorAt(0, m_titlebarColor);
    // A copy is made opaque for the gradient only; the stored colour keeps its alpha for the
    // background fill.
    QColor opaque = m_contentColor;
    opaque.setAlphaF(1.0);
    gradient.setColorAt(1, opaque);
    painter.fillPath(title, gradient);

    // The title, centred, cut at the tail.
    QFont font = this->font();
    // Two points smaller than the widget's font but at least 8: 13 gives 11, and 9 gives 8. A font
    // sized in pixels reports -1 and also ends at 8.
    font.setPointSizeF(qMax<qreal>(font.pointSizeF() - 2, 8));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Inset equally on both sides, so the title stays centred on the whole bar and is shortened
    // before it reaches the edges.
    const QRectF titleArea = titlebarRect().adjusted(kTitleInset, 0, -kTitleInset, 0);
    const QString text = painter.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight,
                                                          int(titleArea.width()));
    painter.drawText(titleArea, Qt::AlignCenter | Qt::TextSingleLine, text);

    drawResizeWidgetUsingRect(painter, resizeRect());
}

// Switches antialiasing off for crisp lines and restores the painter's state afterwards, so the
// caller's settings survive.
void ZRNHUDContentView::drawResizeWidgetUsingRect(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen white(Qt::white, 0);
    QPen grey(QColor(128, 128, 128), 0);
    // Three short diagonals, each with a grey line beside it.
    for (int i = 0; i < 3; ++i) {
        // Offsets of 0, 3.5 and 7 move both ends of the line towards the bottom right corner,
        // which makes each diagonal shorter than the last.
        const qreal d = i * 3.5;
        painter.setPen(white);
        painter.drawLine(QPointF(rect.right() - 0.5, rect.top() + d + 0.5),
                         QPointF(rect.left() + d + 0.5, rect.bottom() - 0.5));
        painter.setPen(grey);
        painter.drawLine(QPointF(rect.right() - 0.5, rect.top() + d + 1.5),
                         QPointF(rect.left() + d + 1.5, rect.bottom() - 0.5));
    }
    painter.restore();
}

void ZRNHUDContentView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press outside the bar and the grip stores None, and later moves are then ignored.
    m_tracking = trackingAt(event->position());
    // Global coordinates are needed because the window moves under the pointer during a drag,
    // which would shift local ones.
    m_startMouse = event->globalPosition().toPoint();
    m_startFrame = window()->geometry();
    event->accept();
}

void ZRNHUDContentView::mouseMoveEvent(QMouseEvent* event)
{
    // The button is checked as well, so nothing is dragged if the release never reached this view.
    if (m_tracking == Tracking::None || !(event->buttons() & Qt::LeftButton)) return;
    QWidget* panel = window();
    const QRect frame =
        trackedFrame(m_tracking, m_startFrame, event->globalPosition().toPoint() - m_startMouse,
                     panel->minimumSize(), panel->maximumSize());
    panel->setGeometry(frame);
    event->accept();
}

void ZRNHUDContentView::mouseReleaseEvent(QMouseEvent* event)
{
    m_tracking = Tracking::None;
    event->accept();
}

// --- Scroll view, text view, text field, line ------------------------------------------------

ZRNHUDScrollView::ZRNHUDScrollView(QWidget* parent) : QWidget(parent)
{
    // No background is filled in, so the panel behind the view stays visible.
    setAttribute(Qt::WA_NoSystemBackground);
}

void ZRNHUDScrollView::setSubviewHasKeyboardFocus(bool focus)
{
    if (focus == m_focus) return;
    m_focus = focus;
    update();
}

void ZRNHUDScrollView::paintEvent(QPaintEvent*)
{
    // Without focus nothing at all is painted.
    if (!m_focus) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = palette().color(QPalette::Highlight);
    ring.setAlphaF(0.8f);
    painter.setPen(QPen(ring, 2.0));
    // The pen is 2 wide and centred on the path, so an inset of 1 keeps the whole ring inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
}

ZRNHUDTextView::ZRNHUDTextView(QWidget* parent) : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The text is drawn on the viewport, a widget of its own, so it must be kept from filling its
    // background too.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Qt::white);
    setPalette(p);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: white; }"));
}

// Looks at the direct parent only. The result is null if the text view sits in another kind of
// widget, and the focus handlers then just skip the ring.
ZRNHUDScrollView* ZRNHUDTextView::scrollview() const
{
    return qobject_cast<ZRNHUDScrollView*>(parentWidget());
}

void ZRNHUDTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    if (ZRNHUDScrollView* view = scrollview()) view->setSubviewHasKeyboardFocus(true);
}

void ZRNHUDTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    if (ZRNHUDScrollView* view = scrollview()) view->setSubviewHasKeyboardFocus(false);
}

// Chooses the quote's direction from the character before it. At the start, after a space or after
// an opening bracket it opens; otherwise it closes. So a single quote typed after "n" becomes
// U+2019, which also serves as the apostrophe.
QChar smartQuoteFor(QChar typed, QChar before)
{
    // The opening quotes are in the set so that nested ones work: a single quote right after
    // U+201C opens as U+2018.
    const bool opening =
        before.isNull() || before.isSpace() || QStringLiteral("([{<\u2018\u201C").contains(before);
    if (typed == QLatin1Char('"')) return opening ? QChar(0x201C) : QChar(0x201D);
    if (typed == QLatin1Char('\'')) return opening ? QChar(0x2018) : QChar(0x2019);
    return typed;
}

void ZRNHUDTextView::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    // Only a lone quote character without Ctrl, Alt or Meta is replaced; shortcuts and all other
    // input go to QTextEdit.
    if (m_smartQuotes && text.size() == 1 &&
        (text[0] == QLatin1Char('"') || text[0] == QLatin1Char('\'')) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QTextCursor cursor = textCursor();
        QChar before;
        // A selection is about to be replaced, so the character that matters stands before its
        // start, wherever the cursor itself is.
        const int position = cursor.selectionStart();
        if (position > 0) before = document()->characterAt(position - 1);
        // A paragraph break counts like the start of the text, so a quote there opens.
        if (before == QChar::ParagraphSeparator) before = QChar();
        cursor.insertText(QString(smartQuoteFor(text[0], before)));
        // textCursor() returned a copy; without setting it back the visible cursor would not take
        // over its state after the insertion.
        setTextCursor(cursor);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

ZRNHUDTextField::ZRNHUDTextField(QWidget* parent) : QLineEdit(parent)
{
    // The built-in frame is off because paintEvent draws a rounded one; the text margins keep the
    // text clear of it.
    setFrame(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, Qt::white);
    setPalette(p);
    setTextMargins(4, 1, 4, 1);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; }"));
}

// The inner block ends the painter before the base class paints, since a widget may have only one
// active painter at a time. The outline is thus drawn first and the text over it.
void ZRNHUDTextField::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(192, 192, 192), 0);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    QLineEdit::paintEvent(event);
}

ZRNLineBox::ZRNLineBox(QWidget* parent) : QWidget(parent)
{
    // The layout can stretch only the width, so filling the whole rectangle gives a horizontal
    // line one pixel high.
    setFixedHeight(1);
}

void ZRNLineBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
}
