#pragma once
// VarnoImExport: what the text-extraction helper does for the program, in a
// process of its own. Two implementations: ZaroHelper (the work itself, run
// by the helper program and usable in-process) and VarnoImExportProxy (the
// same calls sent to a running helper).
//
// Results cross by copy. nil is std::nullopt for dictionaries and a null
// QByteArray for data. On the wire each operation is its selector with its
// arguments in order (a nil string or data as null); see VarnoImExportWire.h.

#include <QtCore/QByteArray>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The name the helper registers (its socket is named after it).
inline constexpr char kZaroHelperRegisteredName[] = "ZaroHelper_2.0pb8build4";

// Keys of the result dictionaries.
inline constexpr char kImExportStringKey[] = "String";
inline constexpr char kImExportSourceKey[] = "Source";
inline constexpr char kImExportURLKey[] = "URL";
inline constexpr char kImExportRtfdKey[] = "Rtfd";
inline constexpr char kImExportDocumentAttributesKey[] = "DocumentAttributes";
inline constexpr char kImExportDurationKey[] = "Duration";
inline constexpr char kImExportSizeKey[] = "Size";
inline constexpr char kImExportPixelSizeKey[] = "PixelSize";
inline constexpr char kImExportAlphaKey[] = "Alpha";
inline constexpr char kImExportThumbnailKey[] = "Thumbnail";
inline constexpr char kImExportPropertiesKey[] = "Properties";
inline constexpr char kImExportLockedKey[] = "Locked";
inline constexpr char kImExportPageCountKey[] = "PageCount";

// Sizes in result dictionaries are strings "{width, height}" ("{320, 240}",
// "{0.5, 2}"); the program reads them back with sizeFromString.
QString stringFromSize(const QSizeF& size);
// {0, 0} for text that is no such size.
QSizeF sizeFromString(const QString& text);

class VarnoImExport {
public:
    virtual ~VarnoImExport();

    // The attributes the desktop-search importer claiming the file's content
    // type reports, without null values; nil when no importer answers.
    virtual std::optional<QVariantMap> metaDataForFile(const QString& path) = 0;
    // The HTML as flat RTFD data; nil for nil HTML or when it cannot be read.
    // baseURL may be null. Without allowRemoteRequest nothing is loaded from
    // other machines (see ZaroHelper).
    virtual QByteArray RTFDWithHTML(const QByteArray& html, const QString& baseURL,
                                    bool allowRemoteRequest) = 0;
    // Writes RTFD or RTF data as an RTFD package at toFile; false when the
    // data is no rich text or the write fails (then nothing is written).
    virtual bool writeRTFDData(const QByteArray& rtfd, const QString& toFile) = 0;
    // "String", and "Source" and "URL" when there are some; never nil in the
    // helper (an unreadable archive gives an empty dictionary).
    virtual std::optional<QVariantMap> searchableTextOfWebArchive(const QString& path) = 0;
    // "Rtfd" (flat RTFD of the whole document) and "DocumentAttributes" (when
    // some were read); nil when the file cannot be read.
    virtual std::optional<QVariantMap> attributedStringWithContentsOfFile(const QString& path) = 0;
    // "Duration" (float seconds), "Size" and, for a movie with a picture,
    // "Thumbnail" (TIFF).
    virtual std::optional<QVariantMap> posterImageForMovieWithFile(const QString& path) = 0;
    // The text ("String", rich text when attributed), "PageCount", "Locked"
    // and the document attributes of PDF data; nil for data that is no PDF.
    virtual std::optional<QVariantMap> attributed(bool attributed,
                                                  const QByteArray& stringWithPDF) = 0;
    // A thumbnail and the sizes of a picture file, with the PDF text on request.
    virtual std::optional<QVariantMap>
    imageWithContentsOfFile(const QString& path, bool stringFromPDF, bool canUseSpotlight) = 0;
    // The PDF data of a picture file; null when it has no PDF form.
    virtual QByteArray PDFImageRepOfFile(const QString& path) = 0;
};
