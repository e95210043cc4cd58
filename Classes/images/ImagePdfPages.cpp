// PDF pages for the image model, drawn by QtPdf. Loading the library installs
// the opener, so every PDF rep and PDF thumbnail finds it.
//
// The library can hang for ever on a damaged document and cannot be
// interrupted, so it opens documents and draws pages on threads of their own
// within time limits (PdfGuards.h); work that overruns is abandoned, and
// every later document is refused while it has not come back.

#include "Classes/images/ImageRepresentations.h"

#include "Classes/images/PdfGuards.h"
#include "platform/Log.h"

#include <QtCore/QBuffer>
#include <QtCore/QThread>
#include <QtPdf/QPdfDocument>

#include <atomic>
#include <memory>

namespace {

std::atomic<double> g_openSeconds{varno::PdfPictureTimeLimits().openSeconds};
std::atomic<double> g_pageSeconds{varno::PdfPictureTimeLimits().pageSeconds};

bool refusedWhileStuck(const char* what)
{
    if (!varno::isPdfLibraryStuck()) return false;
    platform::log(QStringLiteral("Can't %1: the PDF library is still busy with "
                                 "an earlier document")
                      .arg(QLatin1String(what)));
    return true;
}

class QtPdfPages : public varno::PdfPages, public std::enable_shared_from_this<QtPdfPages> {
public:
    explicit QtPdfPages(const QByteArray& data) : m_data(data), m_buffer(&m_data) {}

    // Runs on the thread that opens the document, then hands the document to
    // the thread that asked for it.
    void load(QThread* owner)
    {
        m_buffer.open(QIODevice::ReadOnly);
        // A buffer holds all the data, so QtPdf reads it synchronously.
        m_document.load(&m_buffer);
        m_pageCount = m_document.pageCount();
        m_ready = m_document.status() == QPdfDocument::Status::Ready && m_pageCount > 0;
        if (m_ready) m_firstPage = m_document.pagePointSize(0);
        m_document.moveToThread(owner);
        m_buffer.moveToThread(owner);
    }

    bool isReady() const { return m_ready; }

    int pageCount() const override { return m_pageCount; }

    QSizeF pageSize(int page) const override
    {
        if (page < 0 || page >= m_pageCount) return QSizeF();
        if (page == 0) return m_firstPage;
        if (refusedWhileStuck("measure a PDF page")) return QSizeF();
        auto self = shared_from_this();
        auto size = std::make_shared<QSizeF>();
        if (!varno::runPdfWorkWithin(g_pageSeconds.load(), [self, size, page] {
                *size = self->m_document.pagePointSize(page);
            })) {
            platform::log(QStringLiteral("Gave up measuring page %1 of a PDF "
                                         "picture: the PDF library took too long")
                              .arg(page + 1));
            return QSizeF();
        }
        return *size;
    }

    QImage renderPage(int page, const QSize& pixels) const override
    {
        if (page < 0 || page >= m_pageCount || pixels.isEmpty()) return QImage();
        if (refusedWhileStuck("draw a PDF page")) return QImage();
        auto self = shared_from_this();
        auto image = std::make_shared<QImage>();
        const double seconds = g_pageSeconds.load();
        if (!varno::runPdfWorkWithin(seconds, [self, image, page, pixels] {
                *image = self->m_document.render(page, pixels);
            })) {
            platform::log(QStringLiteral("Gave up drawing page %1 of a PDF picture: "
                                         "the PDF library took more than %2 seconds")
                              .arg(page + 1)
                              .arg(seconds));
            return QImage();
        }
        return *image;
    }

private:
    QByteArray m_data;
    QBuffer m_buffer;
    // render() is not const in QtPdf's interface.
    mutable QPdfDocument m_document;
    int m_pageCount = 0;
    bool m_ready = false;
    QSizeF m_firstPage;
};

std::shared_ptr<varno::PdfPages> openWithQtPdf(const QByteArray& data)
{
    if (data.isEmpty()) return nullptr;
    // The library hangs for ever on a page tree that contains itself.
    if (varno::checkPdfPageTree(data) == varno::PdfPageTree::Loop) {
        platform::log(QStringLiteral("Can't open a PDF picture of %1 bytes: its "
                                     "page tree contains itself")
                          .arg(data.size()));
        return nullptr;
    }
    if (refusedWhileStuck("open a PDF picture")) return nullptr;
    // Made on the opening thread, so that an abandoned document stays there.
    auto made = std::make_shared<std::shared_ptr<QtPdfPages>>();
    QThread* owner = QThread::currentThread();
    const double seconds = g_openSeconds.load();
    if (!varno::runPdfWorkWithin(seconds, [made, data, owner] {
            auto pages = std::make_shared<QtPdfPages>(data);
            pages->load(owner);
            *made = pages;
        })) {
        platform::log(QStringLiteral("Gave up opening a PDF picture of %1 bytes: "
                                     "the PDF library took more than %2 seconds")
                          .arg(data.size())
                          .arg(seconds));
        return nullptr;
    }
    const std::shared_ptr<QtPdfPages> pages = *made;
    if (!pages || !pages->isReady()) return nullptr;
    return pages;
}

// The opener pointer is constant-initialised, so this runs safely at load.
const bool g_installed = (varno::setPdfPagesOpener(&openWithQtPdf), true);

} // namespace

namespace varno {

void setPdfPictureTimeLimits(const PdfPictureTimeLimits& limits)
{
    g_openSeconds.store(limits.openSeconds);
    g_pageSeconds.store(limits.pageSeconds);
}

PdfPictureTimeLimits pdfPictureTimeLimits()
{
    return {g_openSeconds.load(), g_pageSeconds.load()};
}

} // namespace varno
