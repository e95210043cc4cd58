/*
 * Shows and edits text at a chosen scale inside a scroll view that does the scrolling. The
 * document is laid out unscaled, in the viewport's width divided by the scale, and the view grows
 * to the scaled height of the text. While scaled() is false, painting and events go straight to
 * QTextEdit; otherwise painting is scaled up and event positions are divided by the scale first.
 * Highlights, the find indicator and temporary links go through the layout manager. Code that
 * scrolls or measures the visible part finds the scroll view by walking up the parents.
 */
#include "platform/gui/TextView.h"

#include "platform/gui/SpellChecker.h"
#include "platform/Log.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/ScalingScrollView.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QStyleHints>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

QColor highlightBackground()
{
    return QColor(255, 222, 40, 170);
}

template <class Event> Event* asEvent(QEvent* e)
{
    return static_cast<Event*>(e);
}

} // namespace

TextView::TextView(QWidget* parent) : QTextEdit(parent), m_layoutManager(new LayoutManager(this))
{
    setFrameShape(QFrame::NoFrame);
    // The scroll view scrolls; the view itself never does.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A new range is set back to 0..0, so the bars stay at value 0 and document coordinates need
    // no scroll offset. setRange() fires the signal again, and the test ends that second round.
    auto pin = [](QScrollBar* bar) {
        QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int min, int max) {
            if (min != 0 || max != 0) bar->setRange(0, 0);
        });
    };
    pin(verticalScrollBar());
    pin(horizontalScrollBar());
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setAcceptRichText(true);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &TextView::updateHeight);
    connect(this, &QTextEdit::cursorPositionChanged, this, &TextView::cursorMoved);
    // QTextEdit asks for repaints in unscaled coordinates, which can miss the scaled text, so the
    // whole viewport is redrawn.
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (scaled()) viewport()->update();
    });
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        if (scaled()) viewport()->update();
        if (m_displayObserver) m_displayTimer.start();
    });
    connect(m_layoutManager, &LayoutManager::temporaryAttributesChanged, this, [this] {
        if (scaled()) viewport()->update();
    });
    // The flash time covers a whole cycle, on and off, so each toggle takes half of it: 1000 ms
    // gives a tick every 500 ms. The floor is 100 ms.
    m_blinkTimer.setInterval(std::max(100, QGuiApplication::styleHints()->cursorFlashTime() / 2));
    connect(&m_blinkTimer, &QTimer::timeout, this, &TextView::blink);
    m_displayTimer.setSingleShot(true);
    // With no delay and a single shot, repeated starts within one pass of the event loop merge
    // into one report.
    m_displayTimer.setInterval(0);
    connect(&m_displayTimer, &QTimer::timeout, this, &TextView::reportVisibleRange);
    m_findIndicatorTimer.setSingleShot(true);
    m_findIndicatorTimer.setInterval(1000);
    connect(&m_findIndicatorTimer, &QTimer::timeout, this,
            [this] { m_layoutManager->removeAllTemporaryAttributes(TemporaryFindKind); });
}

TextView::~TextView() = default;

// --- Styles ------------------------------------------------------------------------------------

QTextCharFormat TextView::selectionCharFormat() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return currentCharFormat();
    QTextCursor first(document());
    // charFormat() describes the character before the cursor, so the position is one past the
    // start: for a selection from 5 to 9 it is 6, which reads character 5 and not 4.
    first.setPosition(cursor.selectionStart() + 1);
    return first.charFormat();
}

void TextView::mergeStyle(const QTextCharFormat& format)
{
    if (!canChangeStyles()) return;
    // Merging touches only the properties set in the format and leaves font, size and the rest.
    // Without a selection it applies to the text typed next.
    mergeCurrentCharFormat(format);
}

void TextView::underline(QObject* sender)
{
    (void)sender;
    QTextCharFormat change;
    // The first selected character decides for the whole selection: if it is underlined, the line
    // goes everywhere, otherwise it is added everywhere.
    change.setFontUnderline(!selectionCharFormat().fontUnderline());
    mergeStyle(change);
}

void TextView::superscript(QObject*)
{
    QTextCharFormat change;
    const bool raised = selectionCharFormat().verticalAlignment() == QTextCharFormat::AlignSuperScript;
    // Superscript and subscript are values of one property, so setting either replaces the other.
    change.setVerticalAlignment(raised ? QTextCharFormat::AlignNormal : QTextCharFormat::AlignSuperScript);
    mergeStyle(change);
}

void TextView::subscript(QObject*)
{
    QTextCharFormat change;
    const bool lowered = selectionCharFormat().verticalAlignment() == QTextCharFormat::AlignSubScript;
    change.setVerticalAlignment(lowered ? QTextCharFormat::AlignNormal : QTextCharFormat::AlignSubScript);
    mergeStyle(change);
}

namespace {
// The alignments by their command, leftmost in the writing direction.
const std::pair<const char*, Qt::Alignment> kAlignments[] = {
    {"alignLeft:", Qt::AlignLeft | Qt::AlignAbsolute},
    {"alignCenter:", Qt::AlignHCenter},
    {"alignRight:", Qt::AlignRight | Qt::AlignAbsolute},
    {"alignJustified:", Qt::AlignJustify},
};

Qt::Alignment horizontal(Qt::Alignment alignment)
{
    return alignment & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute);
}
} // namespace

// The indices here and in the next three methods follow the order of kAlignments, so reordering
// the table would swap the commands. AlignAbsolute keeps left on the left in right-to-left
// paragraphs too.
void TextView::alignLeft(QObject*)
{
    if (canChangeStyles()) setAlignment(kAlignments[0].second);
}

void TextView::alignCenter(QObject*)
{
    if (canChangeStyles()) setAlignment(kAlignments[1].second);
}

void TextView::alignRight(QObject*)
{
    if (canChangeStyles()) setAlignment(kAlignments[2].second);
}

void TextView::alignJustified(QObject*)
{
    if (canChangeStyles()) setAlignment(kAlignments[3].second);
}

// Returns whether the item is enabled: canChangeStyles() for the style commands, true for other
// selectors. The state, 1 or 0, is its tick; for a mixed selection the character styles show what
// the first character has.
bool TextView::validateUserInterfaceItem(platform::ActionItem* item)
{
    const QString selector = item->selector();
    if (selector == QLatin1String("underline:")) {
        item->setState(canChangeStyles() && selectionCharFormat().fontUnderline() ? 1 : 0);
        return canChangeStyles();
    }
    for (const auto& [name, script] : {std::pair{"superscript:", QTextCharFormat::AlignSuperScript},
                                       std::pair{"subscript:", QTextCharFormat::AlignSubScript}}) {
        if (selector != QLatin1String(name)) continue;
        item->setState(canChangeStyles() && selectionCharFormat().verticalAlignment() == script ? 1 : 0);
        return canChangeStyles();
    }
    for (const auto& [name, alignment] : kAlignments) {
        if (selector != QLatin1String(name)) continue;
        // A paragraph without its own alignment is laid out from the left.
        Qt::Alignment shown = horizontal(this->alignment());
        // The table's left entry carries the AlignAbsolute bit, which a plain AlignLeft or 0
        // lacks; without this step the left item would have no tick for such paragraphs.
        if (shown == Qt::AlignLeft || shown == 0) shown = Qt::AlignLeft | Qt::AlignAbsolute;
        item->setState(canChangeStyles() && shown == horizontal(alignment) ? 1 : 0);
        return canChangeStyles();
    }
    return true;
}

ScalingScrollView* TextView::scrollView() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<ScalingScrollView*>(w)) return scroll;
    return nullptr;
}

// --- Rich or plain -------------------------------------------------------------------

void TextView::setRichText(bool rich, const QFont& plainFont)
{
    if (rich == m_rich) {
        if (!rich && plainFont != QFont()) document()->setDefaultFont(plainFont);
        return;
    }
    m_rich = rich;
    setAcceptRichText(rich);
    if (!rich) {
        // One undo step: the text with no formats.
        const QString text = toPlainText();
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.setCharFormat(QTextCharFormat());
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.insertText(text);
        cursor.endEditBlock();
        if (plainFont != QFont()) document()->setDefaultFont(plainFont);
    }
    // Going rich does not bring up the ruler by itself: it stays only if it was already visible
    // and m_usesRuler allows it. Going plain hides it.
    if (ScalingScrollView* scroll = scrollView()) scroll->setRulersVisible(rich && m_usesRuler && scroll->rulersVisible());
}

// --- Scale -----------------------------------------------------------------------------

void TextView::setScalePercent(double percent)
{
    // A NaN would pass through the clamp and spoil the later divisions by m_scale.
    if (!std::isfinite(percent)) return;
    const double clamped = std::clamp(percent, kMinScalePercent, kMaxScalePercent);
    const double scale = clamped / 100.0;
    if (scale == m_scale) return;
    // Keep the first visible character where it is.
    const Range visible = visibleRange();
    // visibleRange() above has to run with the old scale, since it hit-tests through m_scale. The
    // order from here matters too: the new width rewraps the text, and only then is the document
    // height right for updateHeight().
    m_scale = scale;
    updateLayoutWidth();
    updateHeight();
    viewport()->update();
    // This timer blinks the caret that paintEvent() draws when scaled; unscaled, QTextEdit blinks
    // its own.
    if (hasFocus() && scaled()) m_blinkTimer.start();
    if (!scaled()) m_blinkTimer.stop();
    if (!visible.isNotFound()) scrollRangeToVisible({visible.location, 0});
    emit scaleChanged(scalePercent());
    if (m_displayObserver) m_displayTimer.start();
}

void TextView::updateLayoutWidth()
{
    // The wrap width is in document units: a 600 pixel viewport wraps at 400 for scale 1.5 and at
    // 1200 for 0.5. Rounding down keeps scaled lines within the viewport. An unchanged width is
    // not set again, which spares a new layout.
    const int width = std::max(1, int(std::floor(viewport()->width() / m_scale)));
    if (lineWrapColumnOrWidth() != width) setLineWrapColumnOrWidth(width);
}

int TextView::scaledDocumentHeight() const
{
    const QSizeF size = document()->documentLayout()->documentSize();
    // Rounded up so that the last line is not cut: a height of 333.4 at scale 1.5 is 500.1 and
    // gives 501.
    return int(std::ceil(size.height() * m_scale));
}

void TextView::updateHeight()
{
    const int height = scaledDocumentHeight() + 2 * frameWidth();
    if (minimumHeight() != height) setMinimumHeight(height);
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // A new width may rewrap the text, change its height and so resize the view again; the
    // comparisons in updateLayoutWidth() and updateHeight() end the round once the values settle.
    updateLayoutWidth();
    if (m_displayObserver) m_displayTimer.start();
}

// --- Painting and events ----------------------------------------------------------------

QPointF TextView::toDocument(const QPointF& viewPoint) const
{
    // At scale 1.5 the view point (300, 150) is the document point (200, 100).
    return viewPoint / m_scale;
}

void TextView::paintEvent(QPaintEvent* event)
{
    if (!scaled()) {
        QTextEdit::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.scale(m_scale, m_scale);
    QAbstractTextDocumentLayout::PaintContext context;
    const QRectF dirty = QRectF(event->rect());
    context.clip = QRectF(dirty.topLeft() / m_scale, dirty.size() / m_scale);
    context.palette = palette();
    const bool editable = textInteractionFlags() & Qt::TextEditable;
    // Left unset, the cursor position makes the layout draw no caret: without focus, in a view
    // that is not editable, or in the dark half of a blink.
    if (hasFocus() && editable && m_cursorOn) context.cursorPosition = textCursor().position();
    const QList<QTextEdit::ExtraSelection> extra = extraSelections();
    for (const QTextEdit::ExtraSelection& s : extra)
        context.selections << QAbstractTextDocumentLayout::Selection{s.cursor, s.format};
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        QTextCharFormat selection;
        selection.setBackground(palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                QPalette::Highlight));
        selection.setForeground(palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                                QPalette::HighlightedText));
        context.selections << QAbstractTextDocumentLayout::Selection{cursor, selection};
    }
    painter.setClipRect(context.clip);
    document()->documentLayout()->draw(&painter, context);
}

void TextView::blink()
{
    m_cursorOn = !m_cursorOn;
    if (scaled()) viewport()->update(rectForRange(selectedRange()).adjusted(-4, -4, 4, 4));
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    m_cursorOn = true;
    if (scaled()) {
        m_blinkTimer.start();
        viewport()->update();
    }
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    m_blinkTimer.stop();
    if (scaled()) viewport()->update();
}

namespace {

QMouseEvent mappedMouse(const QMouseEvent* e, const QPointF& position)
{
    // Only the local position is replaced; the scene and global positions refer to the window and
    // the screen, which are not scaled.
    return QMouseEvent(e->type(), position, e->scenePosition(), e->globalPosition(), e->button(),
                       e->buttons(), e->modifiers(), e->pointingDevice());
}

} // namespace

// Hands QTextEdit a copy of the event at the unscaled position, so that hits and selections match
// what is drawn. The accepted flag is copied back because Qt looks at the original event when it
// decides whether to offer it to the parent. The four mouse handlers below are made from this.
#define ZARO_SCALED_MOUSE(Handler)                                                               \
    void TextView::Handler(QMouseEvent* event)                                                   \
    {                                                                                            \
        if (!scaled()) {                                                                         \
            QTextEdit::Handler(event);                                                           \
            return;                                                                              \
        }                                                                                        \
        QMouseEvent mapped = mappedMouse(event, toDocument(event->position()));                  \
        QTextEdit::Handler(&mapped);                                                             \
        event->setAccepted(mapped.isAccepted());                                                 \
        viewport()->update();                                                                    \
    }

ZARO_SCALED_MOUSE(mousePressEvent)
ZARO_SCALED_MOUSE(mouseMoveEvent)
ZARO_SCALED_MOUSE(mouseReleaseEvent)
ZARO_SCALED_MOUSE(mouseDoubleClickEvent)
#undef ZARO_SCALED_MOUSE

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!scaled()) {
        QTextEdit::contextMenuEvent(event);
        return;
    }
    QContextMenuEvent mapped(event->reason(), toDocument(event->pos()).toPoint(), event->globalPos(),
                             event->modifiers());
    QTextEdit::contextMenuEvent(&mapped);
    event->setAccepted(mapped.isAccepted());
}

void TextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!scaled()) {
        QTextEdit::dragEnterEvent(event);
        return;
    }
    QDragEnterEvent mapped(toDocument(event->position()).toPoint(), event->possibleActions(),
                           event->mimeData(), event->buttons(), event->modifiers());
    QTextEdit::dragEnterEvent(&mapped);
    // The answer to the drag is read from the original event, so both the chosen action and the
    // accepted flag are copied back; the move and drop handlers do the same.
    event->setDropAction(mapped.dropAction());
    event->setAccepted(mapped.isAccepted());
    viewport()->update();
}

void TextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!scaled()) {
        QTextEdit::dragMoveEvent(event);
        return;
    }
    QDragMoveEvent mapped(toDocument(event->position()).toPoint(), event->possibleActions(),
                          event->mimeData(), event->buttons(), event->modifiers());
    QTextEdit::dragMoveEvent(&mapped);
    event->setDropAction(mapped.dropAction());
    event->setAccepted(mapped.isAccepted());
    viewport()->update();
}

void TextView::dropEvent(QDropEvent* event)
{
    if (!scaled()) {
        QTextEdit::dropEvent(event);
        return;
    }
    QDropEvent mapped(toDocument(event->position()), event->possibleActions(), event->mimeData(),
                      event->buttons(), event->modifiers());
    QTextEdit::dropEvent(&mapped);
    event->setDropAction(mapped.dropAction());
    event->setAccepted(mapped.isAccepted());
    viewport()->update();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QVariant value = QTextEdit::inputMethodQuery(query);
    if (!scaled()) return value;
    // Rectangles, such as the caret's, are scaled so that an input method's window opens beside
    // the drawn text; answers of other types pass unchanged.
    if (value.metaType().id() == QMetaType::QRectF) {
        const QRectF r = value.toRectF();
        return QRectF(r.topLeft() * m_scale, r.size() * m_scale);
    }
    if (value.metaType().id() == QMetaType::QRect) {
        const QRect r = value.toRect();
        return QRect((QPointF(r.topLeft()) * m_scale).toPoint(),
                     (QSizeF(r.size()) * m_scale).toSize());
    }
    return value;
}

// --- Cursor, ranges and geometry -----------------------------------------------------------

void TextView::cursorMoved()
{
    m_cursorOn = true;
    if (scaled()) viewport()->update();
    // Without focus the cursor may be moved by code, and the scroll view then stays where it is.
    if (hasFocus()) {
        ScalingScrollView* scroll = scrollView();
        const QRect r = rectForRange(selectedRange());
        if (scroll && !r.isNull()) {
            const QPoint inScroll = mapTo(scroll->widget(), r.center());
            scroll->ensureVisible(inScroll.x(), inScroll.y(), 16, std::max(8, r.height()));
        }
    }
}

Range TextView::selectedRange() const
{
    const QTextCursor cursor = textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

void TextView::setSelectedRange(Range range)
{
    // characterCount() includes the final paragraph end, so "abc" counts 4 and has length 3.
    // Location 3, the end, is valid; 4 leaves the selection alone, and a range running past the
    // end is cut there.
    const qint64 length = document()->characterCount() - 1;
    if (range.isNotFound() || range.location < 0 || range.location > length) return;
    QTextCursor cursor(document());
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(std::min(range.end(), length)), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

qint64 TextView::characterIndexForPoint(const QPoint& point) const
{
    return document()->documentLayout()->hitTest(toDocument(QPointF(point)), Qt::FuzzyHit);
}

QRect TextView::rectForRange(Range range) const
{
    const qint64 length = document()->characterCount() - 1;
    if (range.isNotFound() || range.location < 0 || range.location > length) return QRect();
    QTextCursor start(document());
    start.setPosition(int(range.location));
    QRectF r = QTextEdit::cursorRect(start);
    // The result joins the carets at both ends. With the start at x 200 on one line and the end at
    // x 50 on the next, it spans x 50 to 200 over both lines, not their full width.
    if (range.length > 0) {
        QTextCursor end(document());
        end.setPosition(int(std::min(range.end(), length)));
        r = r.united(QTextEdit::cursorRect(end));
    }
    // cursorRect is in unscaled document coordinates (the view never
    // scrolls itself).
    return QRectF(r.topLeft() * m_scale, r.size() * m_scale).toAlignedRect();
}

Range TextView::visibleRange() const
{
    ScalingScrollView* scroll = scrollView();
    QRect area = rect();
    // The corners of the scroll view's viewport are mapped into this view and cut to it; without a
    // scroll view the whole view counts as visible.
    if (scroll && scroll->viewport()) {
        const QRect viewportArea = scroll->viewport()->rect();
        area = QRect(mapFrom(scroll->viewport(), viewportArea.topLeft()),
                     mapFrom(scroll->viewport(), viewportArea.bottomRight()))
                   .intersected(rect());
    }
    if (area.isEmpty() || document()->isEmpty()) return Range{0, 0};
    const qint64 first = characterIndexForPoint(area.topLeft());
    const qint64 last = characterIndexForPoint(area.bottomRight());
    if (first < 0) return Range{0, 0};
    const qint64 end = last < 0 ? document()->characterCount() - 1 : last;
    return Range{first, std::max<qint64>(0, end - first)};
}

void TextView::scrollRangeToVisible(Range range)
{
    ScalingScrollView* scroll = scrollView();
    const QRect r = rectForRange(range);
    if (!scroll || r.isNull()) return;
    const QPoint top = mapTo(scroll->widget(), r.topLeft());
    // Aims at the middle of the range's height, with a vertical margin of that height but at least
    // 24, so that a single line gets some room around it.
    scroll->ensureVisible(top.x(), top.y() + r.height() / 2, 16, std::max(r.height(), 24));
}

// --- Ruler ---------------------------------------------------------------------------------

void TextView::setUsesRuler(bool uses)
{
    m_usesRuler = uses;
    if (!uses) setRulerVisible(false);
}

bool TextView::isRulerVisible() const
{
    ScalingScrollView* scroll = scrollView();
    return scroll && scroll->rulersVisible();
}

void TextView::setRulerVisible(bool visible)
{
    ScalingScrollView* scroll = scrollView();
    if (!scroll) return;
    const bool show = visible && m_usesRuler;
    // Asking for a ruler while m_usesRuler is false counts as hiding it, and the signal goes out
    // only for a real change.
    if (scroll->rulersVisible() == show) return;
    scroll->setRulersVisible(show);
    emit rulerVisibilityChanged(show);
}

// --- Highlights and links -----------------------------------------------------------------

Range TextView::highlightStrings(const QStringList& strings, bool ignoreCase, bool wholeWords)
{
    removeHighlights();
    QTextDocument::FindFlags flags;
    if (!ignoreCase) flags |= QTextDocument::FindCaseSensitively;
    if (wholeWords) flags |= QTextDocument::FindWholeWords;
    QTextCharFormat format;
    format.setBackground(highlightBackground());
    Range first = kNotFoundRange;
    for (const QString& string : strings) {
        if (string.isEmpty()) continue;
        QTextCursor found = document()->find(string, 0, flags);
        // An empty match would be found at the same place again and again, so it ends the loop.
        while (!found.isNull() && found.hasSelection()) {
            const Range r{found.selectionStart(), found.selectionEnd() - found.selectionStart()};
            m_layoutManager->addTemporaryAttributes(format, r, TemporaryHighlightKind);
            // The strings are searched one after another, so the earliest place has to be
            // compared: for "b" then "a" in the text "a b", the range at 2 gives way to the one at
            // 0.
            if (first.isNotFound() || r.location < first.location) first = r;
            found = document()->find(string, found, flags);
        }
    }
    return first;
}

void TextView::removeHighlights()
{
    m_layoutManager->removeAllTemporaryAttributes(TemporaryHighlightKind);
}

QList<Range> TextView::highlightRanges() const
{
    return m_layoutManager->temporaryRanges(TemporaryHighlightKind);
}

bool TextView::findNextHighlight()
{
    const QList<Range> ranges = highlightRanges();
    if (ranges.isEmpty()) return false;
    const Range selected = selectedRange();
    // Kept when nothing lies further on, which wraps around. The loop relies on ascending
    // locations: with highlights at 3, 10 and 20, a selection at 10 moves to 20, a bare caret at
    // 10 takes 10 itself, and a selection at 20 goes to 3.
    Range next = ranges.first();
    for (const Range& r : ranges) {
        if (r.location > selected.location ||
            (r.location == selected.location && selected.length == 0)) {
            next = r;
            break;
        }
    }
    setSelectedRange(next);
    scrollRangeToVisible(next);
    return true;
}

bool TextView::findPreviousHighlight()
{
    const QList<Range> ranges = highlightRanges();
    if (ranges.isEmpty()) return false;
    const Range selected = selectedRange();
    // Wraps the other way: with highlights at 3, 10 and 20, a selection at 10 moves to 3 and one
    // at 3 goes to 20.
    Range previous = ranges.last();
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
        if (it->location < selected.location) {
            previous = *it;
            break;
        }
    }
    setSelectedRange(previous);
    scrollRangeToVisible(previous);
    return true;
}

void TextView::showFindIndicatorForRange(Range range)
{
    m_layoutManager->removeAllTemporaryAttributes(TemporaryFindKind);
    QTextCharFormat format;
    format.setBackground(QColor(255, 200, 0));
    format.setForeground(Qt::black);
    m_layoutManager->addTemporaryAttributes(format, range, TemporaryFindKind);
    // Starting a running timer begins its second anew, so an indicator that replaces another still
    // gets its full time.
    m_findIndicatorTimer.start();
}

void TextView::addTemporaryLink(const QUrl& url, Range range)
{
    m_layoutManager->addTemporaryLink(url, range, platform::linkColor());
}

QUrl TextView::linkAtCharacterIndex(qint64 index) const
{
    const qint64 length = document()->characterCount() - 1;
    if (index < 0 || index >= length) return QUrl();
    QTextCursor cursor(document());
    cursor.setPosition(int(index));
    // One character is selected so that charFormat() reads the one at index. A link in the text
    // itself wins over a temporary one at the same place.
    cursor.setPosition(int(index + 1), QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (format.isAnchor() && !format.anchorHref().isEmpty()) return QUrl(format.anchorHref());
    return m_layoutManager->temporaryLinkAtCharacterIndex(index);
}

// --- Display observer ----------------------------------------------------------------------

void TextView::registerDisplayObserver()
{
    // A second call must not connect the scroll bar twice. The view has to sit in its scroll view
    // by the first call, since the bar is connected only here.
    if (m_displayObserver) return;
    m_displayObserver = true;
    if (ScalingScrollView* scroll = scrollView()) {
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { m_displayTimer.start(); });
    }
    m_displayTimer.start();
}

void TextView::reportVisibleRange()
{
    if (m_displayObserver) emit willDisplayRange(visibleRange());
}

// --- Spelling --------------------------------------------------------------------------------------

bool TextView::isContinuousSpellCheckingEnabled() const
{
    return m_spelling && m_spelling->isActive();
}

void TextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    if (!m_spelling) {
        if (!enabled) return;
        // Made the first time checking is turned on and then kept; later calls only switch it.
        m_spelling = new SpellingHighlighter(document(), m_spellChecker ? m_spellChecker : SpellChecker::shared());
        return;
    }
    m_spelling->setActive(enabled);
}

void TextView::setSpellChecker(const SpellChecker* checker)
{
    // The checker can be chosen only before checking is first enabled, because the highlighter
    // receives it when it is made.
    if (m_spelling) return;
    m_spellChecker = checker;
}
