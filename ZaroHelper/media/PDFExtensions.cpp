/*
 * Turns PDF bytes into a dictionary of text, page count, document attributes and first-page size.
 * Data passes an emptiness test, a page tree check and a test for a stuck library before QtPdf
 * sees it; then one timed piece of work opens it for the attributes, and a second, if page text is
 * wanted, opens it again and walks the pages. Both hand results back through shared state that the
 * work keeps alive itself, since it can outlast the caller's wait. The walk also serves callers
 * that already hold an open document.
 */
#include "ZaroHelper/media/PDFExtensions.h"

#include "Classes/images/PdfGuards.h"
#include "Classes/text/StringComparison.h"
#include "ZaroHelper/channel/HelperValue.h"
#include "ZaroHelper/imexport/VarnoImExport.h"
#include "platform/Log.h"
#include "platform/Rtfd.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace varno {

// The timer sits behind a shared pointer, so copies of the returned function go on counting from
// the same start.
PdfClock defaultPdfClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->nsecsElapsed() / 1e9; };
}

namespace {

// "{w, h}", as sizes are written in result dictionaries.
QString sizeString(double width, double height)
{
    // Up to 15 significant digits without trailing zeros: 612 by 792 gives "{612, 792}", and 595.5
    // keeps its fraction.
    return QStringLiteral("{%1, %2}").arg(width, 0, 'g', 15).arg(height, 0, 'g', 15);
}

} // namespace

namespace {

// Walks the pages as fixedAndNormalizedStringUsingTimeout describes, handing
// each non-empty page's text (with its "\n") to take; stops early when
// stop answers true before a page.
void walkPageTexts(const QPdfDocument& self, double budget, const PdfClock& clock,
                   const std::function<void(const QString&)>& take,
                   const std::function<bool()>& stop = {})
{
    const int pages = self.pageCount();
    // An empty clock means a fresh default one. Just differences between readings are used, so an
    // injected clock may start at any value.
    const PdfClock now = clock ? clock : defaultPdfClock();
    const bool timed = budget > 0;
    const double start = timed ? now() : 0.0;
    // getAllText is not a const member, although the walk is offered for const documents.
    auto& document = const_cast<QPdfDocument&>(self);
    for (int i = 0; i < pages; ++i) {
        // Asked between pages, as a page already being read cannot be interrupted.
        if (stop && stop()) break;
        const double pageStart = timed ? now() : 0.0;
        try {
            QString page = document.getAllText(i).text();
            // Emptiness is judged on the raw text. The newline is added after both clean-up calls,
            // so they see the page's own text alone.
            if (!page.isEmpty()) {
                joinHyphenatedWords(page);
                fixAndNormalizeString(page);
                page += QLatin1Char('\n');
                take(page);
            }
        } catch (...) {
            // A page that cannot be read adds nothing.
        }
        if (timed) {
            const double end = now();
            // The last page's time is counted twice, as a forecast for the next one. With a budget
            // of 60, a 10 s page ending at 50 s stops the walk (50 + 10), while a 9 s page ending
            // there lets it go on (59).
            if ((end - start) + (end - pageStart) >= budget) break;
        }
    }
}

} // namespace

QString fixedAndNormalizedStringUsingTimeout(const QPdfDocument& self, double budget,
                                             const PdfClock& clock)
{
    const int pages = self.pageCount();
    if (pages <= 0) return QString();
    QString text;
    // A guess of 2048 characters a page spares repeated growth: 10 pages reserve 20,480. The cap
    // keeps a huge page count from asking for more than 204,800,000.
    text.reserve(qsizetype(std::min(pages, 100000)) * 2048);
    walkPageTexts(self, budget, clock, [&text](const QString& page) { text += page; });
    return text;
}

QString fixedAndNormalizedString(const QPdfDocument& self)
{
    // A budget of 0 turns timing off, so every page is visited however long it takes.
    return fixedAndNormalizedStringUsingTimeout(self, 0);
}

QVariantMap documentAttributes(const QPdfDocument& self)
{
    using F = QPdfDocument::MetaDataField;
    static const std::pair<F, const char*> fields[] = {
        {F::Title, "Title"},
        {F::Author, "Author"},
        {F::Subject, "Subject"},
        {F::Keywords, "Keywords"},
        {F::Creator, "Creator"},
        {F::Producer, "Producer"},
        {F::CreationDate, "CreationDate"},
        {F::ModificationDate, "ModDate"},
    };
    QVariantMap attributes;
    for (const auto& [field, key] : fields) {
        const QVariant value = self.metaData(field);
        // Dates stay QDateTime values and other fields become strings, so readers of the map must
        // expect both. Invalid dates and empty strings leave their key out.
        if (value.typeId() == QMetaType::QDateTime) {
            if (value.toDateTime().isValid()) attributes.insert(QLatin1String(key), value);
        } else if (!value.toString().isEmpty()) {
            attributes.insert(QLatin1String(key), value.toString());
        }
    }
    return attributes;
}

namespace {

// What the library told of a document when it opened it.
struct OpenedPdf {
    // These defaults count as unreadable in pdfDictionary, so a result that was never filled in is
    // refused rather than taken for an empty document.
    QPdfDocument::Error error = QPdfDocument::Error::Unknown;
    QPdfDocument::Status status = QPdfDocument::Status::Null;
    QVariantMap attributes;
    int pages = 0;
    QSizeF firstPage;
};

// Member order matters: buffer points at data, and document reads from buffer. Destruction runs in
// reverse, so the document goes before what it reads from.
struct LoadedPdf {
    QByteArray data;
    QBuffer buffer{&data};
    QPdfDocument document;
    explicit LoadedPdf(const QByteArray& bytes) : data(bytes)
    {
        // The buffer has to be open for reading before the document is given it.
        buffer.open(QIODevice::ReadOnly);
        // A buffer holds all the data, so QtPdf reads it synchronously.
        document.load(&buffer);
    }
};

// The text of the pages, read on a thread of its own; past the budget and
// the grace, the pages read by then.
QString pageTextWithin(const QByteArray& pdf, double budget, const PdfClock& clock,
                       const PdfTimeLimits& limits)
{
    // The mutex guards text and pages, which the worker changes while the caller may be reading
    // them; abandoned is atomic and is read without the lock.
    struct Progress {
        std::mutex mutex;
        QString text;
        int pages = 0;
        std::atomic<bool> abandoned{false};
    };
    // Owned by both the caller and the work, so a worker that comes back after this function has
    // returned still writes to live memory.
    auto progress = std::make_shared<Progress>();
    const bool finished =
        runPdfWorkWithin(budget + limits.textGraceSeconds, [pdf, budget, clock, progress] {
            // The worker opens its own document from its own copy of the bytes. This loading
            // counts towards the real-time limit but not the budget, which starts with the walk: a
            // budget of 60 and a grace of 10 allow 70 s in all.
            LoadedPdf loaded(pdf);
            walkPageTexts(
                loaded.document, budget, clock,
                [&progress](const QString& page) {
                    std::lock_guard<std::mutex> lock(progress->mutex);
                    progress->text += page;
                    ++progress->pages;
                },
                [&progress] { return progress->abandoned.load(); });
        });
    // Needed even after a timeout, when the worker may be adding a page at this moment. The
    // returned copy is made before the lock is released, so it ends on a whole page.
    std::lock_guard<std::mutex> lock(progress->mutex);
    if (!finished) {
        // Makes a late worker stop before its next page instead of walking the rest for nobody.
        progress->abandoned = true;
        platform::log(QStringLiteral("PDF text of %1 bytes stopped after %2 pages: the PDF "
                                     "library took more than %3 seconds")
                          .arg(pdf.size())
                          .arg(progress->pages)
                          .arg(budget + limits.textGraceSeconds));
    }
    return progress->text;
}

} // namespace

std::optional<QVariantMap> pdfDictionary(bool attributed, const QByteArray& pdf,
                                         const QString& file, bool size,
                                         const PdfTextContentSource& textContent,
                                         const PdfClock& clock, const PdfTimeLimits& limits)
{
    if (pdf.isEmpty()) return std::nullopt;
    // Has to come before any QtPdf call, because loading such a tree would not return.
    if (checkPdfPageTree(pdf) == PdfPageTree::Loop) {
        platform::log(QStringLiteral("PDF data of %1 bytes was not opened: its page tree contains "
                                     "itself")
                          .arg(pdf.size()));
        return std::nullopt;
    }
    if (isPdfLibraryStuck()) {
        platform::log(QStringLiteral("PDF data of %1 bytes was not opened: the PDF library is "
                                     "still busy with an earlier document")
                          .arg(pdf.size()));
        return std::nullopt;
    }
    // Read only once the work has finished in time. After a timeout the worker may still be
    // writing here, so that path returns without touching it.
    auto opened = std::make_shared<OpenedPdf>();
    const bool inTime = runPdfWorkWithin(limits.openSeconds, [pdf, opened] {
        LoadedPdf loaded(pdf);
        opened->error = loaded.document.error();
        opened->status = loaded.document.status();
        opened->attributes = documentAttributes(loaded.document);
        opened->pages = loaded.document.pageCount();
        if (opened->pages > 0) opened->firstPage = loaded.document.pagePointSize(0);
    });
    if (!inTime) {
        platform::log(QStringLiteral("PDF data of %1 bytes was given up: the PDF library took "
                                     "more than %2 seconds to open it")
                          .arg(pdf.size())
                          .arg(limits.openSeconds));
        return std::nullopt;
    }
    const QPdfDocument::Error error = opened->error;
    // A password-protected document is an answer, not a failure: it gives the locked flag and a
    // page count of 0, without text or size.
    const bool locked = error == QPdfDocument::Error::IncorrectPassword;
    // QtPdf reports a document whose page tree is empty with the error
    // status but no error code: that is a document without pages.
    const QPdfDocument::Status status = opened->status;
    const bool readable =
        error == QPdfDocument::Error::None &&
        (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error);
    if (!locked && !readable) {
        platform::log(QStringLiteral("PDF data of %1 bytes could not be opened (error %2)")
                          .arg(pdf.size())
                          .arg(int(error)));
        return std::nullopt;
    }
    const QVariantMap& attributes = opened->attributes;
    // Zero for a locked document also keeps the size branch below from running.
    const int pages = locked ? 0 : opened->pages;
    QVariantMap result;
    if (locked) {
        result.insert(QLatin1String(kImExportLockedKey), true);
    } else {
        QVariant text;
        // Attributed text is made from the pages alone; file and textContent play no part in it.
        if (attributed) {
            const QString plain =
                pages > 0 ? pageTextWithin(pdf, kPdfTextBudget, clock, limits) : QString();
            if (!plain.isEmpty()) {
                QTextDocument rich;
                rich.setPlainText(plain);
                text =
                    QVariant::fromValue(helper::AttributedText{platform::Rtfd::flatData(rich, {})});
            }
        } else {
            QString plain;
            // The other source is asked when there is a file name, a source, and a producer that
            // does not mention Ghostscript in any case. It runs on the calling thread, outside the
            // PDF time limits.
            if (!file.isNull()) {
                const QString producer = attributes.value(QStringLiteral("Producer")).toString();
                if (!producer.contains(QLatin1String("Ghostscript"), Qt::CaseInsensitive) &&
                    textContent) {
                    const QString content = textContent(file);
                    // Null means the source has no answer and leaves plain null, which sends the
                    // work on to the pages below.
                    if (!content.isNull()) {
                        plain = content;
                        joinHyphenatedWords(plain);
                        fixAndNormalizeString(plain);
                    }
                }
            }
            if (plain.isNull() && pages > 0)
                plain = pageTextWithin(pdf, kPdfTextBudget, clock, limits);
            if (!plain.isEmpty()) text = plain;
        }
        // Text that came out empty leaves the variant invalid, so the key is missing rather than
        // holding an empty string.
        if (text.isValid()) result.insert(QLatin1String(kImExportStringKey), text);
    }
    result.insert(QLatin1String(kImExportPageCountKey), pages);
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        result.insert(it.key(), it.value());
    if (size && pages > 0) {
        // The page size in points serves as both size and pixel size, one pixel to a point, as
        // nothing is rendered here.
        const QSizeF box = opened->firstPage;
        const QString s = sizeString(box.width(), box.height());
        result.insert(QLatin1String(kImExportSizeKey), s);
        result.insert(QLatin1String(kImExportPixelSizeKey), s);
        result.insert(QLatin1String(kImExportAlphaKey), false);
    }
    return result;
}

} // namespace varno
