/*
 * Opens PDF data, counts its notes and makes PDF data from images. Both readers first let
 * refused() turn data away, then run the library through runPdfWorkWithin under a time limit. The
 * work leaves its outcome in a shared heap object, which the caller reads only when the work ended
 * in time. Making a PDF of an image takes neither step: it hands back PDF data the image already
 * has, or draws one page.
 */
#include "Zaro/record/RecordPdfDocuments.h"

#include "Classes/images/ImageDrawing.h"
#include "Classes/images/PdfGuards.h"
#include "platform/Log.h"

#include <QtCore/QBuffer>
#include <QtCore/QThread>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPdf/QPdfDocument>

#include <poppler-qt6.h>

namespace zaro {

namespace {

// The phrase in what completes "Can't ... a PDF document" in the log. Empty data is refused
// without a log line.
bool refused(const QByteArray& data, const char* what)
{
    if (data.isEmpty()) return true;
    if (varno::checkPdfPageTree(data) == varno::PdfPageTree::Loop) {
        platform::log(QStringLiteral("Can't %1 a PDF document of %2 bytes: its page tree "
                                     "contains itself")
                          .arg(QLatin1String(what))
                          .arg(data.size()));
        return true;
    }
    // Work that overran its limit may still occupy the library, so nothing new is started while
    // that lasts.
    if (varno::isPdfLibraryStuck()) {
        platform::log(QStringLiteral("Can't %1 a PDF document: the PDF library is still busy "
                                     "with an earlier one")
                          .arg(QLatin1String(what)));
        return true;
    }
    return false;
}

} // namespace

std::unique_ptr<QPdfDocument> openPdfDocument(const QByteArray& data)
{
    if (refused(data, "open")) return nullptr;
    // After a timeout this function returns while the work may still be running. The lambda
    // therefore holds its own share of the result slot and its own copy of data; references to
    // locals would dangle.
    auto made = std::make_shared<std::unique_ptr<QPdfDocument>>();
    QThread* owner = QThread::currentThread();
    const double seconds = varno::pdfPictureTimeLimits().openSeconds;
    if (!varno::runPdfWorkWithin(seconds, [made, data, owner] {
            auto document = std::make_unique<QPdfDocument>();
            // The document reads from the buffer without owning it. As its child, the buffer lives
            // as long as the document and moves to the other thread with it.
            auto* buffer = new QBuffer(document.get());
            buffer->setData(data);
            buffer->open(QIODevice::ReadOnly);
            // A buffer holds all the data, so the document is read at once.
            document->load(buffer);
            // Returning here leaves *made null, which the caller reports as no readable PDF. A
            // document without pages counts as unreadable too.
            if (document->status() != QPdfDocument::Status::Ready || document->pageCount() < 1)
                return;
            // A QObject can only be pushed to another thread from the one it lives on, so this has
            // to happen here, before the document is handed over.
            document->moveToThread(owner);
            *made = std::move(document);
        })) {
        platform::log(QStringLiteral("Gave up opening a PDF document of %1 bytes: the PDF "
                                     "library took more than %2 seconds")
                          .arg(data.size())
                          .arg(seconds));
        return nullptr;
    }
    if (!*made) {
        platform::log(QStringLiteral("Can't open a PDF document of %1 bytes: it is no readable PDF")
                          .arg(data.size()));
        return nullptr;
    }
    return std::move(*made);
}

int numberOfPdfNotes(const QByteArray& data)
{
    if (refused(data, "read the notes of")) return -1;
    // Stays -1 until the last page is done, so 0 means a PDF that was read and has no notes. Data
    // that does not load and documents still locked by a password keep the -1.
    auto count = std::make_shared<int>(-1);
    const double seconds = varno::pdfPictureTimeLimits().openSeconds;
    if (!varno::runPdfWorkWithin(seconds, [count, data] {
            const std::unique_ptr<Poppler::Document> document =
                Poppler::Document::loadFromData(data);
            if (!document || document->isLocked()) return;
            int notes = 0;
            for (int i = 0, n = document->numPages(); i < n; ++i) {
                const std::unique_ptr<Poppler::Page> page = document->page(i);
                if (!page) continue;
                for (const std::unique_ptr<Poppler::Annotation>& annotation : page->annotations()) {
                    // Two highlights, a stamp and a link on a page add 3: the link falls to the
                    // default case.
                    switch (annotation->subType()) {
                    case Poppler::Annotation::AText:
                    case Poppler::Annotation::ALine:
                    case Poppler::Annotation::AGeom:
                    case Poppler::Annotation::AHighlight:
                    case Poppler::Annotation::AStamp:
                    case Poppler::Annotation::AInk:
                    case Poppler::Annotation::ACaret:
                        ++notes;
                        break;
                    default:
                        break;
                    }
                }
            }
            *count = notes;
        })) {
        platform::log(QStringLiteral("Gave up reading the notes of a PDF document of %1 bytes: "
                                     "the PDF library took more than %2 seconds")
                          .arg(data.size())
                          .arg(seconds));
        return -1;
    }
    return *count;
}

QByteArray pdfDataOfImage(const varno::Image& image)
{
    if (const auto rep = varno::PDFImageRep(image)) {
        if (!rep->PDFRepresentation().isEmpty()) return rep->PDFRepresentation();
    }
    if (const auto eps = varno::EPSImageRep(image)) {
        if (const auto pdf = varno::initPDFImageRep(*eps))
            if (!pdf->PDFRepresentation().isEmpty()) return pdf->PDFRepresentation();
    }
    const QSizeF size = image.size();
    // Written as !(x > 0) so that a NaN side is turned away along with zero and negative ones.
    if (!(size.width() > 0.0) || !(size.height() > 0.0) || image.representations().isEmpty())
        return QByteArray();
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At this resolution the rectangle drawn below covers the page: a 200-point side is 200
        // units. At the writer's default of 1200 units to the inch it would shrink to 12 points.
        writer.setResolution(72); // one unit is one point
        writer.setPageSize(QPageSize(size, QPageSize::Point));
        // Margins would move the painter's origin inward and push the picture off the page's far
        // edges.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("Zaro"));
        QPainter painter;
        if (!painter.begin(&writer)) return QByteArray();
        varno::GraphicsContext context(&painter, false);
        varno::drawBestRepresentationInRect(image, context, QRectF(QPointF(0, 0), size));
        painter.end();
    }
    return pdf;
}

} // namespace zaro
