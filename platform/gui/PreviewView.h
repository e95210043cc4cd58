#pragma once
// A preview of one file: pictures scaled to fit, the first page of a PDF,
// the beginning of a text, else the file's icon with its name, kind and
// size. Used by the preview panel; any window may show one.

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

class PreviewView : public QWidget {
    Q_OBJECT
public:
    enum Kind { Nothing, Picture, PdfPage, Text, FileIcon, Missing };

    explicit PreviewView(QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    void setURL(const QUrl& url);
    Kind kind() const { return m_kind; }
    // What the picture, PDF page or icon shows (null for text).
    QImage image() const { return m_image; }
    QString text() const;

    // At most this much of a text file is read.
    static constexpr qint64 kTextLimit = 256 * 1024;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showImage(const QImage& image, const QString& caption);
    void showIcon(const QString& path, const QString& caption);
    void rescale();

    QUrl m_url;
    Kind m_kind = Nothing;
    QImage m_image;
    QStackedLayout* m_stack;
    QLabel* m_picture;
    QLabel* m_caption;
    QWidget* m_pictureBox;
    QPlainTextEdit* m_text;
};
