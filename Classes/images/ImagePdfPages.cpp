// PDF pages for the image model, drawn by QtPdf. Loading the library installs
// the opener, so every PDF rep and PDF thumbnail finds it.

#include "Classes/images/ImageRepresentations.h"

#include "Classes/images/PdfGuards.h"
#include "platform/Log.h"

#include <QtCore/QBuffer>
#include <QtPdf/QPdfDocument>

#include <memory>

namespace {

class QtPdfPages : public varno::PdfPages {
public:
  explicit QtPdfPages(const QByteArray &data)
      : m_data(data), m_buffer(&m_data) {
    m_buffer.open(QIODevice::ReadOnly);
    // A buffer holds all the data, so QtPdf reads it synchronously.
    m_document.load(&m_buffer);
  }

  bool isReady() const {
    return m_document.status() == QPdfDocument::Status::Ready &&
           m_document.pageCount() > 0;
  }

  int pageCount() const override { return m_document.pageCount(); }

  QSizeF pageSize(int page) const override {
    if (page < 0 || page >= m_document.pageCount())
      return QSizeF();
    return m_document.pagePointSize(page);
  }

  QImage renderPage(int page, const QSize &pixels) const override {
    if (page < 0 || page >= m_document.pageCount() || pixels.isEmpty())
      return QImage();
    return m_document.render(page, pixels);
  }

private:
  QByteArray m_data;
  QBuffer m_buffer;
  // render() is not const in QtPdf's interface.
  mutable QPdfDocument m_document;
};

std::shared_ptr<varno::PdfPages> openWithQtPdf(const QByteArray &data) {
  if (data.isEmpty())
    return nullptr;
  // The library hangs for ever on a page tree that contains itself, and
  // serves no one while an abandoned document keeps it busy.
  if (varno::checkPdfPageTree(data) == varno::PdfPageTree::Loop) {
    platform::log(QStringLiteral("Can't open a PDF picture of %1 bytes: its "
                                 "page tree contains itself")
                      .arg(data.size()));
    return nullptr;
  }
  if (varno::isPdfLibraryStuck()) {
    platform::log(QStringLiteral("Can't open a PDF picture of %1 bytes: the "
                                 "PDF library is still busy with an earlier "
                                 "document")
                      .arg(data.size()));
    return nullptr;
  }
  auto pages = std::make_shared<QtPdfPages>(data);
  if (!pages->isReady())
    return nullptr;
  return pages;
}

// The opener pointer is constant-initialised, so this runs safely at load.
const bool g_installed = (varno::setPdfPagesOpener(&openWithQtPdf), true);

} // namespace
