#pragma once
// What records ask of the program around them: the thumbnail and label
// settings (the settings layer), whether Quick Look shows a record (content
// conversions), file-type icons and record images (record icons and
// images), the conversion plug-ins, text that the helper program extracts
// (web archives, PDF) and new smart groups (the smart group model). The
// program installs one implementation at start-up; until then (and in tests
// that install none) the defaults below answer.

#include "Classes/images/ImageRepresentations.h"
#include "Zaro/record/KRecordPrivate.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextDocument>
#include <QtGui/QTextFormat>

#include <memory>
#include <optional>

class KRecord;
class QPainter;

// The font and colour of one kind of text in drawn record information.
struct KRecordTextAttributes {
    QFont font;
    QColor color = QColor(Qt::black);
};

class KRecordServices {
public:
    virtual ~KRecordServices();

    // Whether thumbnails are made, per kind of record. The defaults read the
    // user defaults "ImageThumbsPref", "PDFThumbsPref", "QuickTimeThumbsPref",
    // "WebArchiveThumbsPref" and "OtherThumbsPref": YES for all but other
    // records when they are not set.
    virtual bool imageThumbs() const;
    virtual bool PDFThumbs() const;
    virtual bool QuickTimeThumbs() const;
    virtual bool webArchiveThumbs() const;
    virtual bool otherThumbs() const;

    // The colour and name of labels 1 to 7. The defaults: the colour stored
    // under "LabelColor-%d" in the user defaults (a colour name such as
    // "#e04040"), else the label's highlight colour; the name stored under
    // "LabelDescription-%d", else the localised "Label%d".
    virtual QColor labelColor(unsigned label) const;
    virtual QString labelDescription(unsigned label) const;

    // Whether Quick Look shows the record (then its kind is its file's
    // extension). Default: the record's own answer (KRecord::isQuickLook).
    virtual bool isQuickLook(KRecord& record) const;

    // Whether a conversion plug-in turns the record into a kind (-1 any text,
    // 0 plain text, 1 rich text), and what it makes of it (a QString for
    // plain text); without plug-ins NO and null.
    virtual bool canConvertRecord(KRecord& record, int kind) const;
    virtual QVariant convertRecord(KRecord& record, int kind) const;

    // The record's picture at a size, drawn as an icon of iconSize (an empty
    // iconSize: no icon frame). Default: the record's own choice
    // (KRecord::imageWithSize).
    virtual varno::ImagePtr imageOfRecord(KRecord& record, const QSizeF& size,
                                          const QSizeF& iconSize) const;

    // Text the helper program extracts from files it reads on its own side:
    // a web archive's markup source and its searchable text, a PDF's plain
    // text. Null when it cannot (and without the helper).
    virtual QString documentSourceOfFile(const QString& path) const;
    virtual QString searchableTextOfWebArchive(const QString& path) const;
    virtual QString openCopyOfPDF(const QString& path) const;

    // The plain string of an attributed-text file: that of richTextOfFile.
    virtual QString attributedTextOfFile(const QString& path) const;
    // The rich text of a file. Default: what the rich text layer reads (RTF,
    // RTFD, HTML, plain text); null for anything else (word-processor
    // documents, which the helper reads).
    virtual std::unique_ptr<QTextDocument> richTextOfFile(const QString& path,
                                                          QVariantMap* documentAttributes) const;

    // The picture of an icon name at a size; null when there is none.
    // Default: the record icons' caches (KRecord::iconForFileType).
    virtual varno::ImagePtr iconForFileType(const QString& fileType, const QSizeF& size) const;

    // Drops the record's entries from its database's icon and thumbnail
    // cache, when its thumbnail field is replaced. Without a cache, nothing.
    // Default: KRecord::releaseCachedImage.
    virtual void releaseCachedImage(KRecord& record);

    // A new, initialised smart group for a record to read its "SMGR" chunk
    // into. Default: the smart group model's (SmartGroup); null keeps the
    // chunk's bytes as they came.
    virtual SmartGroupPtr newSmartGroup() const;

    // --- Record files --------------------------------------------------------
    // The record's rich text with its document attributes (the content
    // conversions); null when it has none. Default: the record's own
    // conversion (KRecord::copyOfRichTextOfKind).
    virtual std::unique_ptr<QTextDocument> copyOfRichText(const KRecord& record,
                                                          QVariantMap* documentAttributes) const;
    // A sheet's values joined by separator (the content conversions); null
    // when there are none. Default: none.
    virtual QString valuesSeparatedBy(const KRecord& record, const QString& separator,
                                      bool humanReadable) const;

    // --- Images, previews, content conversions and metadata -------------------
    // A preview of a file at most maxSize pixels a side (asIcon: drawn as an
    // icon), or null. Default: the thumbnailer's picture of a picture or PDF
    // file, a movie's poster (posterImageForMovieWithFile); null for every
    // other file.
    virtual varno::ImagePtr previewForFile(const QString& path, int maxSize, bool asIcon) const;
    // A movie file's poster picture, from the helper program. Default (no
    // helper): null.
    virtual varno::ImagePtr posterImageForMovieWithFile(const QString& path) const;
    // A PDF file's text as rich text, with its document attributes. Default:
    // openCopyOfPDF's plain text; null when it has none.
    virtual std::unique_ptr<QTextDocument> openCopyOfPDFAsRichText(const QString& path,
                                                                   QVariantMap* attributes) const;
    // What the offline archive holds for a URL a page refers to, when HTML is
    // read into rich text; nullopt when it holds nothing. Default: nothing.
    virtual std::optional<QByteArray> archivedResource(const QUrl& url) const;
    // The character format of new plain text. Default: the document's own.
    virtual QTextCharFormat defaultTextFormat() const;
    // The list cells' pair of a label and a value drawn at point (y grows
    // downwards): the value column at inset + 8 (8 without a label), the
    // value trimmed, repeated line feeds removed, cut after 500 characters
    // and wrapped to the rest of width; a label at least as wide as that
    // column pushes the value one line down. Answers the point below the
    // pair; *textFrame (may be null) gets the value's rectangle. A null
    // painter draws nothing. heightOfString: the height the pair needs.
    virtual QPointF drawString(QPainter* painter, const QString& label, const QString& value,
                               int inset, const QPointF& point, const QRectF& frame, float width,
                               const KRecordTextAttributes& labelAttributes,
                               const KRecordTextAttributes& valueAttributes,
                               QRectF* textFrame) const;
    virtual float heightOfString(const QString& label, const QString& value, int inset, float width,
                                 const KRecordTextAttributes& labelAttributes,
                                 const KRecordTextAttributes& valueAttributes) const;

    // The installed services (never null: the defaults when none is set).
    static KRecordServices* shared();
    // Installs services (null: the defaults again). Not owned.
    static void setShared(KRecordServices* services);
};
