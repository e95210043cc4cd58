#pragma once
// PDFViewer: the page view of a PDF tab. Beyond showing pages it selects
// text by dragging, looks up the word under an Alt-click in the window's
// see-also drawer, opens links, copies a link to the current page, tells its
// window when its document was edited, and offers the program's commands in
// its context menu (links, page link, title, tag, see-also and phrase
// search, highlight, rotation, annotation removal).
//
// Page points count from the page's top-left corner; view points are the
// viewport's.

#include "platform/gui/ActionRouter.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtPdfWidgets/QPdfView>

class PdfPageDocument;
class QMenu;
class ZaroTab;
class ZaroWindow;

class PDFViewer : public QPdfView, public platform::UserInterfaceValidations {
    Q_OBJECT
public:
    // Selected text longer than this is no title.
    static constexpr int kMaxTitleLength = 256;

    explicit PDFViewer(QWidget* parent = nullptr);
    ~PDFViewer() override;

    // The document's bytes and edits (not owned); the shown document follows it.
    void setPageDocument(PdfPageDocument* document);
    PdfPageDocument* pageDocument() const;

    ZaroTab* zaroTab() const;
    // Marks the window modified (a document window only).
    void documentEdited();
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool canAnnotate() const { return m_editable; }
    // An annotation was clicked last (the one "Delete Annotation" removes).
    bool hasAnnotation() const { return m_annotationIndex >= 0; }
    // The page shown now; -1 without a document.
    int currentPageIndex() const;

    // --- Where pages are ----------------------------------------------------------------------
    // The page's rectangle in the viewport; empty when it is not laid out.
    QRect pageGeometry(int page) const;
    // The page under the view point (not the nearest), and the point on it;
    // -1 beside every page.
    int pageAtPoint(const QPoint& viewPoint, QPointF* pagePoint = nullptr) const;
    QPointF viewPointForPagePoint(int page, const QPointF& pagePoint) const;

    // The window size that shows the page whole at the view's zoom (fitting
    // zooms count as 100 %), for a window whose size is proposed now; never
    // beyond the screen's available area.
    QSize maxWindowSizeForPage(int page, const QSize& proposedWindowSize) const;

    // --- The selection -------------------------------------------------------------------------
    struct Selection {
        int page = -1;
        QRectF bounds; // page points
        QString text;
        bool isEmpty() const { return page < 0 || text.isEmpty(); }
    };
    Selection selection() const { return m_selection; }
    void setSelection(const Selection& selection);
    void clearSelection();
    // The word under a view point, on the page under it; empty beside words.
    Selection wordAtPoint(const QPoint& viewPoint) const;

    // --- Highlights (the matches of a search) ---------------------------------------------
    // Drawn over the pages until replaced or the document changes; the
    // current one stronger.
    void setHighlightedSelections(const QList<Selection>& highlights);
    QList<Selection> highlightedSelections() const { return m_highlights; }
    bool hasHighlights() const { return !m_highlights.isEmpty(); }
    int currentHighlight() const { return m_currentHighlight; }
    // Makes the highlight current: its page shows with it in view, and it
    // becomes the selection.
    void goToHighlight(int index);
    // The next (previous) one, around the ends; NO without highlights.
    bool findNextHighlight();
    bool findPreviousHighlight();
    // Scrolls the page's rectangle (page points) into view.
    void scrollPageRectToVisible(int page, const QRectF& bounds);

    // --- Commands --------------------------------------------------------------------------------
    Q_INVOKABLE void copyPageLink(QObject* sender);
    Q_INVOKABLE void openLink(QObject* sender);
    Q_INVOKABLE void copy(QObject* sender);
    Q_INVOKABLE void rotateLeft(QObject* sender);
    Q_INVOKABLE void rotateRight(QObject* sender);
    // Removes the last clicked annotation.
    Q_INVOKABLE void clear(QObject* sender);
    bool validateMenuItem(platform::ActionItem* item) override;

    // The Alt-click look-up at a view point: the word becomes the selection
    // and, unless it is white space, the window's "topic:" gets it. NO when
    // there is no word there.
    bool lookUpWordAtPoint(const QPoint& viewPoint);

    // The context menu for a click at a view point (the caller owns it); the
    // click may move the selection to the word under it.
    QMenu* menuForEvent(const QPoint& viewPoint);

signals:
    void selectionChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The view's own items: copy, zoom and page display.
    QMenu* inheritedMenu();
    ZaroWindow* zaroWindow() const;
    void selectTextBetween(const QPoint& from, const QPoint& to);
    void rotateCurrentPage(int degrees);
    static void openInWindow(ZaroWindow* window, const QUrl& url, Qt::KeyboardModifiers flags,
                             bool open, bool useTabs);

    QPointer<PdfPageDocument> m_pages;
    Selection m_selection;
    QList<Selection> m_highlights;
    int m_currentHighlight = -1;
    bool m_editable = false;
    int m_annotationPage = -1;
    int m_annotationIndex = -1;
    // A press that may become a word look-up or a text selection.
    QPoint m_pressPoint;
    bool m_lookupPending = false;
    bool m_selecting = false;
};
