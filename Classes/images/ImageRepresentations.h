#pragma once
// The image model and its representations: which kinds an image holds,
// reading images from files, data and pasteboards, and encoded data.
//
// An Image has a point size, an ordered list of representations ("reps") and
// a few flags. The reps are
//   - BitmapImageRep: decoded pixels (a QImage), possibly decoded only when
//     first used (initByReferencingFile);
//   - CachedImageRep: an off-screen rendering, what drawing into a new image
//     leaves behind;
//   - PdfImageRep: PDF data, drawn page by page through the installed PDF
//     page opener (setPdfPagesOpener);
//   - EpsImageRep: EPS data, drawn through its PDF form, which Ghostscript
//     ("gs") makes when it is installed;
//   - PictImageRep: PICT data, kept but never drawn (Linux has no decoder).
// A subclass counts as its class in every query. The rep classes are named
// in Qt's style so that the accessors keep their names: PDFImageRep(image)
// answers the image's last PdfImageRep.
//
// Coordinates are Qt's: y grows downwards, and an image's own space has its
// origin at its top-left corner. One point is one pixel of a QImage. Images
// are shared objects (ImagePtr); a cached image is shared, so callers that
// change one change a copy. An image and its reps belong to one thread at a
// time. Bitmap reps keep QImage only, so images work on any thread.

#include "Classes/images/ShadowExtensions.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>
#include <optional>
#include <vector>

class QImageReader;

namespace platform {
class Pasteboard;
}

// The pasteboard type of icon-family ('icns') data; process-wide constant.
inline const QString CorePasteboardFlavorTypeICNS =
    QStringLiteral("CorePasteboardFlavorType 0x69636E73");

namespace varno {

class Image;
class ImageRep;
class BitmapImageRep;
class CachedImageRep;
class PdfImageRep;
class EpsImageRep;
class PictImageRep;
using ImagePtr = std::shared_ptr<Image>;
using ImageRepPtr = std::shared_ptr<ImageRep>;

// The platform's compositing operation numbers.
enum CompositingOperation : int {
    CompositeClear = 0,
    CompositeCopy = 1,
    CompositeSourceOver = 2,
    CompositeSourceIn = 3,
    CompositeSourceOut = 4,
    CompositeSourceAtop = 5,
    CompositeDestinationOver = 6,
    CompositeDestinationIn = 7,
    CompositeDestinationOut = 8,
    CompositeDestinationAtop = 9,
    CompositeXOR = 10,
    CompositePlusDarker = 11,
    CompositeHighlight = 12,
    CompositePlusLighter = 13,
};
// The QPainter mode for an operation; numbers out of range give source-over.
// Plus-darker has no exact counterpart and becomes darken.
QPainter::CompositionMode compositionModeForOperation(int operation);

// Image interpolation levels.
enum ImageInterpolation : int {
    ImageInterpolationDefault = 0,
    ImageInterpolationNone = 1,
    ImageInterpolationLow = 2,
    ImageInterpolationHigh = 3,
};

// Bitmap file type numbers.
enum BitmapImageFileType : int {
    TIFFFileType = 0,
    BMPFileType = 1,
    GIFFileType = 2,
    JPEGFileType = 3,
    PNGFileType = 4,
    JPEG2000FileType = 5,
};

// TIFF compression numbers.
enum TIFFCompression : int {
    TIFFCompressionNone = 1,
    TIFFCompressionLZW = 5,
};

// --- Decoding bounds ----------------------------------------------------------

// Decoded pictures take at most this many megabytes: 64 megapixels of 32-bit
// pixels. Qt's own limit is lower (128 MB), so prepareImageDecoding raises it.
inline constexpr int kImageDecodeLimitMB = 256;
// Sets Qt's decoding limit to kImageDecodeLimitMB, once per process; a higher
// limit, or none, set elsewhere is kept. Every picture read here calls it.
void prepareImageDecoding();
// The pictures of one file or piece of data (the pages of a TIFF, the sizes
// of an icon) together decode to at most this many bytes.
inline constexpr qint64 kMaxDecodedBytes = qint64(kImageDecodeLimitMB) << 20;
// Pictures of more pixels than this are not decoded: a format such as PNG
// inflates every row even where a thumbnail is wanted.
inline constexpr qint64 kMaxDecodedPixels = (qint64(kImageDecodeLimitMB) << 20) / 4;
// Whether the reader's next picture may be decoded, judged by the size its
// header gives before anything is decoded (an unknown size is left to Qt's
// limit): kMaxDecodedPixels at most, or 16 times as many for JPEG read at a
// reduced size (setScaledSize), which libjpeg shrinks while decoding. A
// refusal is logged with what names the picture.
bool isDecodableSize(QImageReader& reader, const QString& what);

// --- Drawing context ----------------------------------------------------------

// A QPainter with what the drawing code asks of its context: whether it draws
// to the screen, the antialiasing and interpolation settings, and a current
// shadow. saveGraphicsState/restoreGraphicsState save and restore all of it
// together with the painter's own state.
class GraphicsContext {
public:
    // Draws to the screen when the painter paints a widget or a window.
    explicit GraphicsContext(QPainter* painter);
    GraphicsContext(QPainter* painter, bool drawsToScreen);
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    QPainter* painter() const { return m_painter; }
    bool isDrawingToScreen() const { return m_drawsToScreen; }

    bool shouldAntialias() const;
    void setShouldAntialias(bool antialias);
    // ImageInterpolationNone turns smooth pixmap transforms off, every other
    // level on; High also scales bitmaps down by area averaging.
    int imageInterpolation() const { return m_interpolation; }
    void setImageInterpolation(int interpolation);

    const std::optional<Shadow>& shadow() const { return m_shadow; }
    // Pictures drawn while a shadow is set cast it.
    void setShadow(const std::optional<Shadow>& shadow) { m_shadow = shadow; }

    void saveGraphicsState();
    void restoreGraphicsState();

private:
    struct State {
        int interpolation;
        std::optional<Shadow> shadow;
    };
    QPainter* m_painter;
    bool m_drawsToScreen;
    int m_interpolation = ImageInterpolationDefault;
    std::optional<Shadow> m_shadow;
    std::vector<State> m_saved;
};

// --- Representations ----------------------------------------------------------

class ImageRep {
public:
    virtual ~ImageRep();

    // The size in points.
    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size) { m_size = size; }
    // Pixels; 0 for reps without pixels of their own (vector pictures).
    virtual int pixelsWide() const { return 0; }
    virtual int pixelsHigh() const { return 0; }
    // Vector pictures count as having alpha.
    virtual bool hasAlpha() const { return true; }

    // Draws the part of the rep given by source, in unit coordinates
    // ((0, 0, 1, 1) is the whole rep), into rect, with the context's shadow
    // when one is set. False when nothing could be drawn.
    bool drawInRect(GraphicsContext& context, const QRectF& rect,
                    const QRectF& source = QRectF(0, 0, 1, 1)) const;
    // A copy of the rep; it may share what is made from the data on demand
    // (decoded pixels, the opened PDF, an EPS rep's PDF form).
    virtual ImageRepPtr copy() const = 0;

protected:
    explicit ImageRep(const QSizeF& size) : m_size(size) {}
    ImageRep(const ImageRep&) = default;
    // Draws without shadow; interpolation is the context's level.
    virtual bool render(QPainter& painter, const QRectF& rect, const QRectF& source,
                        int interpolation) const = 0;

private:
    QSizeF m_size;
};

class BitmapImageRep : public ImageRep {
public:
    // A rep of the picture; its point size is its pixel size.
    explicit BitmapImageRep(const QImage& image);
    // A rep that reads only the file's header now and decodes the picture on
    // first use; null when the file is missing or no picture Qt can read.
    static std::shared_ptr<BitmapImageRep> imageRepReferencingFile(const QString& path);
    // The first picture of data; null when it decodes to nothing.
    static std::shared_ptr<BitmapImageRep> imageRepWithData(const QByteArray& data);
    // Every picture of data: the pages of a TIFF and the sizes of an icon
    // family or icon file each make a rep, in order, until the next would
    // take the pictures past kMaxDecodedBytes or 1024 of them (logged);
    // other formats give their first picture.
    static QList<ImageRepPtr> imageRepsWithData(const QByteArray& data);

    // The pixels (decoded now for a referencing rep; null when that fails).
    QImage image() const;
    int pixelsWide() const override;
    int pixelsHigh() const override;
    bool hasAlpha() const override;
    ImageRepPtr copy() const override;

    // Encoded data of the type with the compression factor (JPEG and JPEG
    // 2000 quality 0-1, JPEG 2000 lossless at 1); TIFF is LZW-compressed, GIF
    // has at most 256 colours (ImageEncoders.h). Null for other numbers and a
    // null picture.
    QByteArray representationUsingType(int fileType, const QVariantMap& properties) const;
    QByteArray TIFFRepresentationUsingCompression(int compression, float factor) const;

protected:
    bool render(QPainter& painter, const QRectF& rect, const QRectF& source,
                int interpolation) const override;

private:
    struct Referenced; // a file decoded on first use, once, whichever thread asks
    QImage m_image;
    std::shared_ptr<Referenced> m_referenced;
    QSize m_pixels;
    bool m_alpha = false;
};

// The keys of representationUsingType's properties.
inline const QString ImageCompressionFactor = QStringLiteral("NSImageCompressionFactor");
inline const QString ImageCompressionMethod = QStringLiteral("NSImageCompressionMethod");

class CachedImageRep : public ImageRep {
public:
    // A rendering of size points; image holds its pixels.
    CachedImageRep(const QImage& image, const QSizeF& size);
    QImage image() const { return m_image; }
    int pixelsWide() const override { return m_image.width(); }
    int pixelsHigh() const override { return m_image.height(); }
    bool hasAlpha() const override { return m_image.hasAlphaChannel(); }
    ImageRepPtr copy() const override;

protected:
    bool render(QPainter& painter, const QRectF& rect, const QRectF& source,
                int interpolation) const override;

private:
    QImage m_image;
};

// A PDF document opened for drawing (see setPdfPagesOpener).
class PdfPages {
public:
    virtual ~PdfPages() = default;
    virtual int pageCount() const = 0;
    // The page's size in points; empty for a page that does not exist.
    virtual QSizeF pageSize(int page) const = 0;
    // The page drawn to fill pixels, transparent where it paints nothing;
    // null on failure.
    virtual QImage renderPage(int page, const QSize& pixels) const = 0;
};
// Opens PDF data; null for data that is no readable PDF.
using PdfPagesOpener = std::shared_ptr<PdfPages> (*)(const QByteArray& data);
// The opener the PDF reps use; QtPdf installs one when the library is loaded.
void setPdfPagesOpener(PdfPagesOpener opener);
PdfPagesOpener pdfPagesOpener();
// The installed opener's answer; null with a log line without an opener or
// for data it cannot read.
std::shared_ptr<PdfPages> openPdfPages(const QByteArray& data);

class PdfImageRep : public ImageRep {
public:
    // A rep of data whose current page has bounds; the document is opened
    // when the rep first draws.
    PdfImageRep(const QByteArray& data, const QRectF& bounds, int pageCount = 1);
    // A rep of the first page of data; null (logged) when it cannot be opened.
    static std::shared_ptr<PdfImageRep> imageRepWithData(const QByteArray& data);

    QByteArray PDFRepresentation() const { return m_data; }
    QRectF bounds() const { return m_bounds; }
    int pageCount() const { return m_pageCount; }
    int currentPage() const { return m_currentPage; }
    // Pages count from 0; the bounds and size follow the page. False for a
    // page that does not exist or a document that cannot be opened.
    bool setCurrentPage(int page);
    ImageRepPtr copy() const override;

protected:
    bool render(QPainter& painter, const QRectF& rect, const QRectF& source,
                int interpolation) const override;

private:
    std::shared_ptr<PdfPages> pages() const;

    QByteArray m_data;
    QRectF m_bounds;
    int m_pageCount;
    int m_currentPage = 0;
    struct Document; // opened once, whichever thread draws first
    std::shared_ptr<Document> m_document;
};

class EpsImageRep : public ImageRep {
public:
    EpsImageRep(const QByteArray& data, const QRectF& boundingBox);
    // A rep of EPS data (plain or with the binary DOS header); null when the
    // data has no "%!PS" start or no "%%BoundingBox:" comment.
    static std::shared_ptr<EpsImageRep> imageRepWithData(const QByteArray& data);

    QByteArray EPSRepresentation() const { return m_data; }
    QRectF boundingBox() const { return m_boundingBox; }
    ImageRepPtr copy() const override;

protected:
    bool render(QPainter& painter, const QRectF& rect, const QRectF& source,
                int interpolation) const override;

private:
    friend std::shared_ptr<PdfImageRep> PDFImageRep(const EpsImageRep& self);
    friend std::shared_ptr<PdfImageRep> initPDFImageRep(const EpsImageRep& self);

    QByteArray m_data;
    QRectF m_boundingBox;
    struct PdfForm; // made once, whichever thread asks first
    std::shared_ptr<PdfForm> m_form;
};

class PictImageRep : public ImageRep {
public:
    // The picture frame is read from the data (with or without the 512-byte
    // file header); null for data too short to hold one.
    static std::shared_ptr<PictImageRep> imageRepWithData(const QByteArray& data);
    PictImageRep(const QByteArray& data, const QRectF& frame);

    QByteArray PICTRepresentation() const { return m_data; }
    QRectF boundingBox() const { return m_frame; }
    ImageRepPtr copy() const override;

protected:
    // Draws nothing: there is no PICT decoder.
    bool render(QPainter& painter, const QRectF& rect, const QRectF& source,
                int interpolation) const override;

private:
    QByteArray m_data;
    QRectF m_frame;
};

// --- The image ----------------------------------------------------------------

class Image : public std::enable_shared_from_this<Image> {
public:
    // A new image of the point size without reps.
    static ImagePtr create(const QSizeF& size = QSizeF(0, 0));
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A new image with copies of the reps and the same flags, not named.
    ImagePtr copy() const;

    QSizeF size() const { return m_size; }
    void setSize(const QSizeF& size) { m_size = size; }

    QList<ImageRepPtr> representations() const { return m_reps; }
    void addRepresentation(const ImageRepPtr& rep);
    void addRepresentations(const QList<ImageRepPtr>& reps);
    void removeRepresentation(const ImageRepPtr& rep);

    // Kept and copied; drawing always scales the picture to the target.
    bool scalesWhenResized() const { return m_scalesWhenResized; }
    void setScalesWhenResized(bool scales) { m_scalesWhenResized = scales; }
    bool cacheSeparately() const { return m_cacheSeparately; }
    void setCacheSeparately(bool separately) { m_cacheSeparately = separately; }
    // A flipped image without alpha is drawn upside down by the centred and
    // tiled drawing (ImageDrawing.h).
    bool isFlipped() const { return m_flipped; }
    void setFlipped(bool flipped) { m_flipped = flipped; }
    // Transparent unless set.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

    // The name the image is registered under, or null. Registering keeps the
    // image alive until it is unregistered (a null name). False when another
    // image holds the name; the image keeps its old name then.
    QString name() const { return m_name; }
    bool setName(const QString& name);
    // The image registered under the name, or null.
    static ImagePtr registeredImageNamed(const QString& name);

    // The rep drawing uses: the bitmap or cached rep with the most pixels
    // (the last of equals), else the last PDF, EPS, PICT or other rep; null
    // without reps.
    ImageRepPtr bestRepresentationForDevice() const;

    // Draws the part fromRect (in the image's points; an empty rectangle
    // means the whole image) into rect with the operation and fraction.
    void drawInRect(GraphicsContext& context, const QRectF& rect, const QRectF& fromRect,
                    int operation, float fraction) const;
    // Draws rep into rect as it is, with the context's current compositing.
    bool drawRepresentation(GraphicsContext& context, const ImageRepPtr& rep,
                            const QRectF& rect) const;
    // Draws the whole image at its point size with its top-left corner at
    // point.
    void compositeToPoint(GraphicsContext& context, const QPointF& point, int operation,
                          float fraction) const;

    // The picture as TIFF: the best bitmap or cached rep when there is one,
    // else the image drawn at its point size. Null when there is nothing to
    // encode.
    QByteArray TIFFRepresentation() const;
    QByteArray TIFFRepresentationUsingCompression(int compression, float factor) const;

private:
    explicit Image(const QSizeF& size) : m_size(size) {}

    QSizeF m_size;
    QList<ImageRepPtr> m_reps;
    bool m_scalesWhenResized = false;
    bool m_cacheSeparately = false;
    bool m_flipped = false;
    QColor m_backgroundColor = QColor(Qt::transparent);
    QString m_name;
};

// Draws source over the whole of rect the way a new image is filled: a
// bitmap or cached rep with alpha over the source's background colour, one
// without alpha as it is, any other rep over white. Nothing without reps.
void redrawImage(GraphicsContext& context, const Image& source, const QRectF& rect);

// --- Representation queries ---------------------------------------------------

bool hasAlpha(const Image& self);
bool isBitmapImage(const Image& self);
bool isPICTImage(const Image& self);
bool isEPSImage(const Image& self);
// Also true whenever the image holds an EPS rep.
bool isPDFImage(const Image& self);
bool isScalableImage(const Image& self);

// The last rep of the class (a subclass counts), or null.
template <class T> std::shared_ptr<T> imageRepOfClass(const Image& self)
{
    const QList<ImageRepPtr> reps = self.representations();
    for (qsizetype i = reps.size() - 1; i >= 0; --i) {
        if (auto rep = std::dynamic_pointer_cast<T>(reps.at(i))) return rep;
    }
    return nullptr;
}
std::shared_ptr<BitmapImageRep> bitmapImageRep(const Image& self);
std::shared_ptr<PictImageRep> PICTImageRep(const Image& self);
std::shared_ptr<EpsImageRep> EPSImageRep(const Image& self);
std::shared_ptr<CachedImageRep> cachedImageRep(const Image& self);
// The last PDF rep; without one, the PDF form of the last EPS rep (null
// until that rep has been converted).
std::shared_ptr<PdfImageRep> PDFImageRep(const Image& self);
void removeAllRepresentations(Image& self);

// --- The PDF form of an EPS rep -----------------------------------------------

// The PDF form once made, else null.
std::shared_ptr<PdfImageRep> PDFImageRep(const EpsImageRep& self);
// The PDF form, made first when missing: Ghostscript converts the EPS data
// (with -dSAFER, 60 seconds at most) in a folder of its own below the
// temporary folder, which is its only temporary folder and is removed
// afterwards. It dies with the thread that started it. Null with a log line
// when "gs" is not installed or the conversion fails.
std::shared_ptr<PdfImageRep> initPDFImageRep(const EpsImageRep& self);
// Removes the conversion folders that processes no longer running left in the
// temporary folder (a program killed while converting). The first conversion
// of a process does this too.
void removeStaleConversionFolders();
// The PDF data of PDFImageRep, or null.
QByteArray PDFRepresentation(const EpsImageRep& self);

// --- Encoded data ---------------------------------------------------------------

// The last PDF rep's data and "pdf", else the last EPS rep's data and "eps",
// else the last PICT rep's data and "pict", else the image as LZW TIFF and
// "tiff". The extension goes to *extension when given.
QByteArray bestRepresentationAndFileExtension(const Image& self, QString* extension);
QByteArray bestRepresentation(const Image& self);
QString pathExtensionForBestRepresentation(const Image& self);
// The best rep, or the last bitmap rep when the best one is no bitmap,
// encoded as the type; null without a bitmap rep.
QByteArray representationUsingType(const Image& self, int fileType, float compressionFactor);
// The raw pixel bytes of the last bitmap rep, or null.
QByteArray bitmapImageRepData(const Image& self);

// The bitmap encoded as the type with the compression factor.
QByteArray representationUsingType(const BitmapImageRep& self, int fileType,
                                   float compressionFactor);
// A copy of the rep's raw pixel bytes (QImage's rows, padding included);
// null for a rep without pixels.
QByteArray data(const BitmapImageRep& self);
// "tiff", "bmp", "gif", "jpg", "png", "jp2" for 0 to 5; null otherwise.
QString pathExtensionForBitmapImageFileType(int fileType);

// --- Making images ------------------------------------------------------------

// Each sets the cached-separately flag when it succeeds. Data and files
// become a PDF rep (PDF data), an EPS rep (EPS data), a PICT rep (files named
// ".pict", ".pct" or ".pic") or bitmap reps; the image takes the point size
// of its first rep. Null (logged for unreadable files and damaged data) when
// nothing can be read.
ImagePtr initWithSize(const QSizeF& size, bool cachedSeparately = false);
ImagePtr initWithData(const QByteArray& data, bool cachedSeparately = false);
ImagePtr initWithContentsOfFile(const QString& path, bool cachedSeparately = false);
// Pictures are decoded on first use; the file must exist and be readable. A
// file of several pictures (TIFF pages, icon sizes) is read whole, as
// initWithContentsOfFile reads it.
ImagePtr initByReferencingFile(const QString& path, bool cachedSeparately = false);
// Local files only: other schemes give null and a log line (nothing here
// downloads).
ImagePtr initWithContentsOfURL(const QUrl& url, bool cachedSeparately = false);
// An image referencing the file, registered under the path as its name
// (setName; it keeps no other image's name).
ImagePtr imageAtPath(const QString& path, bool cachedSeparately);
// A picture from possibly incomplete data: null unless the data holds a
// whole picture (every row present).
ImagePtr initWithDownloadedData(const QByteArray& data, bool cachedSeparately);
// A bitmap image of a platform picture at its pixel size; null for a null
// picture or one without width or height.
ImagePtr imageWithCGImageRef(const QImage& image);

// The icon-family bitmap on the pasteboard when there is one, else
// initWithPasteboard.
ImagePtr initWithPasteboardIcon(platform::Pasteboard* pasteboard);
// The first picture the pasteboard offers: TIFF, PNG, PICT, PDF, PostScript
// or icon data, else a single image file (file names or a file link).
ImagePtr initWithPasteboard(platform::Pasteboard* pasteboard);
// The lazy pasteboard provider: writes the image's TIFF data for
// NSTIFFPboardType, ignores other types.
void pasteboard(const Image& self, platform::Pasteboard& pasteboard, const QString& type);

} // namespace varno
