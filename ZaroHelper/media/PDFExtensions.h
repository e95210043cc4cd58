#pragma once
// PDF text and attributes through QtPdf: the text of a document page by page
// within a time budget, and the PDF dictionary the helper answers with.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

class QPdfDocument;

namespace varno {

// Seconds on a monotonic clock; tests inject their own.
using PdfClock = std::function<double()>;
PdfClock defaultPdfClock();

inline constexpr double kPdfTextBudget = 60.0;

// The fixed and normalised text of every page, each non-empty page followed
// by "\n"; stops after the page whose time, added to the time spent, reaches
// the budget (0 or less: no limit). Null for a document without pages.
QString fixedAndNormalizedStringUsingTimeout(const QPdfDocument& self, double budget,
                                             const PdfClock& clock = PdfClock());
QString fixedAndNormalizedString(const QPdfDocument& self);

// The document attributes under "Title", "Author", "Subject", "Keywords",
// "Creator", "Producer", "CreationDate", "ModDate" (only those present).
QVariantMap documentAttributes(const QPdfDocument& self);

// Where the text of a PDF file may come from instead of its pages.
using PdfTextContentSource = std::function<QString(const QString& path)>;

// The PDF dictionary: "Locked", "String" (helper::AttributedText when
// attributed), "PageCount", the document attributes, and with size "Size",
// "PixelSize", "Alpha" of the first page. Null for empty data or data that
// is no PDF (logged).
std::optional<QVariantMap> pdfDictionary(bool attributed, const QByteArray& pdf,
                                         const QString& file, bool size,
                                         const PdfTextContentSource& textContent = {},
                                         const PdfClock& clock = PdfClock());

} // namespace varno
