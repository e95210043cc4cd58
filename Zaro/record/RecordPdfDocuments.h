#pragma once
// PDF documents of records, opened for the program's own use (viewers,
// exports): read from regular files only, checked for a page tree that
// contains itself, and given to the PDF libraries on threads of their own
// within the time limits of the PDF pictures (Classes/images/PdfGuards.h).

#include "Classes/images/ImageRepresentations.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

class QPdfDocument;

namespace zaro {

// PDF files larger than this are not opened.
inline constexpr qint64 kMaxPdfDocumentSize = qint64(512) << 20;

// The document of PDF data, owned by the caller and living on the calling
// thread; null (logged) for data that is no readable PDF, a page tree that
// contains itself, and a library that took too long or is still stuck.
std::unique_ptr<QPdfDocument> openPdfDocument(const QByteArray& data);
// The number of notes (text, markup, drawing and stamp annotations; not
// links or form fields) of PDF data, read with poppler; -1 when the data
// cannot be read in time.
int numberOfPdfNotes(const QByteArray& data);
// The picture as a one-page PDF of its point size: its own PDF form when it
// has one (the PDF form of an EPS picture too), else drawn on the page.
// Null for a picture without area.
QByteArray pdfDataOfImage(const varno::Image& image);

} // namespace zaro
