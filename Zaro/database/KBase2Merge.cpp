// Merging records into one new record: pictures and PDF documents into one
// PDF (pages copied as they are, pictures drawn as pages), anything else
// that can be merged into one rich text.

#include "Zaro/database/KBase2.h"

#include "Classes/images/ImageRepresentations.h"
#include "Zaro/record/KRecord.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextDocumentFragment>

// Only the standard smart pointers, none of the library's own.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

QString localized(const char* english)
{
    return platform::localizedString("Localizable", QString::fromLatin1(english));
}

void logException(const std::exception& exception)
{
    platform::logException(QStringLiteral("mergeContents:inGroup:"), QStringLiteral("KBase2"),
                           QString::fromLatin1(typeid(exception).name()),
                           QString::fromLocal8Bit(exception.what()));
}

// The record's full picture as pixels; null when it has none.
QImage pixelsOf(KRecord* record)
{
    // The bitmap representation already loaded for the record is preferred; without one, or with a
    // null one, the file at the record's path is read. QImage gives a null image for a path it
    // cannot read, and mergeContents tests for that.
    varno::ImagePtr image = record->getImage();
    if (image) {
        if (auto bitmap = varno::imageRepOfClass<varno::BitmapImageRep>(*image)) {
            const QImage pixels = bitmap->image();
            if (!pixels.isNull()) return pixels;
        }
    }
    return QImage(record->path());
}

// One page of the picture's size in points (one pixel one point).
QByteArray pageOfPicture(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // At 72 dots per inch one painter unit is one point, so an 800 x 600 picture is drawn 800
        // x 600 on a page set up with the same size. The inner block matters: the painter and then
        // the writer are destroyed at its end, which completes the PDF before the bytes are
        // returned.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(picture.size()), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.drawImage(QRectF(0, 0, picture.width(), picture.height()), picture);
    }
    return bytes;
}

// A document read from memory; the bytes must outlive the reader, which
// does not copy them.
struct Source {
    // Declared before the reader so that it is destroyed after it. Stays empty for a PDF that is
    // read from its file.
    QByteArray bytes;
    std::unique_ptr<QPDF> pdf;
};

Source openPDF(QByteArray bytes, const QString& description)
{
    Source source{std::move(bytes), std::make_unique<QPDF>()};
    source.pdf->setSuppressWarnings(true);
    // Throws when the bytes are no readable PDF. The description only names the input in qpdf's
    // messages. Moving the Source later hands over the same byte buffer, so the pointer given here
    // stays valid.
    source.pdf->processMemoryFile(description.toUtf8().constData(), source.bytes.constData(),
                                  size_t(source.bytes.size()));
    return source;
}

} // namespace

KRecord* KBase2::mergeContents(const QList<KRecord*>& records, KRecord* group)
{
    if (_readOnly || !_brain || records.size() < 2) return nullptr;
    KRecord* target = plainGroupOrRoot(group);
    if (!target) return nullptr;

    lockBrain();
    // One null record or one that is no image sends the whole merge down the rich text branch,
    // which skips nulls; the PDF branch therefore meets no null record.
    bool allPictures = true;
    for (KRecord* record : records)
        if (!record || !record->isImage()) allPictures = false;

    // Counts the records that contributed, not those given. The name lambda holds it by reference
    // and is called after the loops, so four records of which one was skipped give "3 documents",
    // before translation.
    int merged = 0;
    KRecord* result = nullptr;
    auto name = [&merged]() {
        return localized("%d documents").replace(QLatin1String("%d"), QString::number(merged));
    };

    if (allPictures) {
        // The sources stay open until the merged document is written: its
        // pages refer to their objects.
        std::vector<Source> sources;
        QByteArray bytes;
        try {
            QPDF document;
            document.emptyPDF();
            QPDFPageDocumentHelper pages(document);
            for (KRecord* record : records) {
                // The inner try confines a damaged document to its own record: the error is logged
                // and the loop goes on. The outer one catches what fails for the merged document
                // itself.
                try {
                    Source pdf;
                    if (record->contentType() == PDFType) {
                        // Read from the file as pages are needed, never whole.
                        const QString path = record->path();
                        if (path.isEmpty()) continue;
                        pdf.pdf = std::make_unique<QPDF>();
                        pdf.pdf->setSuppressWarnings(true);
                        pdf.pdf->processFile(QFile::encodeName(path).constData());
                    } else {
                        const QImage picture = pixelsOf(record);
                        if (picture.isNull()) {
                            platform::log(QStringLiteral("Record %1 has no picture to merge.")
                                              .arg(record->ID()));
                            continue;
                        }
                        pdf = openPDF(pageOfPicture(picture), record->title());
                    }
                    const std::vector<QPDFPageObjectHelper> own =
                        QPDFPageDocumentHelper(*pdf.pdf).getAllPages();
                    if (own.empty()) continue;
                    // With false the page is appended, so pages follow the order of the records
                    // and, within each, their own order.
                    for (const QPDFPageObjectHelper& page : own)
                        pages.addPage(page, false);
                    // Only the pointer and the byte buffer move; the QPDF object keeps its
                    // address, and the page objects taken from it remain usable.
                    sources.push_back(std::move(pdf));
                    ++merged;
                } catch (const std::exception& exception) {
                    logException(exception);
                }
            }
            if (merged > 0) {
                QPDFWriter writer(document);
                writer.setOutputMemory();
                writer.write();
                const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
                // A deep copy, since the buffer belongs to qpdf and ends with this block.
                bytes = QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()),
                                   qsizetype(buffer->getSize()));
            }
        } catch (const std::exception& exception) {
            logException(exception);
            bytes.clear();
        }
        if (!bytes.isEmpty()) {
            PDFDocument pdf;
            pdf.data = bytes;
            result = createPDFNamed(name(), &pdf, target);
        }
    } else {
        QTextDocument text;
        QTextCursor cursor(&text);
        for (KRecord* record : records) {
            if (!record || !record->isMergable()) continue;
            try {
                std::unique_ptr<QTextDocument> rich = record->richText();
                if (!rich || rich->isEmpty()) continue;
                // The separator goes before every text but the first that counts: "A", an empty
                // text and "B" become "A", two line breaks, "B", with merged at 2.
                if (merged > 0) cursor.insertText(QStringLiteral("\n\n"));
                cursor.insertFragment(QTextDocumentFragment(rich.get()));
                ++merged;
            } catch (const std::exception& exception) {
                logException(exception);
            }
        }
        if (merged > 0) {
            CreateOptions o;
            o.name = name();
            o.group = target;
            result = createRichText(&text, {}, o);
        }
    }

    // A null result just releases the lock. Otherwise the new record is written at once and the
    // views are reloaded for it, without selecting it.
    unlockBrainAndCommitRecord(result, KOperationCreate, false);
    return result;
}
