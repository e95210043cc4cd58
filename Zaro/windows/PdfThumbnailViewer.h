#pragma once
// PDFThumbnailViewer: the page thumbnails in a PDF tab's sidebar. Clicking a
// page shows it in the page view; the context menu edits pages (cut, copy,
// paste, insert a blank page, delete, rotate, select), copies a page link
// and splits the document at the current page. Page edits go through the
// page document, which the page view shares.

#include "platform/gui/ActionRouter.h"

#include <QtCore/QPointer>
#include <QtWidgets/QListWidget>

class PDFViewer;
class PdfPageDocument;
class QMenu;
class ZaroTab;

class PDFThumbnailViewer : public QListWidget, public platform::UserInterfaceValidations {
    Q_OBJECT
public:
    explicit PDFThumbnailViewer(QWidget* parent = nullptr);

    // The page view whose document and current page this view follows.
    void setPDFView(PDFViewer* view);
    PDFViewer* PDFView() const { return m_pdfView; }
    PdfPageDocument* pageDocument() const;
    ZaroTab* zaroTab() const;

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool canInsert() const { return m_editable && pageDocument(); }

    // Draws the pages again (after the document changed).
    void reloadPages();

    // --- Selection and current page ---------------------------------------------------------
    // The one selected page; kNotFound for none or several.
    int selectedPageIndex() const;
    int numberOfSelectedPages() const;
    QList<int> selectedPages() const;
    bool hasSelection() const;
    // The page the page view shows; NO without one.
    bool getCurrentPage(int* pageIndex) const;

    // --- Page commands --------------------------------------------------------------------------
    Q_INVOKABLE void copyPageLink(QObject* sender);
    Q_INVOKABLE void cut(QObject* sender);
    Q_INVOKABLE void copy(QObject* sender);
    Q_INVOKABLE void paste(QObject* sender);
    Q_INVOKABLE void insertBlankPage(QObject* sender);
    Q_INVOKABLE void deleteSelectedPages(QObject* sender);
    Q_INVOKABLE void rotateLeft(QObject* sender);
    Q_INVOKABLE void rotateRight(QObject* sender);
    Q_INVOKABLE void selectAll(QObject* sender);
    Q_INVOKABLE void deselectAll(QObject* sender);
    Q_INVOKABLE void undo(QObject* sender);
    Q_INVOKABLE void redo(QObject* sender);
    bool clearSelectedPagesDrawNow(bool drawNow);

    bool canSplitDocument() const;
    // Cuts the document before the current page: the shown document keeps
    // the pages before it, and the rest comes back as a new document (null
    // when the split cannot be made). Page edits cannot be undone after it.
    QByteArray splitDocument();

    bool validateMenuItem(platform::ActionItem* item) override;
    // The page menu (the caller owns it).
    QMenu* menuForEvent(const QPoint& position);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The thumbnail box that fits the view's width.
    QSize fittingIconSize() const;
    void popUpMenu(const QPoint& position, const QPoint& globalPosition);
    bool pasteboardHasPDF() const;
    void rotateSelected(int degrees);

    QPointer<PDFViewer> m_pdfView;
    bool m_editable = false;
};
