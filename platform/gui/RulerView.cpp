/*
 * Draws a ruler for the paragraph at a text view's cursor and turns drags on it into block format
 * changes. Nothing about the paragraph is stored here: painting, hit testing and moving read the
 * cursor's block format afresh, and the connected signals only ask for a repaint. A press picks a
 * marker and opens an edit block, moves and the release send x through positionForX to moveMarker,
 * and the release closes the block. Drawing and dragging share one conversion between points and
 * pixels, so they agree.
 */
#include "platform/gui/RulerView.h"

#include "platform/Log.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/TextView.h"

#include <QtCore/QLocale>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// The distance between two labelled ticks, and the number of parts it is cut into: 8 parts take 7
// small ticks.
struct Unit {
    const char* name;
    double points;
    int subdivisions;
};

// The names are lookup keys, also spelled out in the constructor, pointsPerUnit and paintEvent, so
// a renamed unit must change there too.
constexpr Unit kUnits[] = {
    {"Points", 72.0, 8}, // labelled every 72 points
    {"Inches", 72.0, 8},
    {"Centimeters", 72.0 / 2.54, 2},
    {"Picas", 12.0, 2},
};

// The result points into the static table and stays valid; it is null when no name matches
// exactly, case included.
const Unit* unitNamed(const QString& name)
{
    for (const Unit& u : kUnits)
        if (name == QLatin1String(u.name)) return &u;
    return nullptr;
}

} // namespace

// The text view must not be null, since its document is read here, and it must outlive the ruler's
// use of it.
RulerView::RulerView(TextView* textView, QWidget* parent) : QWidget(parent), m_textView(textView)
{
    m_unit = QLocale().measurementSystem() == QLocale::MetricSystem ? QStringLiteral("Centimeters")
                                                                   : QStringLiteral("Inches");
    setAutoFillBackground(true);
    connect(textView, &QTextEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    connect(textView, &TextView::scaleChanged, this, qOverload<>(&QWidget::update));
    connect(textView->document(), &QTextDocument::contentsChanged, this, qOverload<>(&QWidget::update));
}

QStringList RulerView::unitNames()
{
    QStringList names;
    for (const Unit& u : kUnits)
        names << QString::fromLatin1(u.name);
    return names;
}

double RulerView::pointsPerUnit(const QString& unit)
{
    // Answered before the table is asked, because the table holds the 72 point tick distance for
    // this unit, not its size.
    if (unit == QLatin1String("Points")) return 1.0;
    const Unit* u = unitNamed(unit);
    return u ? u->points : 0.0;
}

// An unknown name is logged and leaves the unit as it was; the current name succeeds without a
// repaint.
bool RulerView::setMeasurementUnits(const QString& unit)
{
    if (!unitNamed(unit)) {
        platform::log(QStringLiteral("RulerView: no unit '%1'").arg(unit));
        return false;
    }
    if (unit == m_unit) return true;
    m_unit = unit;
    update();
    return true;
}

QSize RulerView::sizeHint() const
{
    return QSize(200, 24);
}

double RulerView::leftIndent() const
{
    return m_textView->textCursor().blockFormat().leftMargin();
}

double RulerView::firstLineIndent() const
{
    const QTextBlockFormat f = m_textView->textCursor().blockFormat();
    return f.leftMargin() + f.textIndent();
}

// A position, not the size of the margin: a text width of 500 with a document margin of 4 leaves
// 492, and a block margin of 40 puts the marker at 452.
double RulerView::rightMargin() const
{
    const double width = m_textView->document()->textWidth() - 2 * m_textView->document()->documentMargin();
    return width - m_textView->textCursor().blockFormat().rightMargin();
}

QList<double> RulerView::tabStops() const
{
    QList<double> stops;
    for (const QTextOption::Tab& tab : m_textView->textCursor().blockFormat().tabPositions())
        stops << tab.position;
    return stops;
}

// Both origins are mapped to the window, so the ruler and the text view must share one. The
// difference follows horizontal scrolling. With equal origins, a document margin of 4 and a scale
// of 1.5, position 72 lies at (4 + 72) * 1.5 = 114.
double RulerView::xForPosition(double points) const
{
    const double scale = m_textView->scaleFactor();
    const QPoint origin = m_textView->mapTo(window(), QPoint(0, 0));
    const QPoint mine = mapTo(window(), QPoint(0, 0));
    return origin.x() - mine.x() + (m_textView->document()->documentMargin() + points) * scale;
}

// Subtracting the x of position 0 removes offset and document margin together: in the same case
// (114 - 6) / 1.5 gives 72 again.
double RulerView::positionForX(double x) const
{
    const double scale = m_textView->scaleFactor();
    return (x - xForPosition(0)) / scale;
}

void RulerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(0, height() - 1, width(), height() - 1);

    const Unit* unit = unitNamed(m_unit);
    const double step = unit ? unit->points : 72.0;
    const int subdivisions = unit ? unit->subdivisions : 8;
    const double scale = m_textView->scaleFactor();
    p.setFont(platform::systemFont(8));
    p.setPen(pal.color(QPalette::WindowText));
    const double x0 = xForPosition(0);
    const double width = m_textView->document()->textWidth();
    // Each x is computed from i rather than summed up, so rounding doesn't build up along the
    // ruler. Ticks end at the ruler's edge or the text width, whichever comes first.
    for (int i = 0; x0 + i * step * scale <= this->width() && i * step <= width; ++i) {
        const double x = x0 + i * step * scale;
        p.drawLine(QPointF(x, height() - 10), QPointF(x, height() - 1));
        // Points are labelled by distance, so tick 2 reads 144 where inches read 2.
        if (i > 0) p.drawText(QPointF(x + 2, 10), QString::number(m_unit == QLatin1String("Points") ? i * 72 : i));
        for (int s = 1; s < subdivisions; ++s) {
            const double sx = x + s * step * scale / subdivisions;
            // An even division has a taller middle tick: with 8 parts that is s = 4.
            const double h = (subdivisions % 2 == 0 && s == subdivisions / 2) ? 6 : 3;
            p.drawLine(QPointF(sx, height() - h), QPointF(sx, height() - 1));
        }
    }
    // Markers: first-line indent above, left indent below, right margin.
    const QColor marker = pal.color(QPalette::Highlight);
    // In a ruler 24 high the "down" form spans y 13 to 19 and the other 17 to 23, which keeps both
    // indents visible when they share an x.
    auto triangle = [&](double x, bool down) {
        QPainterPath path;
        const double y = down ? height() - 11 : height() - 1;
        path.moveTo(x - 5, y - (down ? 0 : 6));
        path.lineTo(x + 5, y - (down ? 0 : 6));
        path.lineTo(x, y + (down ? 6 : 0));
        path.closeSubpath();
        p.fillPath(path, marker);
    };
    triangle(xForPosition(firstLineIndent()), true);
    triangle(xForPosition(leftIndent()), false);
    triangle(xForPosition(rightMargin()), false);
    p.setPen(QPen(pal.color(QPalette::WindowText), 1.5));
    for (double stop : tabStops()) {
        const double x = xForPosition(stop);
        p.drawLine(QPointF(x, height() - 8), QPointF(x, height() - 2));
        p.drawLine(QPointF(x, height() - 2), QPointF(x + 4, height() - 2));
    }
}

RulerView::Marker RulerView::markerAt(const QPoint& point) const
{
    const double x = point.x();
    const bool upper = point.y() < height() - 7;
    // First-line and left indent often coincide, so height decides: in a ruler 24 high a press
    // above y 17 takes the first line, and a lower one falls through to the left indent.
    if (std::abs(x - xForPosition(firstLineIndent())) <= 6 && upper) return First;
    if (std::abs(x - xForPosition(leftIndent())) <= 6) return Left;
    if (std::abs(x - xForPosition(rightMargin())) <= 6) return Right;
    return None;
}

void RulerView::moveMarker(Marker marker, double points)
{
    QTextCursor cursor = m_textView->textCursor();
    QTextBlockFormat format = cursor.blockFormat();
    const double width = m_textView->document()->textWidth() - 2 * m_textView->document()->documentMargin();
    const double p = std::clamp(points, 0.0, std::max(0.0, width));
    // Only the properties set here are merged, so alignment, tabs and the rest of the block format
    // stay.
    QTextBlockFormat change;
    switch (marker) {
    case Left: {
        // The text indent is relative to the left margin, so it is recomputed to hold the first
        // line still: margin 36 and indent -18 start it at 18, and a move to 50 makes the indent
        // -32.
        const double first = format.leftMargin() + format.textIndent();
        change.setLeftMargin(p);
        change.setTextIndent(first - p);
        break;
    }
    case First:
        change.setLeftMargin(format.leftMargin());
        change.setTextIndent(p - format.leftMargin());
        break;
    case Right:
        change.setRightMargin(std::max(0.0, width - p));
        break;
    case None:
        return;
    }
    cursor.mergeBlockFormat(change);
    update();
}

void RulerView::mousePressEvent(QMouseEvent* event)
{
    m_dragging = markerAt(event->position().toPoint());
    if (m_dragging != None && m_textView->isRichText() && !m_textView->isReadOnly()) {
        // Each mouse move edits the document; the open block joins these edits into one undo step.
        // It has to be closed on release.
        m_textView->textCursor().beginEditBlock();
        m_editBlockOpen = true;
    } else {
        m_dragging = None;
    }
}

void RulerView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging == None) return;
    moveMarker(m_dragging, positionForX(event->position().x()));
}

void RulerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging != None) moveMarker(m_dragging, positionForX(event->position().x()));
    // The flag keeps endEditBlock paired with a press that opened a block, as a release can come
    // without one.
    if (m_editBlockOpen) m_textView->textCursor().endEditBlock();
    m_editBlockOpen = false;
    m_dragging = None;
}
