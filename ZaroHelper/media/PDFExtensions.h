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

// How long the PDF library may take, in real time, before its work is
// abandoned (it cannot be interrupted, and a damaged page can keep it busy
// for ever): to open a document, and to finish its text after the budget.
struct PdfTimeLimits {
    double openSeconds = 15.0;
    double textGraceSeconds = 10.0;
};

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
// is no PDF (logged). The library works on a thread of its own within the
// limits: a document it does not open in time is null, text it does not
// finish in time is the text of the pages read by then (logged); while such
// work has not come back, every document is null (logged). A document whose
// page tree contains itself, on which the library would hang, is null
// (logged) without being given to it.
std::optional<QVariantMap> pdfDictionary(bool attributed, const QByteArray& pdf,
                                         const QString& file, bool size,
                                         const PdfTextContentSource& textContent = {},
                                         const PdfClock& clock = PdfClock(),
                                         const PdfTimeLimits& limits = PdfTimeLimits());

} // namespace varno
