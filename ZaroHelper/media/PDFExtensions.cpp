#include "ZaroHelper/media/PDFExtensions.h"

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

namespace varno {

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
    return QStringLiteral("{%1, %2}").arg(width, 0, 'g', 15).arg(height, 0, 'g', 15);
}

} // namespace

QString fixedAndNormalizedStringUsingTimeout(const QPdfDocument& self, double budget,
                                             const PdfClock& clock)
{
    const int pages = self.pageCount();
    if (pages <= 0) return QString();
    const PdfClock now = clock ? clock : defaultPdfClock();
    const bool timed = budget > 0;
    const double start = timed ? now() : 0.0;
    QString text;
    text.reserve(qsizetype(std::min(pages, 100000)) * 2048);
    auto& document = const_cast<QPdfDocument&>(self);
    for (int i = 0; i < pages; ++i) {
        const double pageStart = timed ? now() : 0.0;
        try {
            QString page = document.getAllText(i).text();
            if (!page.isEmpty()) {
                fixAndNormalizeString(page);
                text += page;
                text += QLatin1Char('\n');
            }
        } catch (...) {
            // A page that cannot be read adds nothing.
        }
        if (timed) {
            const double end = now();
            if ((end - start) + (end - pageStart) >= budget) break;
        }
    }
    return text;
}

QString fixedAndNormalizedString(const QPdfDocument& self)
{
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
        if (value.typeId() == QMetaType::QDateTime) {
            if (value.toDateTime().isValid()) attributes.insert(QLatin1String(key), value);
        } else if (!value.toString().isEmpty()) {
            attributes.insert(QLatin1String(key), value.toString());
        }
    }
    return attributes;
}

std::optional<QVariantMap> pdfDictionary(bool attributed, const QByteArray& pdf,
                                         const QString& file, bool size,
                                         const PdfTextContentSource& textContent,
                                         const PdfClock& clock)
{
    if (pdf.isEmpty()) return std::nullopt;
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    const QPdfDocument::Error error = document.error();
    const bool locked = error == QPdfDocument::Error::IncorrectPassword;
    // QtPdf reports a document whose page tree is empty with the error
    // status but no error code: that is a document without pages.
    const QPdfDocument::Status status = document.status();
    const bool opened =
        error == QPdfDocument::Error::None &&
        (status == QPdfDocument::Status::Ready || status == QPdfDocument::Status::Error);
    if (!locked && !opened) {
        platform::log(QStringLiteral("PDF data of %1 bytes could not be opened (error %2)")
                          .arg(pdf.size())
                          .arg(int(error)));
        return std::nullopt;
    }
    const QVariantMap attributes = documentAttributes(document);
    QVariantMap result;
    if (locked) {
        result.insert(QLatin1String(kImExportLockedKey), true);
    } else {
        QVariant text;
        if (attributed) {
            const QString plain =
                fixedAndNormalizedStringUsingTimeout(document, kPdfTextBudget, clock);
            if (!plain.isEmpty()) {
                QTextDocument rich;
                rich.setPlainText(plain);
                text =
                    QVariant::fromValue(helper::AttributedText{platform::Rtfd::flatData(rich, {})});
            }
        } else {
            QString plain;
            if (!file.isNull()) {
                const QString producer = attributes.value(QStringLiteral("Producer")).toString();
                if (!producer.contains(QLatin1String("Ghostscript"), Qt::CaseInsensitive) &&
                    textContent) {
                    const QString content = textContent(file);
                    if (!content.isNull()) plain = fixedAndNormalizedString(content);
                }
            }
            if (plain.isNull())
                plain = fixedAndNormalizedStringUsingTimeout(document, kPdfTextBudget, clock);
            if (!plain.isEmpty()) text = plain;
        }
        if (text.isValid()) result.insert(QLatin1String(kImExportStringKey), text);
    }
    const int pages = locked ? 0 : document.pageCount();
    result.insert(QLatin1String(kImExportPageCountKey), pages);
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        result.insert(it.key(), it.value());
    if (size && pages > 0) {
        const QSizeF box = document.pagePointSize(0);
        const QString s = sizeString(box.width(), box.height());
        result.insert(QLatin1String(kImExportSizeKey), s);
        result.insert(QLatin1String(kImExportPixelSizeKey), s);
        result.insert(QLatin1String(kImExportAlphaKey), false);
    }
    return result;
}

} // namespace varno
