#pragma once
// The PDF document a tab shows, as its bytes: the page edits of the
// thumbnail view (remove, insert blank, rotate, insert and copy pages) and
// annotation removal write a new document in memory (qpdf, poppler) that
// replaces the old one only when the write succeeded, with undo and redo
// over whole versions. The shown QPdfDocument is reloaded after each change;
// words, links and annotations under a point come from poppler.
//
// Page coordinates are points from the page's top-left corner.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QUrl>

#include <memory>
#include <optional>

class QPdfDocument;
namespace Poppler {
class Document;
}

class PdfPageDocument : public QObject {
    Q_OBJECT
public:
    explicit PdfPageDocument(QObject* parent = nullptr);
    ~PdfPageDocument() override;

    // The document's contents; clears undo. NO (nothing changed) for data
    // that is no PDF.
    bool setData(const QByteArray& data);
    bool loadFile(const QString& path);
    QByteArray data() const { return m_data; }
    bool isNull() const { return m_data.isEmpty(); }
    int pageCount() const { return m_pageCount; }
    // The shown document follows every change (not owned).
    void setShownDocument(QPdfDocument* document);
    QPdfDocument* shownDocument() const { return m_shown; }

    // --- Page edits: NO and nothing changed when the edit cannot be made --------
    bool removePages(const QList<int>& pages);
    // A blank page of size (points) inserted at index (0 … pageCount).
    bool insertBlankPage(int index, const QSizeF& size);
    // Quarter turns: 90 clockwise, -90 anticlockwise.
    bool rotatePages(const QList<int>& pages, int degrees);
    // The pages of another PDF document inserted at index.
    bool insertPages(int index, const QByteArray& pdf);
    // A new document of copies of the pages, in order; null on failure.
    QByteArray copyOfPages(const QList<int>& pages) const;
    // The page's /Rotate, in degrees 0, 90, 180 or 270.
    int pageRotation(int page) const;

    // --- Undo ---------------------------------------------------------------------------------
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    bool undo();
    bool redo();
    void removeAllUndoActions();

    // --- Permissions, text and annotations -----------------------------------------------------
    bool allowsCopying() const;
    struct Word {
        QString text;
        QRectF bounds;
    };
    // The word whose box holds the point; nothing beside every word.
    std::optional<Word> wordAt(int page, const QPointF& point) const;
    struct Match {
        int page = -1;
        QRectF bounds;
        QString text;
        friend bool operator==(const Match&, const Match&) = default;
    };
    // Every occurrence of the strings, ignoring case: by page, then from the
    // top and the left of a page; occurrences that overlap are one. Bounds
    // in page points.
    QList<Match> findOccurrences(const QStringList& strings) const;
    // The URL of the "Link" annotation at the point; empty for none.
    QUrl linkAt(int page, const QPointF& point) const;
    // The annotation (other than a link) at the point: its index among the
    // page's annotations, or -1.
    int annotationAt(int page, const QPointF& point) const;
    bool removeAnnotation(int page, int index);

    // Writes the document whole beside the file and moves it into place;
    // NO (and the file as it was) when that fails.
    bool writeToFile(const QString& path, QString* error = nullptr) const;

    // qpdf at work on bytes: the result, or null (logged) on failure.
    static QByteArray withPagesRemoved(const QByteArray& pdf, const QList<int>& pages);
    static QByteArray withBlankPage(const QByteArray& pdf, int index, const QSizeF& size);
    static QByteArray withPagesRotated(const QByteArray& pdf, const QList<int>& pages, int degrees);
    static QByteArray withPagesInserted(const QByteArray& pdf, int index, const QByteArray& other);
    static QByteArray pagesOf(const QByteArray& pdf, const QList<int>& pages);
    static int pageCountOf(const QByteArray& pdf);

signals:
    // Before every change of the contents.
    void documentWillChange();
    // After every change of the contents (edits, undo, redo).
    void documentEdited();

private:
    bool replaceData(const QByteArray& data);
    void reloadShown();
    Poppler::Document* poppler() const;

    QByteArray m_data;
    int m_pageCount = 0;
    QList<QByteArray> m_undo;
    QList<QByteArray> m_redo;
    QPointer<QPdfDocument> m_shown;
    QBuffer m_buffer;
    mutable std::unique_ptr<Poppler::Document> m_poppler;
    mutable std::optional<bool> m_allowsCopying;
};
