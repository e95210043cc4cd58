/*
 * Shows one URL on a stack of two pages: a picture label with a caption below it, or a read-only
 * text box. setURL picks the kind from the file's existence and MIME type; a picture or PDF that
 * yields no image ends as an icon. Pictures, PDF pages and icons are kept in m_image at the size
 * they were produced, and rescale derives the visible pixmap from it, so repeated resizing doesn't
 * degrade the picture.
 */
#include "platform/gui/PreviewView.h"

#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QMimeDatabase>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>
#include <QtPdf/QPdfDocument>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// Pictures larger than this are not decoded for a preview.
constexpr qint64 kMaxPreviewPixels = 64LL * 1024 * 1024;

QImage readPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The product is widened to 64 bits because two large int sides can overflow. The factor is a
    // square root since it applies to both sides: 16384 x 8192 is twice the limit, so the factor
    // is about 0.707 and the picture is read as 11585 x 5792. The scaled size must be set before
    // read().
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPreviewPixels) {
        // Let the decoder scale while it reads.
        const double factor =
            std::sqrt(double(kMaxPreviewPixels) / (double(size.width()) * size.height()));
        reader.setScaledSize(QSize(int(size.width() * factor), int(size.height() * factor)));
    }
    QImage image = reader.read();
    if (image.isNull())
        platform::log(QStringLiteral("PreviewView: %1 cannot be read: %2").arg(path, reader.errorString()));
    return image;
}

QImage renderFirstPage(const QString& path, const QSize& box)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) {
        platform::log(QStringLiteral("PreviewView: %1 is no readable PDF").arg(path));
        return QImage();
    }
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty()) return QImage();
    // Fits the page into the box without distortion: 612 x 792 points in 1200 x 1600 gives 1200 x
    // 1553. A very thin page can round to a zero side, and then the fixed size below is used.
    const QSize size = points.scaled(QSizeF(box), Qt::KeepAspectRatio).toSize();
    return document.render(0, size.isEmpty() ? QSize(600, 800) : size);
}

QString readText(const QString& path)
{
    QFile file(path);
    // A file that can't be opened gives an empty string, so setURL still shows the text page, only
    // blank.
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = file.read(PreviewView::kTextLimit);
    QString text = QString::fromUtf8(bytes);
    // Not UTF-8: Latin-1 shows every byte.
    if (text.contains(QChar::ReplacementCharacter)) text = QString::fromLatin1(bytes);
    return text;
}

} // namespace

PreviewView::PreviewView(QWidget* parent) : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    // The widgets are made without a parent; adding them to the layouts gives them one, which then
    // deletes them.
    m_pictureBox = new QWidget;
    auto* box = new QVBoxLayout(m_pictureBox);
    m_picture = new QLabel;
    m_picture->setAlignment(Qt::AlignCenter);
    // Without this the label's minimum would follow its pixmap, and the view could not be made
    // smaller than the picture it shows.
    m_picture->setMinimumSize(1, 1);
    m_caption = new QLabel;
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    box->addWidget(m_picture, 1);
    box->addWidget(m_caption);
    m_text = new QPlainTextEdit;
    m_text->setReadOnly(true);
    m_stack->addWidget(m_pictureBox);
    m_stack->addWidget(m_text);
}

QString PreviewView::text() const
{
    return m_kind == Text ? m_text->toPlainText() : m_caption->text();
}

void PreviewView::setURL(const QUrl& url)
{
    m_url = url;
    // Cleared before the kinds branch, so that image() is null for text, missing and empty URLs,
    // and a later resize finds nothing old to draw.
    m_image = QImage();
    if (url.isEmpty()) {
        m_kind = Nothing;
        m_caption->clear();
        m_picture->clear();
        m_stack->setCurrentWidget(m_pictureBox);
        return;
    }
    // Nothing is fetched for a remote URL; the empty path makes showIcon take a theme icon.
    if (!url.isLocalFile()) {
        m_kind = FileIcon;
        showIcon(QString(), url.toDisplayString());
        return;
    }
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists()) {
        m_kind = Missing;
        m_picture->clear();
        m_caption->setText(tr("File missing:\n%1").arg(path));
        m_stack->setCurrentWidget(m_pictureBox);
        return;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    const QString caption = info.fileName();
    // The first matching branch is the only one tried: a picture that fails to decode is not
    // tested as PDF or text but goes on to the icon below.
    if (info.isFile() && type.name().startsWith(QLatin1String("image/"))) {
        const QImage image = readPicture(path);
        if (!image.isNull()) {
            m_kind = Picture;
            showImage(image, caption);
            return;
        }
    } else if (info.isFile() && type.inherits(QStringLiteral("application/pdf"))) {
        const QImage page = renderFirstPage(path, QSize(1200, 1600));
        if (!page.isNull()) {
            m_kind = PdfPage;
            showImage(page, caption);
            return;
        }
    } else if (info.isFile() && type.inherits(QStringLiteral("text/plain"))) {
        m_kind = Text;
        m_text->setPlainText(readText(path));
        m_stack->setCurrentWidget(m_text);
        return;
    }
    m_kind = FileIcon;
    // A folder shows only its kind, a file its kind and size.
    const QString facts = info.isDir() ? type.comment()
                                       : QStringLiteral("%1 \u2014 %2")
                                             .arg(type.comment(), QLocale().formattedDataSize(info.size()));
    showIcon(path, caption + QLatin1Char('\n') + facts);
}

void PreviewView::showImage(const QImage& image, const QString& caption)
{
    m_image = image;
    m_caption->setText(caption);
    m_stack->setCurrentWidget(m_pictureBox);
    rescale();
}

void PreviewView::showIcon(const QString& path, const QString& caption)
{
    QIcon icon = path.isEmpty() ? QIcon::fromTheme(QStringLiteral("text-html"))
                                : QFileIconProvider().icon(QFileInfo(path));
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    // If neither icon exists, the image is null and rescale clears the label.
    m_image = icon.pixmap(128, 128).toImage();
    m_caption->setText(caption);
    m_stack->setCurrentWidget(m_pictureBox);
    rescale();
}

void PreviewView::rescale()
{
    if (m_image.isNull()) {
        m_picture->clear();
        return;
    }
    // Bounding by the image's own size means it is never enlarged: a 128 x 128 icon stays so in a
    // 500 x 400 label, while a 3000 x 2000 picture becomes 500 x 333. A label with no area yet
    // gets the full size.
    const QSize box = m_picture->size().boundedTo(m_image.size());
    m_picture->setPixmap(QPixmap::fromImage(
        m_image.scaled(box.isEmpty() ? m_image.size() : box, Qt::KeepAspectRatio,
                       Qt::SmoothTransformation)));
}

void PreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rescale();
}
