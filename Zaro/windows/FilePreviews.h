#pragma once
// Previews of files as pictures: the tab's picture tool tips and the record
// previews ask here. A preview service makes the picture (the default one
// draws pictures, the first page of a PDF, the beginning of a text and a
// frame of a movie, else the file's icon); previewForFile decides when to
// ask it.

#include <QtCore/QString>
#include <QtGui/QImage>

class PreviewService {
public:
    virtual ~PreviewService() = default;
    // The preview of the existing file at path, at most maxSize pixels a
    // side; asIcon draws it as a document icon (a page with a frame). Null
    // when there is none.
    virtual QImage thumbnailForFile(const QString& path, int maxSize, bool asIcon) = 0;

    // The service in use (not owned; null restores the default).
    static PreviewService* shared();
    static void setShared(PreviewService* service);
};

// The preview service of the program.
class ThumbnailPreviewService : public PreviewService {
public:
    QImage thumbnailForFile(const QString& path, int maxSize, bool asIcon) override;

    // The parts, each null when the file gives nothing of its kind.
    static QImage pictureThumbnail(const QString& path, int maxSize);
    static QImage pdfThumbnail(const QString& path, int maxSize);
    static QImage textThumbnail(const QString& path, int maxSize);
    static QImage movieThumbnail(const QString& path, int maxSize);
    static QImage iconThumbnail(const QString& path, int maxSize);
    // The picture on a page with a frame and a shadow, within maxSize.
    static QImage asDocumentIcon(const QImage& picture, int maxSize);
};

// The preview of the file at path at most maxSize pixels in both directions,
// or null: null without asking the service for an empty path, a path that
// names nothing, or a maxSize below 1.
QImage previewForFile(const QString& path, int maxSize, bool asIcon);
inline QImage previewForFile(const QString& path, int maxSize)
{
    return previewForFile(path, maxSize, false);
}
