/*
 * Holds one PDF as plain bytes and makes each edit by producing a new byte array from the old one.
 * A page edit checks its arguments, has a static function parse and rewrite the bytes with qpdf,
 * and passes the result to replaceData, which records the old version for undo. An empty result
 * stands for failure and leaves the document as it was. Each change of the bytes also drops the
 * cached Poppler document and the copy permission, reloads the shown QPdfDocument and then emits
 * documentEdited. Words, searches, links and annotations are read through Poppler, which is opened
 * on first use from the same bytes.
 */
#include "Zaro/windows/PdfPageDocument.h"

#include "Zaro/record/RecordPdfDocuments.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtPdf/QPdfDocument>

#include <poppler-qt6.h>
// qpdf's pointers as std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <typeinfo>

namespace {

// Undo keeps at most this many versions of the document, and older ones
// only while all of them together stay below kUndoBytes (the newest always).
constexpr int kUndoLevels = 32;
// 256 shifted left by 20 bits is 268,435,456 bytes, that is 256 MiB.
constexpr qint64 kUndoBytes = qint64(256) << 20;

// Drops versions from the front, where the oldest are. Three versions of 100 MiB make 300, so the
// first goes and 200 remain; a single version of 300 MiB stays, because the loop stops at one.
void trimUndo(QList<QByteArray>& versions)
{
    qint64 total = 0;
    for (const QByteArray& version : versions)
        total += version.size();
    while (versions.size() > 1 && (versions.size() > kUndoLevels || total > kUndoBytes)) {
        total -= versions.first().size();
        versions.removeFirst();
    }
}

// Takes the exception by reference, so typeid gives the class that was really thrown, not
// std::exception. The name's spelling depends on the compiler.
void logException(const char* operation, const std::exception& exception)
{
    platform::log(QStringLiteral("%1 (%2):\n%3\n%4")
                      .arg(QString::fromLatin1(operation), QStringLiteral("PdfPageDocument"),
                           QString::fromLatin1(typeid(exception).name()),
                           QString::fromLocal8Bit(exception.what())));
}

// A document read from memory: the bytes must outlive the reader.
struct Source {
    // Must be declared before pdf: members are destroyed in reverse order, so the reader goes
    // first and its memory after it. Holding the QByteArray also keeps the shared data alive when
    // the caller's array changes.
    QByteArray bytes;
    QPDF pdf;
    explicit Source(const QByteArray& data) : bytes(data)
    {
        // Set before parsing, since reading a damaged file can already produce warnings. Data that
        // can't be read at all makes processMemoryFile throw, so a Source is built inside a try
        // block.
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", bytes.constData(), size_t(bytes.size()));
    }
};

QByteArray written(QPDF& pdf)
{
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    // This constructor copies the data, so the result stays valid after the writer and its buffer
    // are gone.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                      qsizetype(buffer->getSize()));
}

// The pages, sorted, without duplicates; empty when one is out of range.
QList<int> checkedPages(const QList<int>& pages, int count)
{
    QList<int> sorted(pages.begin(), pages.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // After sorting, the two ends decide for all the pages. With a count of 5, {3, 1, 3} becomes
    // {1, 3}, while {1, 5} gives an empty list: one bad page rejects the whole request.
    if (sorted.isEmpty() || sorted.first() < 0 || sorted.last() >= count) return {};
    return sorted;
}

// The edges count as inside. The rectangle must have left <= right and top <= bottom, or nothing
// is inside; that is why link and annotation areas are normalised before they come here.
bool contains(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() <= rect.right() && point.y() >= rect.top() &&
           point.y() <= rect.bottom();
}

// The occurrences that run over a word hyphenated at a line end ("improv-"
// above "ing"), which the library's search misses: the index holds such a
// word whole, so a search for it must find it on the page too.
QList<QRectF> hyphenatedOccurrences(Poppler::Page& page, const QStringList& strings)
{
    QList<QRectF> found;
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = page.textList();
    // The page's words in reading order, a hyphenated line end joined, and
    // the word each character came from.
    QString text;
    // Runs parallel to text, one entry per character, with -1 for the spaces put between words.
    // Whatever is appended to text must be matched here, or the indexes below point to the wrong
    // words.
    QList<int> wordOfChar;
    bool joinsLines = false;
    for (size_t i = 0; i < words.size(); ++i) {
        QString word = words[i]->text();
        const bool last = i + 1 == words.size();
        // y grows downwards, so a next word that starts at or below this one's bottom edge is on a
        // later line.
        const bool lineEnds =
            !last && words[i + 1]->boundingBox().top() >= words[i]->boundingBox().bottom();
        const QString next = last ? QString() : words[i + 1]->text();
        // Joins only a letter before the hyphen with a small letter after it: "improv-" and "ing"
        // become one word, while "Jean-" above "Paul" and a lone dash stay as they are.
        const bool hyphenated = lineEnds && word.size() > 1 && word.endsWith(u'-') &&
                                word.at(word.size() - 2).isLetter() && !next.isEmpty() &&
                                next.at(0).isLower();
        if (hyphenated) {
            word.chop(1);
            joinsLines = true;
        }
        for (qsizetype c = 0; c < word.size(); ++c) wordOfChar << int(i);
        text += word;
        // No space follows a joined word, so its two halves stand side by side in text and a
        // search for the whole word matches.
        if (!hyphenated && !last) {
            text += u' ';
            wordOfChar << -1;
        }
    }
    // Without a joined line end there is nothing here that the ordinary search would miss.
    if (!joinsLines) return found;
    for (const QString& needle : strings) {
        // The text has single spaces between words, so runs of blanks in the search string are
        // reduced to match it.
        const QString wanted = needle.simplified();
        if (wanted.isEmpty()) continue;
        for (qsizetype at = text.indexOf(wanted, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(wanted, at + 1, Qt::CaseInsensitive)) {
            // Only what crosses a joined line end; the rest the search found.
            const int first = wordOfChar.value(at, -1);
            const int lastWord = wordOfChar.value(at + wanted.size() - 1, -1);
            if (first < 0 || lastWord < 0 || first == lastWord) continue;
            bool crosses = false;
            // Neighbouring characters from two different words occur only at a joined line end, as
            // ordinary words have a -1 between them. In "improving" from words 4 and 5, the "v"
            // has 4 and the "i" has 5, so it crosses; "two words" does not.
            for (qsizetype c = at; c + 1 < at + wanted.size(); ++c)
                if (wordOfChar[c] >= 0 && wordOfChar[c + 1] >= 0 && wordOfChar[c] != wordOfChar[c + 1])
                    crosses = true;
            if (!crosses) continue;
            // Adds the full box of each word touched, even when the match covers only part of it.
            // A word split over two lines thus gives two boxes.
            for (int w = first; w <= lastWord; ++w) found << words[size_t(w)]->boundingBox();
        }
    }
    return found;
}

} // namespace

PdfPageDocument::PdfPageDocument(QObject* parent) : QObject(parent) {}

PdfPageDocument::~PdfPageDocument()
{
    // The buffer is a member and is destroyed after this body, so a document still reading from it
    // is closed first. If the buffer was never opened, the shown document was not loaded from it
    // and is left alone.
    if (m_shown && m_buffer.isOpen()) m_shown->close();
}

// Starts a new document rather than an edit, so both undo lists are emptied. The data is parsed
// before anything is assigned; unreadable data returns false and keeps the current document and
// its history.
bool PdfPageDocument::setData(const QByteArray& data)
{
    const int count = pageCountOf(data);
    if (count < 0) return false;
    m_data = data;
    m_pageCount = count;
    m_undo.clear();
    m_redo.clear();
    m_poppler.reset();
    m_allowsCopying.reset();
    reloadShown();
    emit documentEdited();
    return true;
}

// Returns false when the file can't be read or isn't a readable PDF; the current document then
// stays.
bool PdfPageDocument::loadFile(const QString& path)
{
    // The same limit as every other reader of PDF records.
    const std::optional<QByteArray> data =
        platform::readRegularFile(path, zaro::kMaxPdfDocumentSize);
    return data && setData(*data);
}

void PdfPageDocument::setShownDocument(QPdfDocument* document)
{
    // The document shows these bytes already; it reloads after changes.
    m_shown = document;
}

// Expects m_data to hold the new bytes already. The signal goes out while the shown document is
// still open on the old ones, so directly connected receivers can still read its state.
void PdfPageDocument::reloadShown()
{
    if (!m_shown || m_data.isEmpty()) return;
    emit documentWillChange();
    // The shown document reads its pages from the buffer as it needs them.
    m_shown->close();
    // A QBuffer doesn't accept new data while open, so it is closed, filled and opened again, in
    // this order.
    m_buffer.close();
    m_buffer.setData(m_data);
    m_buffer.open(QIODevice::ReadOnly);
    m_shown->load(&m_buffer);
}

// The common end of every edit. Empty or unreadable bytes are refused before any member changes,
// which is how a failure caught in the static functions reaches the caller as false.
bool PdfPageDocument::replaceData(const QByteArray& data)
{
    const int count = data.isEmpty() ? -1 : pageCountOf(data);
    if (count < 0) return false;
    m_undo << m_data;
    trimUndo(m_undo);
    // A new edit starts from the current version, so versions undone earlier no longer follow from
    // it.
    m_redo.clear();
    m_data = data;
    m_pageCount = count;
    m_poppler.reset();
    m_allowsCopying.reset();
    reloadShown();
    emit documentEdited();
    return true;
}

// --- Page edits -------------------------------------------------------------------------------

bool PdfPageDocument::removePages(const QList<int>& pages)
{
    // Duplicates are removed before counting: of three pages, {0, 0, 2} means two and is allowed,
    // {0, 1, 2} is refused.
    const QList<int> checked = checkedPages(pages, m_pageCount);
    // A document keeps at least one page.
    if (checked.isEmpty() || checked.size() >= m_pageCount) return false;
    return replaceData(withPagesRemoved(m_data, checked));
}

bool PdfPageDocument::insertBlankPage(int index, const QSizeF& size)
{
    // An index equal to the page count appends. The sizes are tested as "not greater than 0" so
    // that NaN is refused too.
    if (index < 0 || index > m_pageCount || !(size.width() > 0) || !(size.height() > 0))
        return false;
    return replaceData(withBlankPage(m_data, index, size));
}

bool PdfPageDocument::rotatePages(const QList<int>& pages, int degrees)
{
    const QList<int> checked = checkedPages(pages, m_pageCount);
    if (checked.isEmpty() || degrees % 90 != 0) return false;
    return replaceData(withPagesRotated(m_data, checked, degrees));
}

bool PdfPageDocument::insertPages(int index, const QByteArray& pdf)
{
    // Fewer than one page covers both -1 for unreadable data and 0 for a document without pages.
    if (index < 0 || index > m_pageCount || pageCountOf(pdf) < 1) return false;
    return replaceData(withPagesInserted(m_data, index, pdf));
}

// Unlike the edits, this keeps the order and the repetitions of the list as given. One page out of
// range makes the whole copy empty.
QByteArray PdfPageDocument::copyOfPages(const QList<int>& pages) const
{
    if (pages.isEmpty()) return QByteArray();
    for (int page : pages)
        if (page < 0 || page >= m_pageCount) return QByteArray();
    return pagesOf(m_data, pages);
}

int PdfPageDocument::pageRotation(int page) const
{
    if (page < 0 || page >= m_pageCount) return 0;
    try {
        Source source(m_data);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source.pdf).getAllPages();
        // getAttribute also finds a rotation inherited from a parent node of the page tree; the
        // false leaves the file's objects unchanged, as this only reads.
        QPDFObjectHandle rotate = pages.at(size_t(page)).getAttribute("/Rotate", false);
        const int degrees = rotate.isInteger() ? int(rotate.getIntValue()) : 0;
        // Brings the angle into 0 to 359, as % keeps the sign in C++: -90 becomes 270, and 450
        // becomes 90.
        return ((degrees % 360) + 360) % 360;
    } catch (const std::exception& exception) {
        logException("pageRotation:", exception);
        return 0;
    }
}

// --- Undo ---------------------------------------------------------------------------------------

bool PdfPageDocument::undo()
{
    if (m_undo.isEmpty()) return false;
    m_redo << m_data;
    m_data = m_undo.takeLast();
    m_pageCount = pageCountOf(m_data);
    m_poppler.reset();
    m_allowsCopying.reset();
    reloadShown();
    emit documentEdited();
    return true;
}

bool PdfPageDocument::redo()
{
    if (m_redo.isEmpty()) return false;
    m_undo << m_data;
    m_data = m_redo.takeLast();
    m_pageCount = pageCountOf(m_data);
    m_poppler.reset();
    m_allowsCopying.reset();
    reloadShown();
    emit documentEdited();
    return true;
}

// Forgets the history only; the current bytes and what is shown stay.
void PdfPageDocument::removeAllUndoActions()
{
    m_undo.clear();
    m_redo.clear();
}

// --- qpdf on bytes
// ----------------------------------------------------------------------------------

int PdfPageDocument::pageCountOf(const QByteArray& pdf)
{
    // -1 means empty or unreadable, which callers must tell apart from a readable document with 0
    // pages.
    if (pdf.isEmpty()) return -1;
    try {
        Source source(pdf);
        return int(QPDFPageDocumentHelper(source.pdf).getAllPages().size());
    } catch (const std::exception& exception) {
        logException("pageCountOf:", exception);
        return -1;
    }
}

QByteArray PdfPageDocument::withPagesRemoved(const QByteArray& pdf, const QList<int>& pages)
{
    try {
        Source source(pdf);
        QPDFPageDocumentHelper helper(source.pdf);
        // Taken before any removal, so the page numbers keep meaning the original positions
        // throughout the loop.
        const std::vector<QPDFPageObjectHelper> all = helper.getAllPages();
        const QList<int> checked = checkedPages(pages, int(all.size()));
        if (checked.isEmpty()) return QByteArray();
        for (auto it = checked.crbegin(); it != checked.crend(); ++it)
            helper.removePage(all.at(size_t(*it)));
        return written(source.pdf);
    } catch (const std::exception& exception) {
        logException("deleteSelectedPages:", exception);
        return QByteArray();
    }
}

QByteArray PdfPageDocument::withBlankPage(const QByteArray& pdf, int index, const QSizeF& size)
{
    try {
        Source source(pdf);
        QPDFPageDocumentHelper helper(source.pdf);
        const std::vector<QPDFPageObjectHelper> all = helper.getAllPages();
        if (index < 0 || index > int(all.size())) return QByteArray();
        // Lower left corner 0, 0, then width and height in points with two decimals: a width of
        // 595.276 is written as 595.28.
        QPDFObjectHandle mediaBox = QPDFObjectHandle::newArray(
            {QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
             QPDFObjectHandle::newReal(size.width(), 2),
             QPDFObjectHandle::newReal(size.height(), 2)});
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", mediaBox);
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&source.pdf, std::string()));
        // The page tree refers to its pages by reference, so the dictionary has to become an
        // indirect object first.
        QPDFPageObjectHelper blank(source.pdf.makeIndirectObject(page));
        // At the end there is no page to insert before, and all.at(index) would throw; the page is
        // appended instead.
        if (index == int(all.size()))
            helper.addPage(blank, false);
        else
            helper.addPageAt(blank, true, all.at(size_t(index)));
        return written(source.pdf);
    } catch (const std::exception& exception) {
        logException("insertBlankPage:", exception);
        return QByteArray();
    }
}

QByteArray PdfPageDocument::withPagesRotated(const QByteArray& pdf, const QList<int>& pages,
                                             int degrees)
{
    try {
        Source source(pdf);
        std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(source.pdf).getAllPages();
        const QList<int> checked = checkedPages(pages, int(all.size()));
        if (checked.isEmpty()) return QByteArray();
        // The true makes the turn relative: a page already at 90 and turned by 90 ends at 180.
        // Negative degrees turn left.
        for (int page : checked)
            all.at(size_t(page)).rotatePage(degrees, true);
        return written(source.pdf);
    } catch (const std::exception& exception) {
        logException(degrees < 0 ? "rotateLeft:" : "rotateRight:", exception);
        return QByteArray();
    }
}

QByteArray PdfPageDocument::withPagesInserted(const QByteArray& pdf, int index,
                                              const QByteArray& other)
{
    try {
        Source source(pdf);
        // Must live until the result is written, because qpdf may read the streams of pages taken
        // from another file only then.
        Source inserted(other);
        QPDFPageDocumentHelper helper(source.pdf);
        const std::vector<QPDFPageObjectHelper> all = helper.getAllPages();
        if (index < 0 || index > int(all.size())) return QByteArray();
        const std::vector<QPDFPageObjectHelper> pages =
            QPDFPageDocumentHelper(inserted.pdf).getAllPages();
        if (pages.empty()) return QByteArray();
        // Each page goes before the same original page, which keeps their order: X and Y inserted
        // at 1 into A, B give A, X, B and then A, X, Y, B.
        for (const QPDFPageObjectHelper& page : pages) {
            if (index == int(all.size()))
                helper.addPage(page, false);
            else
                helper.addPageAt(page, true, all.at(size_t(index)));
        }
        return written(source.pdf);
    } catch (const std::exception& exception) {
        logException("paste:", exception);
        return QByteArray();
    }
}

QByteArray PdfPageDocument::pagesOf(const QByteArray& pdf, const QList<int>& pages)
{
    try {
        Source source(pdf);
        const std::vector<QPDFPageObjectHelper> all =
            QPDFPageDocumentHelper(source.pdf).getAllPages();
        // As with inserted pages, source has to outlive the writing of this copy.
        QPDF copy;
        copy.emptyPDF();
        QPDFPageDocumentHelper helper(copy);
        for (int page : pages) {
            if (page < 0 || page >= int(all.size())) return QByteArray();
            helper.addPage(all.at(size_t(page)), false);
        }
        return written(copy);
    } catch (const std::exception& exception) {
        logException("copy:", exception);
        return QByteArray();
    }
}

// --- Permissions, text and annotations ---------------------------------------------------------

Poppler::Document* PdfPageDocument::poppler() const
{
    if (!m_poppler && !m_data.isEmpty()) {
        m_poppler = Poppler::Document::loadFromData(m_data);
        if (m_poppler && m_poppler->isLocked()) m_poppler.reset();
    }
    return m_poppler.get();
}

bool PdfPageDocument::allowsCopying() const
{
    if (m_data.isEmpty()) return false;
    // Asked by every validation of a copy item: read once per version.
    if (!m_allowsCopying) {
        try {
            Source source(m_data);
            m_allowsCopying = source.pdf.allowExtractAll();
        } catch (const std::exception& exception) {
            logException("allowsCopying", exception);
            // A failure is remembered as "not allowed", so an unreadable version isn't parsed
            // again at each question.
            m_allowsCopying = false;
        }
    }
    return *m_allowsCopying;
}

std::optional<PdfPageDocument::Word> PdfPageDocument::wordAt(int page, const QPointF& point) const
{
    Poppler::Document* document = poppler();
    if (!document || page < 0 || page >= document->numPages()) return std::nullopt;
    const std::unique_ptr<Poppler::Page> shown = document->page(page);
    if (!shown) return std::nullopt;
    // Word boxes are in points on the page, and the point must be too. The first box that contains
    // it wins.
    for (const std::unique_ptr<Poppler::TextBox>& box : shown->textList())
        if (contains(box->boundingBox(), point)) return Word{box->text(), box->boundingBox()};
    return std::nullopt;
}

// Gathers the boxes of all search strings page by page, sorts them from top to bottom and left to
// right, and unites overlapping ones. Searching for "note" and "notebook" thus gives one match on
// the word "notebook", not two.
QList<PdfPageDocument::Match> PdfPageDocument::findOccurrences(const QStringList& strings) const
{
    QList<Match> found;
    Poppler::Document* document = poppler();
    if (!document) return found;
    for (int page = 0; page < document->numPages(); ++page) {
        const std::unique_ptr<Poppler::Page> shown = document->page(page);
        if (!shown) continue;
        QList<QRectF> boxes;
        for (const QString& needle : strings)
            if (!needle.trimmed().isEmpty())
                boxes << shown->search(needle, Poppler::Page::IgnoreCase);
        boxes << hyphenatedOccurrences(*shown, strings);
        std::sort(boxes.begin(), boxes.end(), [](const QRectF& a, const QRectF& b) {
            return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
        });
        QList<Match> onPage;
        for (const QRectF& box : boxes) {
            auto overlapping = std::find_if(onPage.begin(), onPage.end(), [&](const Match& m) {
                // Boxes that merely share an edge don't intersect and stay separate matches.
                return m.bounds.intersects(box);
            });
            if (overlapping != onPage.end())
                overlapping->bounds = overlapping->bounds.united(box);
            else
                onPage << Match{page, box, QString()};
        }
        // Read only after uniting, so the text belongs to the final bounds; simplified() turns
        // line breaks into single spaces.
        for (Match& match : onPage)
            match.text = shown->text(match.bounds).simplified();
        found << onPage;
    }
    return found;
}

QUrl PdfPageDocument::linkAt(int page, const QPointF& point) const
{
    Poppler::Document* document = poppler();
    if (!document || page < 0 || page >= document->numPages()) return QUrl();
    const std::unique_ptr<Poppler::Page> shown = document->page(page);
    if (!shown) return QUrl();
    const QSizeF size = shown->pageSizeF();
    if (size.isEmpty()) return QUrl();
    // Poppler gives link areas as fractions of the page, so the point is scaled to match: (306,
    // 396) on a page of 612 x 792 becomes (0.5, 0.5). The empty size was ruled out above to avoid
    // dividing by zero.
    const QPointF relative(point.x() / size.width(), point.y() / size.height());
    for (const std::unique_ptr<Poppler::Link>& link : shown->links()) {
        // Only addresses: launch and script actions are never followed.
        if (link->linkType() != Poppler::Link::Browse) continue;
        if (!contains(link->linkArea().normalized(), relative)) continue;
        const QUrl url(static_cast<const Poppler::LinkBrowse*>(link.get())->url());
        // An unusable address doesn't end the search; another link under the point may still
        // answer.
        if (url.isValid() && !url.isEmpty()) return url;
    }
    return QUrl();
}

int PdfPageDocument::annotationAt(int page, const QPointF& point) const
{
    Poppler::Document* document = poppler();
    if (!document || page < 0 || page >= document->numPages()) return -1;
    const std::unique_ptr<Poppler::Page> shown = document->page(page);
    if (!shown) return -1;
    const QSizeF size = shown->pageSizeF();
    if (size.isEmpty()) return -1;
    const QPointF relative(point.x() / size.width(), point.y() / size.height());
    const std::vector<std::unique_ptr<Poppler::Annotation>> annotations = shown->annotations();
    for (size_t i = 0; i < annotations.size(); ++i) {
        const Poppler::Annotation& annotation = *annotations[i];
        // Links are skipped but still counted, so the result is a position in the page's full
        // list, as removeAnnotation expects. With a link first and a note second, a hit on the
        // note returns 1.
        if (annotation.subType() == Poppler::Annotation::ALink) continue;
        if (contains(annotation.boundary().normalized(), relative)) return int(i);
    }
    return -1;
}

// Removes the annotation in the cached Poppler document, has that written out as new bytes and
// hands them to replaceData, so the removal can be undone like a page edit.
bool PdfPageDocument::removeAnnotation(int page, int index)
{
    Poppler::Document* document = poppler();
    if (!document || page < 0 || page >= document->numPages() || index < 0) return false;
    const std::unique_ptr<Poppler::Page> shown = document->page(page);
    if (!shown) return false;
    std::vector<std::unique_ptr<Poppler::Annotation>> annotations = shown->annotations();
    if (index >= int(annotations.size()) ||
        annotations[size_t(index)]->subType() == Poppler::Annotation::ALink)
        return false;
    // The page destroys the annotation it removes.
    shown->removeAnnotation(annotations[size_t(index)].release());
    QByteArray changed;
    QBuffer out(&changed);
    out.open(QIODevice::WriteOnly);
    std::unique_ptr<Poppler::PDFConverter> converter = document->pdfConverter();
    converter->setOutputDevice(&out);
    // Without this option the converter writes the document as it was loaded, with the annotation
    // still in it.
    converter->setPDFOptions(Poppler::PDFConverter::WithChanges);
    if (!converter->convert()) {
        platform::log(QStringLiteral("PdfPageDocument: The annotation could not be removed (%1).")
                          .arg(int(converter->lastError())));
        m_poppler.reset(); // drop the changed copy: the bytes stay as they were
        return false;
    }
    return replaceData(changed);
}

// Writes the current version and leaves the undo lists alone. error may be null; otherwise it is
// overwritten on success as well, so the return value tells whether writing worked.
bool PdfPageDocument::writeToFile(const QString& path, QString* error) const
{
    if (m_data.isEmpty() || path.isEmpty()) {
        if (error) *error = QStringLiteral("nothing to write");
        return false;
    }
    QString reason;
    const bool ok = platform::FileSystem::replaceFile(path, m_data, &reason);
    if (!ok)
        platform::log(QStringLiteral("PdfPageDocument: Cannot write '%1' (%2).").arg(path, reason));
    if (error) *error = reason;
    return ok;
}
