// The text view's editing: zoom per content type, rich/plain switching,
// summarising, splitting, the counts line, ruler units, markup colouring,
// the edits that mark the window modified, and drops of records and files
// that become links.
#include "Zaro/windows/TextViewZaro.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/AttributedString.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ScalingScrollView.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/StringTables.h"

#include <QtCore/QFileInfo>
#include <QtGui/QTextBlock>
#include <QtPdf/QPdfDocument>
#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextDocumentFragment>

#include <exception>

// The type under which the drag now over a view would be dropped as links, empty for an ordinary
// drop. linkDropUpdate() sets it and dropEvent() reads it; all text views share it, which works
// because one drag runs at a time.
QString ZaroTextView::s_pendingLinkDrop;

namespace {

QString localized(const QString& key) { return platform::localizedStringInTable(nullptr, key); }
ZaroPreferences& prefs() { return ZaroPreferences::standardPreferences(); }

const QString kRecordType = QStringLiteral("Zaro2RecordPboardType");
const QString kCustomViewType = QStringLiteral("ZaroCustomViewPboardType");
const QString kFilesType = QStringLiteral("NSFilenamesPboardType");

// Only letters and digits make words, so "don't" counts as two.
bool isWordCharacter(QChar c) { return c.isLetterOrNumber(); }
bool isParagraphSeparator(QChar c) { return c == u'\n' || c == QChar::ParagraphSeparator || c == u'\r'; }

} // namespace

namespace {

// One copy of the setting for all text views, so that updating pictures need not ask the
// preferences each time.
bool s_displayPDF = false;

// Filled by the constructor and emptied by the destructor, so a change of the setting reaches the
// open views and no destroyed one.
QSet<ZaroTextView*>& liveTextViews()
{
    static QSet<ZaroTextView*> views; // for the process
    return views;
}

// The setting, once, and its changes from then on.
void followDisplayPDFSetting()
{
    static bool following = false;
    if (following) return;
    // Guards the connection, since the constructor and displaysPDFDocuments() both call this; a
    // second connection would run every change twice.
    following = true;
    ZaroPreferences& preferences = prefs();
    s_displayPDF = preferences.displayPDFDocuments();
    QObject::connect(&preferences, &ZaroPreferences::displayPDFDocumentsDidChange, &preferences,
                     [](bool display) { ZaroTextView::setDisplayPDFDocuments(display); });
}

QImage firstPageOfPDF(const QByteArray& data)
{
    // Declared before the document because locals are destroyed in reverse order: the document
    // reads from the buffer and must go first. A buffer is not a sequential device, so the load is
    // done when the status is read.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    if (pdf.status() != QPdfDocument::Status::Ready || pdf.pageCount() < 1) return QImage();
    // At the page's own size, one point a pixel.
    const QSize size = pdf.pagePointSize(0).toSize().boundedTo(QSize(2000, 2000));
    if (size.isEmpty()) return QImage();
    QImage page = pdf.render(0, size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The sheet's edge, as a page lies on the text.
    QPainter painter(&page);
    painter.setPen(QColor(160, 160, 160));
    // A pen one pixel wide draws its right and bottom lines at x + width and y + height, so the
    // rectangle is made one smaller to keep them inside the image.
    painter.drawRect(page.rect().adjusted(0, 0, -1, -1));
    return page;
}

} // namespace

void ZaroTextView::setDisplayPDFDocuments(bool display)
{
    s_displayPDF = display;
    for (ZaroTextView* view : liveTextViews()) view->updateAttachmentPictures();
}

bool ZaroTextView::displaysPDFDocuments()
{
    followDisplayPDFSetting();
    return s_displayPDF;
}

// Exchanges attachment icons for first pages of PDFs or back, by putting another image under the
// same resource name; the text itself stays as it is. m_attachmentIcons holds the icons put aside,
// so a name found there is one whose page is now showing.
void ZaroTextView::updateAttachmentPictures(int from, int to)
{
    QTextDocument* shown = document();
    // The flag stops a second run while the pictures are being laid out again.
    if (!shown || m_updatingPictures) return;
    const bool display = displaysPDFDocuments();
    QList<std::pair<int, int>> changed;
    for (QTextBlock block = shown->findBlock(qMax(0, from)); block.isValid(); block = block.next()) {
        // Works by whole paragraphs: the walk starts at the one holding the first position and
        // ends after the last one that begins within the range. A negative end means up to the end
        // of the document.
        if (to >= 0 && block.position() > to) break;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            const QString name = fragment.charFormat().toImageFormat().name();
            const QUrl url(name);
            const bool replaced = m_attachmentIcons.contains(name);
            // Equal values mean that the wanted picture is already there, so repeated calls cost
            // no rendering.
            if (display == replaced) continue;
            const QByteArray data = platform::attachmentData(*shown, name);
            // Judged by the first bytes of the data, so other attachments keep their icon whatever
            // they are called.
            if (!data.startsWith("%PDF-")) continue;
            if (display) {
                const QImage page = firstPageOfPDF(data);
                if (page.isNull()) continue;
                // The icon must be saved before the next line, which overwrites it under the same
                // name.
                m_attachmentIcons.insert(name, shown->resource(QTextDocument::ImageResource, url));
                shown->addResource(QTextDocument::ImageResource, url, page);
            } else {
                // take() also removes the entry, so the name counts as showing its icon again.
                shown->addResource(QTextDocument::ImageResource, url, m_attachmentIcons.take(name));
            }
            // Only noted here and marked after the walk, so that no layout runs while the blocks
            // are being iterated.
            changed.append({fragment.position(), fragment.length()});
        }
    }
    // Laid out again at the picture's size; no edit of the text.
    m_updatingPictures = true;
    for (const auto& [position, length] : changed) shown->markContentsDirty(position, length);
    m_updatingPictures = false;
}

ZaroTextView::ZaroTextView(QWidget* parent) : TextView(parent)
{
    liveTextViews().insert(this);
    // Must come before followDocument(), which may already draw pictures by the setting.
    followDisplayPDFSetting();
    setMouseTracking(true);
    followDocument();
    // The tab may give the view another document (rich text): follow it.
    connect(this, &QTextEdit::textChanged, this, &ZaroTextView::followDocument);
    // Moving the caret without a selection sends only cursorPositionChanged, so both signals are
    // needed; some changes are then reported twice, which merely refreshes the same text.
    connect(this, &QTextEdit::selectionChanged, this, &ZaroTextView::selectionDidChange);
    connect(this, &QTextEdit::cursorPositionChanged, this, &ZaroTextView::selectionDidChange);
    // Views showing markup source register for display reports: colour it.
    connect(this, &TextView::willDisplayRange, this, [this] {
        if (displayObserverRegistered() && !m_markup) setMarkupColoring(true);
    });
}

ZaroTextView::~ZaroTextView() { liveTextViews().remove(this); }

// --- Counts -----------------------------------------------------------------------------------------

TextCounts ZaroTextView::countsOfRanges(const QString& text, const QList<Range>& ranges)
{
    // Adds up all ranges, each cut to the text. "ab c\nd" as one range gives 2 lines, 3 words and
    // 6 characters. Each range starts outside a word, so a word cut by two adjoining ranges counts
    // in both.
    TextCounts counts;
    for (const Range& r : ranges) {
        const qsizetype start = std::clamp<qsizetype>(r.location, 0, text.size());
        // The lower bound is start, so a negative length gives an empty range and never a negative
        // count.
        const qsizetype end = std::clamp<qsizetype>(qsizetype(r.location) + r.length, start, text.size());
        counts.characters += end - start;
        // An empty range adds no line, so an empty text has 0 lines, not 1.
        if (end == start) continue;
        qint64 paragraphs = 1;
        bool inWord = false;
        for (qsizetype i = start; i < end; ++i) {
            const QChar c = text[i];
            if (isParagraphSeparator(c)) {
                // "\r\n" ends one paragraph; a separator at the very end opens none.
                if (c == u'\r' && i + 1 < end && text[i + 1] == u'\n') continue;
                // "a\r\nb" has 2 lines, because the '\r' is skipped and the '\n' counts; "a\n" has
                // 1, because nothing of the range follows the separator.
                if (i + 1 < end) ++paragraphs;
            }
            const bool word = isWordCharacter(c);
            if (word && !inWord) ++counts.words;
            inWord = word;
        }
        counts.lines += paragraphs;
    }
    return counts;
}

// Counts the selection, or the whole text when nothing is selected.
QString textViewInfo(const QTextEdit* view)
{
    if (!view) return QString();
    const QString text = view->toPlainText();
    const QTextCursor cursor = view->textCursor();
    QList<Range> ranges;
    if (cursor.hasSelection())
        ranges << makeRange(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    else
        ranges << makeRange(0, text.size());
    const TextCounts counts = ZaroTextView::countsOfRanges(text, ranges);
    QString format = localized(QStringLiteral("%d lines, %d words, %d characters"));
    // Each number replaces the first "%d" still left, so a translation must name lines, words and
    // characters in this order. With fewer placeholders the remaining values are left out.
    for (qint64 value : {counts.lines, counts.words, counts.characters}) {
        const qsizetype at = format.indexOf(QLatin1String("%d"));
        if (at < 0) break;
        format.replace(at, 2, QString::number(value));
    }
    return format;
}

QString ZaroTextView::info() const { return textViewInfo(this); }

void ZaroTextView::selectionDidChange()
{
    ZaroWindow* w = zaroWindow();
    if (!w || !isCurrentTextView() || !w->navigationBar()) return;
    w->navigationBar()->updateInfoForTab(w->currentZaroTab());
}

// --- Zoom, ruler ------------------------------------------------------------------------------------

double ZaroTextView::setScalePercentForType(double percent, int type)
{
    // The preferences may return another value than the one asked for; that value goes to both the
    // view and the caller, so all three agree.
    const double stored = prefs().setScalePercent(percent, type);
    setScalePercent(stored);
    return stored;
}

QString ZaroTextView::rulerUnitName(int units)
{
    // 2 has no case of its own: it gives points, as does any unknown number.
    switch (units) {
    case 0: return QStringLiteral("Centimeters");
    case 1: return QStringLiteral("Inches");
    case 3: return QStringLiteral("Picas");
    default: return QStringLiteral("Points");
    }
}

void ZaroTextView::setRulerUnits()
{
    if (ScalingScrollView* scroll = scrollView()) scroll->setMeasurementUnits(rulerUnitName(prefs().rulerUnits()));
}

// --- Rich or plain --------------------------------------------------------------------------------------

void ZaroTextView::toggleRichText(QObject* sender)
{
    (void)sender;
    ZaroWindow* w = zaroWindow();
    if (!isRichText()) {
        // Read before the conversion. Going to rich text loses nothing and needs no question, and
        // an empty document is not marked as modified.
        const bool empty = document()->isEmpty();
        setRichText(true);
        if (!empty && w) w->setModified(true);
    } else if (!document()->isEmpty()) {
        platform::AlertRequest request;
        request.title = localized(QStringLiteral("Convert document to plain text?"));
        request.defaultButton = localized(QStringLiteral("OK"));
        request.alternateButton = localized(QStringLiteral("Cancel"));
        request.message = localized(QStringLiteral("Converting will lose fonts, colors, and other text styles in the document."));
        // The sheet may end after the view is gone; the guarded pointer is then null and the
        // answer is dropped.
        QPointer<ZaroTextView> self(this);
        platform::beginAlertSheet(window(), request, [self](int returnCode) {
            if (self) self->didEndToggleRichSheet(returnCode);
        });
        // Nothing has changed yet: didEndToggleRichSheet() converts and resets the tab's
        // attributes if the answer is OK.
        return;
    } else {
        // An empty rich document has no styles to lose, so it becomes plain without a question.
        setRichText(false, prefs().plainFont());
    }
    if (ZaroTab* tab = zaroTab()) tab->resetRichTextAttributes();
}

void ZaroTextView::didEndToggleRichSheet(int returnCode)
{
    if (returnCode != platform::AlertDefaultReturn) return;
    // The direction comes from the view's state when the sheet ends, not from when it was opened.
    const bool toRich = !isRichText();
    setRichText(toRich, toRich ? QFont() : prefs().plainFont());
    if (!toRich) {
        QPalette pal = palette();
        pal.setColor(QPalette::Base, prefs().plainBackgroundColor());
        setPalette(pal);
    }
    if (ZaroWindow* w = zaroWindow()) w->setModified(true);
    if (ZaroTab* tab = zaroTab()) tab->resetRichTextAttributes();
}

void ZaroTextView::summarize(QObject* sender)
{
    (void)sender;
    const QString summary = KBase2::summarizeText(textCursor().selectedText());
    if (summary.isEmpty() || isReadOnly()) {
        beep();
        return;
    }
    // Inserting replaces the selection, so the summary takes the place of the text it was made
    // from.
    textCursor().insertText(summary);
}

// --- Splitting ---------------------------------------------------------------------------------------------

bool ZaroTextView::canSplitDocument() const
{
    if (isReadOnly() || displayObserverRegistered()) return false;
    const qint64 location = textCursor().position();
    // Strictly inside the text, so both parts have content: "abc" can be split at 1 and 2, not at
    // 0 or 3.
    return location > 0 && location < qint64(toPlainText().size());
}

QVariantMap ZaroTextView::splitDocument()
{
    if (!canSplitDocument()) return {};
    QTextCursor cursor = textCursor();
    // The split is at the caret, which may be either end of a selection; the selected text itself
    // has no other part in it.
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QVariantMap part;
    if (isRichText())
        part.insert(QStringLiteral("html"), cursor.selection().toHtml());
    // Both forms are taken before the removal below, which empties the cursor's selection. Plain
    // text is there in any case, HTML only for rich text.
    part.insert(QStringLiteral("text"), cursor.selection().toPlainText());
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    setTextCursor(cursor);
    return part;
}

// --- Markup colouring -----------------------------------------------------------------------------------------

MarkupHighlighter::MarkupHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

// Colours one block at a time. The block state is the sole link between blocks: when it changes,
// the highlighter base class goes on to the next block, so opening or closing a remark recolours
// what follows.
void MarkupHighlighter::highlightBlock(const QString& text)
{
    // States: 0 text, 1 inside a remark that goes on in the next block.
    QTextCharFormat tag, first, second, remark, meta;
    tag.setForeground(tagColor());
    first.setForeground(firstAttributeColor());
    second.setForeground(secondAttributeColor());
    remark.setForeground(remarkColor());
    meta.setForeground(metaTagColor());
    qsizetype i = 0;
    // The first block has a previous state of -1 and so starts as text.
    if (previousBlockState() == 1) {
        const qsizetype end = text.indexOf(QLatin1String("-->"));
        if (end < 0) {
            setFormat(0, int(text.size()), remark);
            setCurrentBlockState(1);
            return;
        }
        // The three characters of the end mark belong to the remark.
        setFormat(0, int(end + 3), remark);
        i = end + 3;
    }
    // A block keeps its state from the last pass, so one that used to lie inside a remark must be
    // set back here.
    setCurrentBlockState(0);
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'<', i);
        if (open < 0) break;
        if (text.mid(open, 4) == QLatin1String("<!--")) {
            // The search starts behind the opening mark, so the dashes of "<!-->" do not close the
            // remark they open.
            const qsizetype end = text.indexOf(QLatin1String("-->"), open + 4);
            if (end < 0) {
                setFormat(int(open), int(text.size() - open), remark);
                setCurrentBlockState(1);
                return;
            }
            setFormat(int(open), int(end + 3 - open), remark);
            i = end + 3;
            continue;
        }
        qsizetype close = text.indexOf(u'>', open + 1);
        // A tag left open is coloured up to the end of the block. The state stays 0, so the next
        // block starts as text.
        if (close < 0) close = text.size() - 1;
        // Declarations such as "<!DOCTYPE" and "<?xml" get one colour for name and attributes;
        // only their quoted values differ.
        const bool isMeta = open + 1 < text.size() && (text[open + 1] == u'!' || text[open + 1] == u'?');
        // The tag name, then attribute names and their values.
        qsizetype k = open + 1;
        while (k <= close && !text[k].isSpace() && text[k] != u'>') ++k;
        setFormat(int(open), int(k - open), isMeta ? meta : tag);
        // In <a href="x"> the name takes positions 0 and 1, href 3 to 6, the quoted value 8 to 10
        // and the closing bracket 11. Each branch moves k forward, so the loop ends.
        while (k < close) {
            if (text[k] == u'"' || text[k] == u'\'') {
                const QChar quote = text[k];
                qsizetype end = text.indexOf(quote, k + 1);
                // A quote that is missing or lies beyond the first '>' ends the value just before
                // that bracket. This also keeps k from running past the tag.
                if (end < 0 || end > close) end = close - 1;
                setFormat(int(k), int(end + 1 - k), second);
                k = end + 1;
            } else if (!text[k].isSpace() && text[k] != u'=' && text[k] != u'/') {
                const qsizetype start = k;
                while (k < close && !text[k].isSpace() && text[k] != u'=') ++k;
                setFormat(int(start), int(k - start), isMeta ? meta : first);
            } else {
                ++k;
            }
        }
        if (close < text.size()) setFormat(int(close), 1, isMeta ? meta : tag);
        i = close + 1;
    }
}

void ZaroTextView::setMarkupColoring(bool on)
{
    // Repeated calls with the same value do nothing, so no second highlighter comes onto the
    // document. Deleting the highlighter also takes its colours off the text.
    if (on && !m_markup) {
        m_markup = new MarkupHighlighter(document());
    } else if (!on && m_markup) {
        delete m_markup;
        m_markup = nullptr;
    }
}

// --- Edits ------------------------------------------------------------------------------------------------

void ZaroTextView::followDocument()
{
    // Runs on every text change, so the usual case of an unchanged document must leave at once.
    if (m_document == document()) return;
    // Without this, edits of the former document would still reach this view.
    if (m_document) disconnect(m_document, &QTextDocument::contentsChange, this, &ZaroTextView::contentsChange);
    m_document = document();
    connect(m_document, &QTextDocument::contentsChange, this, &ZaroTextView::contentsChange);
    // The text as last seen, against which contentsChange() tells edits from mere colour changes;
    // rich text does without it.
    m_plainCache = isRichText() ? QString() : toPlainText();
    // The saved icons belong to the former document. They must go before the update, which would
    // otherwise take equal names for pages already shown.
    m_attachmentIcons.clear();
    updateAttachmentPictures();
}

void ZaroTextView::contentsChange(int position, int removed, int added)
{
    // Pictures drawn anew change nothing of the text.
    if (m_updatingPictures) return;
    if (added > 0 && isRichText()) updateAttachmentPictures(position, position + added);
    const QString text = toPlainText();
    bool characters = true;
    if (!isRichText()) {
        // Plain text: colour changes alone do not count.
        const QString now = text.mid(position, added);
        // A colour change is reported as text removed and added at equal length. Colouring "bcd"
        // in "abcdef" gives 3 and 3 with the same letters, so it is no edit; putting "xyz" there
        // differs from the cache and is one.
        characters = removed != added || m_plainCache.mid(position, removed) != now;
        if (m_plainCache.size() >= position) m_plainCache.replace(position, removed, now);
        // Reported lengths can differ from the plain text's, as with the document's final
        // separator. If the sizes disagree after the replacement, the whole text is copied again.
        if (m_plainCache.size() != text.size()) m_plainCache = text;
    } else {
        // In rich text style changes count as edits too, so characters stays true and nothing
        // needs comparing.
        m_plainCache.clear();
    }
    m_displayOnlyChange = !characters;
    // Done before the checks below, so read-only views get their attributes too.
    if (shouldUpdateTemporaryLinkAttributes() && added > 0) updateTemporaryLinkAttributes(makeRange(position, added));
    if (shouldUpdateTemporaryAttributes() && added > 0) updateTemporaryAttributes(makeRange(position, added));
    ZaroWindow* w = zaroWindow();
    if (!w || !isCurrentTextView() || isReadOnly()) return;
    ZaroTab* tab = zaroTab();
    if (!tab || !tab->isEditable()) return;
    if (characters) {
        w->setModified(true);
    } else if (!isRichText() && !displayObserverRegistered() && !tab->isFullScreenView() &&
               !w->isFullScreenWindow()) {
        // A colour given to one plain text becomes the colour of every plain text.
        QTextCursor first(document());
        // A cursor reports the format of the character before it, so position 1 gives that of the
        // first character. An empty text has none, and an invalid colour is passed on.
        first.setPosition(text.isEmpty() ? 0 : 1);
        const QColor foreground = text.isEmpty() ? QColor() : first.charFormat().foreground().color();
        prefs().setPlainForegroundColor(foreground, palette().color(QPalette::Base));
    }
}

void ZaroTextView::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    // Shift is not among the excluded modifiers, as many keyboards need it for the double quote.
    if (usesSmartQuotes() && !isReadOnly() && (typed == QLatin1String("\"") || typed == QLatin1String("'")) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QTextCursor cursor = textCursor();
        const QString text = toPlainText();
        // The start of the selection, because the quote replaces it. In say "hi" the first quote
        // follows a blank and opens, the second follows a letter and closes; the apostrophe in
        // don't becomes a closing single quote.
        const qint64 at = cursor.selectionStart();
        // Opening after a blank, an opening bracket or at the start; closing otherwise.
        const bool opening = at == 0 || text[at - 1].isSpace() || QStringLiteral("([{<").contains(text[at - 1]);
        const bool doubled = typed == QLatin1String("\"");
        const QChar quote = doubled ? (opening ? QChar(0x201C) : QChar(0x201D))
                                    : (opening ? QChar(0x2018) : QChar(0x2019));
        cursor.insertText(QString(quote));
        setTextCursor(cursor);
        // The base class must not see the key, or it would add the straight quote as well.
        return;
    }
    TextView::keyPressEvent(event);
}

void ZaroTextView::showFindIndicatorForStringRange(const QString& range)
{
    // "{location, length}", the form a delayed perform carries.
    static const QRegularExpression form(QStringLiteral("^\\{\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\}$"));
    // "{12, 5}" gives location 12 and length 5. The form admits digits only, so neither can be
    // negative, and any other text is ignored.
    const QRegularExpressionMatch match = form.match(range.trimmed());
    if (!match.hasMatch()) return;
    showFindIndicatorForRange(makeRange(match.captured(1).toLongLong(), match.captured(2).toLongLong()));
}

// --- Drops -------------------------------------------------------------------------------------------------

bool ZaroTextView::isRecordDrop(const QMimeData* mime)
{
    if (!mime) return false;
    const std::unique_ptr<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithMimeData(mime);
    const QStringList types = pasteboard ? pasteboard->types() : QStringList();
    return types.contains(kRecordType) || types.contains(kCustomViewType);
}

bool ZaroTextView::isFileDrop(const QMimeData* mime)
{
    // The empty list is ruled out first because the loop would let it pass. A single URL that is
    // not a local file disqualifies the whole drop.
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return false;
    for (const QUrl& url : mime->urls())
        if (!url.isLocalFile()) return false;
    return true;
}

bool ZaroTextView::qualifiesAsLinkDrop(const QMimeData* mime, bool rich, Qt::DropActions possible)
{
    // Plain text cannot carry a link's address in its format, so there these drops stay ordinary
    // ones.
    if (!rich || !(isRecordDrop(mime) || isFileDrop(mime))) return false;
    quint32 mask = platform::dragOperationMaskForDropActions(possible);
    // Qt's move stands for the platform's generic operation here.
    if (mask & platform::DragOperationGeneric) mask &= ~quint32(platform::DragOperationMove);
    // Compared as a whole, not bit by bit: a source that offers link together with copy matches
    // neither value and gets the ordinary drop.
    return mask == platform::DragOperationLink ||
           mask == (platform::DragOperationCopy | platform::DragOperationGeneric);
}

// Runs on entering and on every move, so the pending type keeps up when the offered actions change
// during the drag. Data with both records and files counts as records.
bool ZaroTextView::linkDropUpdate(QDropEvent* event)
{
    if (qualifiesAsLinkDrop(event->mimeData(), isRichText(), event->possibleActions())) {
        s_pendingLinkDrop = isRecordDrop(event->mimeData()) ? kRecordType : kFilesType;
        event->setDropAction(Qt::LinkAction);
        event->accept();
        return true;
    }
    s_pendingLinkDrop.clear();
    return false;
}

void ZaroTextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (linkDropUpdate(event)) return;
    TextView::dragEnterEvent(event);
}

void ZaroTextView::dragMoveEvent(QDragMoveEvent* event)
{
    // A negative index, given for a point without a character, is raised to 0 so that the caret
    // has a valid place.
    if (linkDropUpdate(event)) {
        // The caret follows the pointer, as in an ordinary drop.
        setSelectedRange(makeRange(std::max<qint64>(0, characterIndexForPoint(event->position().toPoint())), 0));
        return;
    }
    TextView::dragMoveEvent(event);
}

void ZaroTextView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // The type is shared by all text views; left standing, it would make a later drop look like a
    // link drop.
    s_pendingLinkDrop.clear();
    TextView::dragLeaveEvent(event);
}

void ZaroTextView::dropEvent(QDropEvent* event)
{
    // Goes by what the last enter or move decided. The link branch returns before the base class,
    // which would otherwise insert the dropped content as well.
    if (!s_pendingLinkDrop.isEmpty()) {
        const bool done = performLinkOperation(event->mimeData(), event->position().toPoint());
        s_pendingLinkDrop.clear();
        if (done) {
            event->setDropAction(Qt::LinkAction);
            event->accept();
        } else {
            event->ignore();
        }
        return;
    }
    TextView::dropEvent(event);
    s_pendingLinkDrop.clear();
}

bool ZaroTextView::canInsertFromMimeData(const QMimeData* source) const
{
    // Lets the record types through in addition to what the base class takes.
    return isRecordDrop(source) || TextView::canInsertFromMimeData(source);
}

bool ZaroTextView::performLinkOperation(const QMimeData* mime, const QPoint& position)
{
    const QString text = toPlainText();
    const qint64 index = characterIndexForPoint(position);
    // An index equal to the length is allowed and appends the links at the end.
    if (index < 0 || index > qint64(text.size())) return false;
    QTextCursor at(document());
    at.setPosition(int(index));
    QTextCharFormat base;
    if (index >= qint64(text.size())) {
        base = currentCharFormat();
    } else {
        // The format is that of the character behind the drop point: for index 5 the cursor goes
        // to 6, whose format is that of character 5, and then back. At the end there is no such
        // character, so the typing format serves.
        at.setPosition(int(index) + 1);
        base = at.charFormat();
        at.setPosition(int(index));
    }
    // A drop inside an existing link would otherwise carry its address on to the line breaks. The
    // link format is copied after this, so only the dropped titles become links.
    base.setAnchor(false);
    base.setAnchorHref(QString());
    QTextCharFormat link = base;
    link.setForeground(linkColor());
    link.setFontUnderline(true);
    link.setAnchor(true);

    struct Piece {
        QString title;
        QString href;
    };
    QList<Piece> pieces;
    try {
        if (isRecordDrop(mime)) {
            std::unique_ptr<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithMimeData(mime);
            QList<KRecord*> records;
            if (pasteboard) records = DragAndDropServices::shared().droppedRecords(*pasteboard);
            // Tried only when the first way gave no records. Each UUID is looked up in the view's
            // own database first and then through KBase2; one that is not found is skipped.
            if (records.isEmpty() && pasteboard) {
                // The record views' own form: the UUIDs of the records.
                KBase2* own = kbase();
                for (const QVariant& uuid : pasteboard->propertyListForType(kRecordType).toList()) {
                    KRecord* r = own ? own->recordWithUUID(uuid.toString()) : nullptr;
                    if (!r) r = KBase2::recordWithUUIDInKBases(uuid.toString(), false);
                    if (r) records << r;
                }
            }
            for (KRecord* r : records) pieces << Piece{r->title(), r->referenceURL().absoluteString()};
        } else {
            // A file named "a b.txt" keeps that name as its title, while its address ends in
            // "a%20b.txt".
            for (const QUrl& url : mime->urls())
                pieces << Piece{QFileInfo(url.toLocalFile()).fileName(), url.toString(QUrl::FullyEncoded)};
        }
    } catch (const std::exception& e) {
        // The exception must not leave through Qt's event handling. Links gathered before it are
        // still inserted below.
        platform::log(QStringLiteral("%1 (%2):\n%3\n%4")
                          .arg(QStringLiteral("performLinkOperationForDraggingInfo:type:"),
                               QStringLiteral("TextView"), QStringLiteral("std::exception"),
                               QString::fromLocal8Bit(e.what())));
    }
    if (!pieces.isEmpty() && !isReadOnly()) {
        QTextCursor cursor(document());
        cursor.setPosition(int(index));
        // One edit block for all links, so a single undo takes the whole drop back.
        cursor.beginEditBlock();
        for (int i = 0; i < pieces.size(); ++i) {
            // The break between two links has the base format; with the link format it would
            // belong to the link before it.
            if (i > 0) cursor.insertText(QStringLiteral("\n"), base);
            link.setAnchorHref(pieces[i].href);
            cursor.insertText(pieces[i].title, link);
        }
        cursor.endEditBlock();
        setTextCursor(cursor);
        // Must follow setTextCursor(), which takes over the format of the last link. Text typed
        // next is then not part of that link.
        setCurrentCharFormat(base);
    }
    return true;
}
