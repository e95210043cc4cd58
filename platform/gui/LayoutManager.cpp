/*
 * Lays temporary formats over a QTextEdit without changing its document. Each one is a run of text
 * cursor, format and kind; Qt moves the cursors with edits, so a run stays on its text and is
 * dropped once that text is gone. Removing from a range cuts runs at its borders. Changes end in
 * apply, which hands the view the complete list, so extra selections set on that view by other
 * code do not survive the next change.
 */
#include "platform/gui/LayoutManager.h"

#include <QtGui/QTextDocument>

#include <algorithm>

LayoutManager::LayoutManager(QTextEdit* textView) : QObject(textView), m_view(textView)
{
    // Runs that edits emptied are dropped.
    connect(textView->document(), &QTextDocument::contentsChanged, this, [this] {
        // The sizes are compared so that ordinary typing, which empties no run, does not set the
        // selections again.
        const size_t before = m_runs.size();
        m_runs.erase(std::remove_if(m_runs.begin(), m_runs.end(),
                                    [](const Run& r) { return !r.cursor.hasSelection(); }),
                     m_runs.end());
        if (m_runs.size() != before) apply();
    });
}

// Clips a range to the text and returns a null cursor when nothing is left. For "hello" the length
// is 5, so location 3 with length 10 selects 3 to 5, while location 5 gives null.
QTextCursor LayoutManager::cursorFor(Range range) const
{
    QTextDocument* document = m_view->document();
    const qint64 length = document->characterCount() - 1; // the final paragraph mark
    if (range.isNotFound() || range.length <= 0 || range.location < 0 || range.location >= length)
        return QTextCursor();
    const qint64 end = std::min(range.end(), length);
    QTextCursor cursor(document);
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(end), QTextCursor::KeepAnchor);
    return cursor;
}

void LayoutManager::addTemporaryAttributes(const QTextCharFormat& format, Range range,
                                           const QString& kind)
{
    QTextCursor cursor = cursorFor(range);
    // Nothing to mark or nothing to show: no run is stored and no signal sent.
    if (cursor.isNull() || format.properties().isEmpty()) return;
    m_runs.push_back({cursor, format, kind});
    apply();
}

void LayoutManager::overrideTemporaryAttributes(const QTextCharFormat& format, Range range)
{
    addTemporaryAttributes(format, range, TemporaryOverrideKind);
}

// Cuts each matching run in up to three pieces. Removing from location 4, length 3, a run over 2
// to 10 leaves 2 to 4 and 7 to 10 as they were, and 4 to 7 without the property. An empty kind
// matches runs of every kind.
void LayoutManager::removeTemporaryAttribute(int property, Range range, const QString& kind)
{
    const qint64 from = range.location;
    const qint64 to = range.end();
    // The pieces take the place of their run in the list; that order decides which format wins
    // where runs overlap.
    std::vector<Run> kept;
    for (Run& run : m_runs) {
        const qint64 a = run.cursor.selectionStart();
        const qint64 b = run.cursor.selectionEnd();
        // Ends are exclusive, so a run that merely touches the range is kept whole.
        if ((!kind.isEmpty() && run.kind != kind) || b <= from || a >= to ||
            !run.format.hasProperty(property)) {
            kept.push_back(run);
            continue;
        }
        // The parts outside the range keep everything.
        if (a < from) kept.push_back({cursorFor({a, from - a}), run.format, run.kind});
        if (b > to) kept.push_back({cursorFor({to, b - to}), run.format, run.kind});
        QTextCharFormat inside = run.format;
        inside.clearProperty(property);
        // A middle piece with no properties left would show nothing, so it is dropped.
        if (!inside.properties().isEmpty()) {
            const qint64 s = std::max(a, from), e = std::min(b, to);
            kept.push_back({cursorFor({s, e - s}), inside, run.kind});
        }
    }
    m_runs.swap(kept);
    apply();
}

// Cuts like removeTemporaryAttribute, but the part inside the range goes completely: 2 to 10 less
// 4 to 7 leaves two runs.
void LayoutManager::removeTemporaryAttributes(Range range, const QString& kind)
{
    const qint64 from = range.location;
    const qint64 to = range.end();
    std::vector<Run> kept;
    for (Run& run : m_runs) {
        const qint64 a = run.cursor.selectionStart();
        const qint64 b = run.cursor.selectionEnd();
        if ((!kind.isEmpty() && run.kind != kind) || b <= from || a >= to) {
            kept.push_back(run);
            continue;
        }
        if (a < from) kept.push_back({cursorFor({a, from - a}), run.format, run.kind});
        if (b > to) kept.push_back({cursorFor({to, b - to}), run.format, run.kind});
    }
    m_runs.swap(kept);
    apply();
}

void LayoutManager::removeAllTemporaryAttributes(const QString& kind)
{
    const size_t before = m_runs.size();
    m_runs.erase(std::remove_if(m_runs.begin(), m_runs.end(),
                                [&](const Run& r) { return kind.isEmpty() || r.kind == kind; }),
                 m_runs.end());
    // Listeners hear of it only when a run was really removed.
    if (m_runs.size() != before) apply();
}

QTextCharFormat LayoutManager::temporaryAttributesAtCharacterIndex(qint64 index,
                                                                   const QString& kind) const
{
    QTextCharFormat merged;
    for (const Run& run : m_runs) {
        if (!kind.isEmpty() && run.kind != kind) continue;
        // Formats merge in list order: where two runs set the same property, the later one wins.
        if (index >= run.cursor.selectionStart() && index < run.cursor.selectionEnd())
            merged.merge(run.format);
    }
    return merged;
}

// Here an empty kind is no wildcard; it matches only runs stored with an empty kind. Overlapping
// runs are listed separately, not joined.
QList<Range> LayoutManager::temporaryRanges(const QString& kind) const
{
    QList<Range> ranges;
    for (const Run& run : m_runs)
        if (run.kind == kind)
            ranges << Range{run.cursor.selectionStart(),
                            run.cursor.selectionEnd() - run.cursor.selectionStart()};
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.location < b.location; });
    return ranges;
}

void LayoutManager::addTemporaryLink(const QUrl& url, Range range, const QColor& color)
{
    QTextCharFormat format;
    format.setForeground(color);
    format.setFontUnderline(true);
    format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    // The address is stored in the run's format, from which temporaryLinkAtCharacterIndex reads it
    // back.
    format.setAnchor(true);
    format.setAnchorHref(url.toString());
    addTemporaryAttributes(format, range, TemporaryLinkKind);
}

QUrl LayoutManager::temporaryLinkAtCharacterIndex(qint64 index) const
{
    const QTextCharFormat format = temporaryAttributesAtCharacterIndex(index, TemporaryLinkKind);
    return format.isAnchor() ? QUrl(format.anchorHref()) : QUrl();
}

QList<QTextEdit::ExtraSelection> LayoutManager::extraSelections() const
{
    QList<QTextEdit::ExtraSelection> selections;
    for (const Run& run : m_runs)
        if (run.kind != TemporaryOverrideKind) selections << QTextEdit::ExtraSelection{run.cursor, run.format};
    // Overrides follow in a second pass, so they are drawn over the other kinds even when they
    // were added earlier.
    for (const Run& run : m_runs)
        if (run.kind == TemporaryOverrideKind) selections << QTextEdit::ExtraSelection{run.cursor, run.format};
    return selections;
}

void LayoutManager::apply()
{
    // The view is updated before the signal, so listeners find the new selections in place.
    m_view->setExtraSelections(extraSelections());
    emit temporaryAttributesChanged();
}
