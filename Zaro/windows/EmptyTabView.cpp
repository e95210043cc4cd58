/*
 * Keeps one message and paints it centred in the view over the window colour. setMessage stores
 * the text and, when it does not wrap, measures it once; a wrapped message is measured anew in
 * messageRect, because its lines depend on the current width. Painting takes its rectangle from
 * messageRect and its text from lines, both with the shared font, so the lines measured are the
 * lines drawn.
 */
#include "Zaro/windows/EmptyTabView.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtGui/QTextLayout>

#include <cmath>

const EmptyTabView::Attributes& EmptyTabView::attributes()
{
    // Built on the first call, not at program start, because QFont() takes the application's
    // default font.
    static const Attributes shared = [] {
        Attributes a;
        a.font = QFont();
        a.font.setBold(true);
        a.font.setPointSizeF(24.0);
        a.color = QColor(Qt::gray);
        a.alignment = Qt::AlignCenter;
        return a;
    }();
    return shared;
}

EmptyTabView::EmptyTabView(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(false);
}

EmptyTabView::~EmptyTabView() = default;

bool EmptyTabView::setMessage(const QString& message, bool wrap)
{
    // A null message means none; an empty one counts as a message, although neither draws any
    // text.
    const bool hasNew = !message.isNull();
    if (hasNew && m_hasMsg && message == m_msg) return false;
    if (!hasNew && !m_hasMsg) return false;
    m_msg = message;
    m_hasMsg = hasNew;
    m_wrap = wrap;
    m_attrStrSize = QSize();
    if (!wrap && !message.isEmpty()) {
        const QFontMetrics metrics(attributes().font);
        const QRect box = metrics.boundingRect(QRect(0, 0, 100000, 100000),
                                               Qt::AlignLeft | Qt::AlignTop, message);
        m_attrStrSize = QSize(box.width(), box.height());
    }
    update();
    return true;
}

QStringList EmptyTabView::wrappedLines(const QString& text, int width)
{
    QStringList lines;
    const QFontMetrics metrics(attributes().font);
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, attributes().font);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // A width of 0 still gives a line width of 1.
            line.setLineWidth(qMax(1, width));
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (paragraph.isEmpty()) lines << QString();
    }
    return lines;
}

QStringList EmptyTabView::lines() const
{
    if (m_msg.isEmpty()) return {};
    if (!m_wrap) return m_msg.split(u'\n');
    return wrappedLines(m_msg, width());
}

QRect EmptyTabView::messageRect() const
{
    if (m_msg.isEmpty()) return {};
    QSize size = m_attrStrSize;
    if (m_wrap) {
        const QFontMetrics metrics(attributes().font);
        const QStringList parts = lines();
        int w = 0;
        for (const QString& line : parts) w = qMax(w, metrics.horizontalAdvance(line));
        size = QSize(w, metrics.lineSpacing() * int(parts.size()));
    }
    const QRect bounds = rect();
    // floor rounds down even when the text is wider than the view: 131 in a width of 100 gives
    // -15.5 and so -16, where a plain int() would give -15.
    const int x = bounds.x() + int(std::floor((bounds.width() - size.width()) / 2.0));
    const int y = bounds.y() + int(std::floor((bounds.height() - size.height()) / 2.0));
    return QRect(QPoint(x, y), size);
}

void EmptyTabView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    // The background is filled before this return, as automatic filling is switched off in the
    // constructor.
    if (!event->rect().intersects(rect()) || m_msg.isEmpty()) return;
    painter.setFont(attributes().font);
    painter.setPen(attributes().color);
    painter.drawText(messageRect(), Qt::AlignHCenter | Qt::AlignTop, lines().join(u'\n'));
}
