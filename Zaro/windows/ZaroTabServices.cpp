// The tab's services on what it shows: group views, the PDF sidebar, zoom,
// highlighting, the visible part, document metadata and pictures of the
// content.
#include "Classes/text/StringComparison.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/record/MetaDataDictionary.h"
#include "Zaro/windows/PdfPageDocument.h"
#include "Zaro/windows/PictureView.h"
#include "Zaro/windows/WindowsPreferences.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ExposeToolTip.h"
#include "platform/gui/PreviewView.h"
#include "platform/gui/ScalingScrollView.h"
#include "platform/gui/TabView.h"
#include "platform/gui/TextView.h"

#include <QtCore/QDateTime>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfPageNavigator>
#include <QtPdf/QPdfSelection>
#include <QtPdfWidgets/QPdfView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollBar>

#include "Zaro/browser/ManagerItem.h"

#include "Zaro/gui/settings/ZaroPreferences.h"

#include <cmath>

// --- Group views -----------------------------------------------------------------------------

namespace {
// Fills the tab with icon or flow views of groups and serves whichever content view is present.
// Many methods choose their branch by testing which view pointer is set, so the order of these
// tests decides what happens. Group views come from factories held in function-local statics and
// shared by all tabs; until one is registered, the tab shows its empty view instead. Sidebar
// state, PDF display options and text scale are written to WindowsPreferences as they change, and
// edited PDF metadata waits in a property of the document.
ZaroIconViewFactory& zaroIconViewFactory()
{
    static ZaroIconViewFactory factory;
    return factory;
}
} // namespace

// Register the factory before the first group is shown. The static inside zaroIconViewFactory is
// built on first use, so this may run during start-up without depending on the order in which
// other statics are built.
void ZaroTab::setIconViewFactory(ZaroIconViewFactory factory)
{
    zaroIconViewFactory() = std::move(factory);
}

namespace {
ZaroFlowViewFactory& zaroFlowViewFactory()
{
    static ZaroFlowViewFactory factory;
    return factory;
}
} // namespace

void ZaroTab::setFlowViewFactory(ZaroFlowViewFactory factory)
{
    zaroFlowViewFactory() = std::move(factory);
}

// Reuses an icon view that is already shown and builds one otherwise. Returns null for a record
// that is not a group, which leaves the tab as it was, and also when no view could be made, which
// leaves the empty view.
ZaroIconView* ZaroTab::setIconViewForNode(KRecord* group, const QList<KRecord*>& selection)
{
    if (!group || !group->isNode()) return nullptr;
    // A new view or another group starts at the top; showing the same group again keeps the scroll
    // position.
    bool toTop = true;
    if (!_iconView) {
        removeViews();
        ZaroIconView* view = zaroIconViewFactory() ? zaroIconViewFactory()(nullptr) : nullptr;
        if (!view) {
            setEmptyView();
            return nullptr;
        }
        _iconView = view;
        QWidget* old = tabViewItem()->setView(view->widget());
        // setView hands back the widget it replaced, and deleting that is left to the caller. The
        // deletion is deferred, so events still running in the old widget can finish.
        if (old) old->deleteLater();
    } else {
        // Compared before setRecordOnly, while _recordID still belongs to the group shown so far.
        toTop = group->krecordID() != _recordID;
    }
    setRecordOnly(group);
    updateFullScreenToolTip(group);
    _iconView->showNode(group, selection);
    if (toTop) _iconView->scrollToTop();
    return _iconView;
}

QWidget* ZaroTab::setFlowViewForNode(KRecord* group, bool deep)
{
    if (!group || !group->isNode()) return nullptr;
    // A flow view is built anew for every group.
    removeViews();
    ZaroFlowView* view = zaroFlowViewFactory() ? zaroFlowViewFactory()(nullptr) : nullptr;
    if (!view) {
        setEmptyView();
        return nullptr;
    }
    _flowView = view;
    if (QWidget* old = tabViewItem()->setView(view->widget())) old->deleteLater();
    setRecordOnly(group);
    updateFullScreenToolTip(group);
    auto root = std::make_unique<ManagerItem>(group, nullptr);
    root->setWhichChildren(deep ? 3 : 2);
    root->setSorting(group->sorting(), group->reverseSorting(),
                     ZaroPreferences::standardPreferences().sortingIgnoresUmlauts());
    // The tab owns the root and the view gets a raw pointer to it. The root is therefore stored in
    // the member first, and must live as long as the view uses it.
    _flowViewDataSource = std::move(root);
    view->setRoot(_flowViewDataSource.get());
    return view->widget();
}

QWidget* ZaroTab::setFlowViewForRecords(const QList<KRecord*>& records)
{
    // An empty list returns before anything is removed, so the current view stays.
    if (records.isEmpty()) return nullptr;
    // A list of records reuses the flow view shown; the tab's record stays.
    if (_flowView && _flowViewDataSource) {
        _flowViewDataSource->removeAll();
        _flowViewDataSource->setWhichChildren(2);
        _flowViewDataSource->addChildren(records);
        // The root is the same object as before, but it is set again after its children were
        // exchanged, so the view is told of the new list.
        _flowView->setRoot(_flowViewDataSource.get());
        return _flowView->widget();
    }
    removeViews();
    ZaroFlowView* view = zaroFlowViewFactory() ? zaroFlowViewFactory()(nullptr) : nullptr;
    if (!view) {
        setEmptyView();
        return nullptr;
    }
    _flowView = view;
    if (QWidget* old = tabViewItem()->setView(view->widget())) old->deleteLater();
    // These records belong to no common group, so the root has no record and takes no sort order
    // from one.
    auto root = std::make_unique<ManagerItem>(nullptr, nullptr);
    root->setWhichChildren(2);
    root->addChildren(records);
    _flowViewDataSource = std::move(root);
    view->setRoot(_flowViewDataSource.get());
    return view->widget();
}

// The selection matters to the icon view alone and deep to the flow view alone; the other kind of
// view ignores it.
QWidget* ZaroTab::setNode(KRecord* group, const QList<KRecord*>& selection, bool deep,
                          bool useFlowView)
{
    if (useFlowView) return setFlowViewForNode(group, deep);
    ZaroIconView* view = setIconViewForNode(group, selection);
    return view ? view->widget() : nullptr;
}

// --- PDF sidebar -------------------------------------------------------------------------------

bool ZaroTab::sidebarVisible() const
{
    // isHidden is true after an explicit hide, whereas isVisible would also be false while a
    // parent is not on screen. A sidebar in a background tab thus still counts as visible.
    return hasSidebar() && _pdfThumbnailView && _pdfSplitView &&
           _pdfSplitView->indexOf(_pdfThumbnailView) >= 0 && !_pdfThumbnailView->isHidden();
}

void ZaroTab::setSidebarVisible(bool visible)
{
    if (!hasSidebar() || !_pdfSplitView || !_pdfThumbnailView) return;
    // Both branches need a real change, so asking for the present state writes no preference and
    // leaves the divider alone.
    const bool shown = sidebarVisible();
    if (shown && !visible) {
        _pdfThumbnailView->hide();
        _pdfSplitView->adjustSubviews();
        WindowsPreferences::setPDFThumbnailViewVisible(false);
    } else if (!shown && visible) {
        if (_pdfSplitView->indexOf(_pdfThumbnailView) < 0) _pdfSplitView->addWidget(_pdfThumbnailView);
        _pdfThumbnailView->show();
        WindowsPreferences::setPDFThumbnailViewVisible(true);
        const int width = _pdfSplitView->width();
        const int w = WindowsPreferences::PDFThumbnailViewWidth();
        // The page side gets what the handle and the sidebar leave over. With a width of 1000, a
        // handle of 6 and a stored width of 200 the sizes are 794 and 200. The minimum of 1 keeps
        // the page side positive when the split view is narrower than the sidebar.
        _pdfSplitView->setSizes({qMax(1, width - _pdfSplitView->handleWidth() - w), w});
    }
}

void ZaroTab::toggleSidebar()
{
    setSidebarVisible(!sidebarVisible());
    // The window is told here and not in setSidebarVisible, so code that calls the setter directly
    // does not trigger this notice.
    if (ZaroWindow* window = zaroWindow()) window->didToggleSidebar(this);
}

// Works from the stored width, so the result is the same whether the sidebar is shown or hidden.
double ZaroTab::sidebarWidth() const
{
    if (!_pdfThumbnailView || !_pdfSplitView) return 0.0;
    return _pdfSplitView->handleWidth() + WindowsPreferences::PDFThumbnailViewWidth();
}

// Divider positions count from the left while the sidebar sits on the right, so its smallest width
// becomes the largest position. Were the constant 100, a view 1000 wide would turn a proposed 950
// into 900.
double ZaroTab::splitViewConstrainMaxCoordinate(CollapsableSplitView* view, double proposed, int)
{
    return qMin(proposed, view->width() - kSidebarMinFromRight);
}

// The counterpart: the sidebar's largest width gives the smallest position. Were the constant 400,
// a view 1000 wide would turn a proposed 500 into 600.
double ZaroTab::splitViewConstrainMinCoordinate(CollapsableSplitView* view, double proposed, int)
{
    return qMax(proposed, view->width() - kSidebarMaxFromRight);
}

void ZaroTab::splitViewResizeSubviewsWithOldSize(CollapsableSplitView* view, const QSize& old)
{
    view->resizeTwoSubviewsWithOldSize(old, true);
}

int ZaroTab::splitViewShouldCollapse(CollapsableSplitView* view)
{
    (void)view;
    setSidebarVisible(false);
    // The sidebar has been hidden through the tab's own method, which also stores the preference,
    // so no subview index is returned for collapsing.
    return int(kNotFound);
}

void ZaroTab::splitViewDidResizeSubviews()
{
    if (!sidebarVisible()) return;
    const QList<int> sizes = _pdfSplitView->sizes();
    // Index 1 is the sidebar, matching the order used in setSidebarVisible. A width of 0 is not
    // stored, or the sidebar would next open without any width.
    if (sizes.size() >= 2 && sizes[1] > 0) WindowsPreferences::setPDFThumbnailViewWidth(sizes[1]);
}

void ZaroTab::PDFViewOptionsChanged()
{
    if (!_pdfView) return;
    // Page breaks have no switch of their own here; any spacing between the pages counts as
    // showing them.
    WindowsPreferences::setDisplaysPageBreaks(_pdfView->pageSpacing() > 0);
    WindowsPreferences::setPDFDisplayMode(_pdfView->pageMode() == QPdfView::PageMode::MultiPage ? 1
                                                                                                : 0);
    // Both fitting modes count as automatic scaling; a custom zoom factor does not.
    WindowsPreferences::setAutoScalesPDF(_pdfView->zoomMode() != QPdfView::ZoomMode::Custom);
}

// --- Zoom ----------------------------------------------------------------------------------------

bool ZaroTab::zoomTextViewIn()
{
    if (!_textView) return false;
    _textView->setScalePercent(_textView->scalePercent() * kTextZoomFactor);
    // The scale is read back from the view, so the stored value is the one the view really took.
    // It is kept per record type, not per record.
    WindowsPreferences::setScalePercentForType(_textView->scalePercent(), _recordType);
    return true;
}

bool ZaroTab::zoomTextViewOut()
{
    if (!_textView) return false;
    // Dividing by the factor that zooming in multiplies by makes one step out cancel one step in,
    // as long as the view accepts both values.
    _textView->setScalePercent(_textView->scalePercent() / kTextZoomFactor);
    WindowsPreferences::setScalePercentForType(_textView->scalePercent(), _recordType);
    return true;
}

bool ZaroTab::zoomTextViewToActualSize()
{
    if (!_textView) return false;
    _textView->setScalePercent(100.0);
    WindowsPreferences::setScalePercentForType(100.0, _recordType);
    return true;
}

// --- Highlighting --------------------------------------------------------------------------------

bool ZaroTab::canHighlight() const { return _textView || _pdfView || webView(); }

// Null without a PDF view and also when the view is of another class, so callers test the result.
PDFViewer* ZaroTab::pdfViewer() const
{
    return qobject_cast<PDFViewer*>(_pdfView.data());
}

QList<int> ZaroTab::pdfMatchPages() const
{
    QList<int> pages;
    // Comparing with the last page is enough only while matches arrive in page order: pages 2, 2,
    // 5 give 2, 5, but 2, 5, 2 would list page 2 twice.
    for (const PDFViewer::Selection& match : _pdfSelections)
        if (pages.isEmpty() || pages.last() != match.page) pages << match.page;
    return pages;
}

void ZaroTab::findInPDF(const QStringList& strings, bool exactPhrase)
{
    // Emptied before the search, so pdfMatchPages returns nothing after a search without a hit,
    // even while older highlights are still drawn.
    _pdfSelections.clear();
    PDFViewer* viewer = pdfViewer();
    PdfPageDocument* pages = viewer ? viewer->pageDocument() : nullptr;
    if (!pages) return;
    // An exact phrase becomes one needle joined by single spaces: "red" and "car" are searched as
    // "red car". Otherwise the strings go in separately.
    const QStringList needles = exactPhrase ? QStringList{strings.join(u' ')} : strings;
    for (const PdfPageDocument::Match& match : pages->findOccurrences(needles))
        _pdfSelections << PDFViewer::Selection{match.page, match.bounds, match.text};
    // A search that finds nothing leaves the last highlights as they are.
    if (_pdfSelections.isEmpty()) return;
    viewer->setHighlightedSelections(_pdfSelections);
    viewer->goToHighlight(0);
}

// True means that a search was run on some view, not that anything was found.
bool ZaroTab::highlightStrings(const QStringList& strings, bool exactPhrase)
{
    if (strings.isEmpty() || !canHighlight()) return false;
    if (_textView) {
        _textView->removeHighlights();
        const QStringList wanted = exactPhrase ? QStringList{strings.join(u' ')} : strings;
        const Range first = _textView->highlightStrings(wanted, true, false);
        if (!first.isNotFound()) {
            _textView->scrollRangeToVisible(first);
            _textView->showFindIndicatorForRange(first);
        }
        return true;
    }
    if (_pdfView) {
        findInPDF(strings, exactPhrase);
        return true;
    }
    // Reached without a text or PDF view, so canHighlight can have passed only because of the web
    // view.
    _webView->markAllMatchesForStrings(exactPhrase ? QStringList{strings.join(u' ')} : strings);
    return true;
}

// A PDF needs highlights to go to, while any text view will do. With web content alone the answer
// is false.
bool ZaroTab::canGoToHighlight() const
{
    if (_pdfView) return pdfViewer() && pdfViewer()->hasHighlights();
    return _textView != nullptr;
}

bool ZaroTab::goToPageAtIndex(int index)
{
    // The index counts from 0, so the last valid one is the page count minus 1.
    if (!_pdfView || !_pdfDocument || index < 0 || index >= _pdfDocument->pageCount()) return false;
    _pdfView->pageNavigator()->jump(index, QPointF(), 0);
    return true;
}

// --- Visible part ------------------------------------------------------------------------------------

Range ZaroTab::visibleRange() const
{
    // The unit depends on the view: pages for a PDF, where the third page of ten gives location 2
    // and length 1. A document with a single page gives the empty range, since there is no
    // position to remember.
    if (_pdfView && _pdfDocument) {
        if (_pdfDocument->pageCount() > 1) return makeRange(_pdfView->pageNavigator()->currentPage(), 1);
        return makeRange(0, 0);
    }
    if (_textView) return _textView->visibleRange();
    return makeRange(0, 0);
}

QRect ZaroTab::visibleRect() const
{
    QWidget* view = scrollableView();
    if (!view) return QRect();
    // The text view is scrolled by the scroll view around it, so the position comes from there and
    // this test precedes the general one. Bars at 0 and 300 with a viewport of 800 by 600 give the
    // rectangle (0, 300, 800, 600).
    if (view == _textView && _scrollView) {
        const QPoint origin(_scrollView->horizontalScrollBar()->value(),
                            _scrollView->verticalScrollBar()->value());
        return QRect(origin, _scrollView->viewport()->size());
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) {
        return QRect(QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()),
                     area->viewport()->size());
    }
    return view->visibleRegion().boundingRect();
}

void ZaroTab::scrollRectToVisible(const QRect& rect)
{
    if (rect.isNull()) return;
    QWidget* view = scrollableView();
    if (!view) return;
    if (view == _textView && _scrollView) {
        // Centre and half width as margin bring the whole width into view where it fits.
        // ensureVisible scrolls no further than needed, so the next line puts the rectangle's top
        // at the top edge, which restores a position taken by visibleRect.
        _scrollView->ensureVisible(rect.center().x(), rect.top(), rect.width() / 2, 0);
        _scrollView->verticalScrollBar()->setValue(rect.top());
        return;
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) {
        area->horizontalScrollBar()->setValue(rect.left());
        area->verticalScrollBar()->setValue(rect.top());
    }
}

// --- Metadata -------------------------------------------------------------------------------------------

QVariantMap ZaroTab::PDFAttributes() const
{
    QVariantMap attributes;
    if (!_pdfDocument) return attributes;
    // Edited attributes take precedence over those in the document. An empty map is still a valid
    // value, so metadata that was cleared does not reappear from the file.
    if (_pdfDocument->property("zaroAttributes").isValid())
        return _pdfDocument->property("zaroAttributes").toMap();
    const auto put = [&](const char* key, QPdfDocument::MetaDataField field) {
        const QVariant value = _pdfDocument->metaData(field);
        // Fields without text are left out, so a missing key means that the document has no value
        // for it.
        if (value.isValid() && !value.toString().isEmpty()) attributes.insert(QString::fromLatin1(key), value);
    };
    put("Title", QPdfDocument::MetaDataField::Title);
    put("Author", QPdfDocument::MetaDataField::Author);
    put("Subject", QPdfDocument::MetaDataField::Subject);
    put("Keywords", QPdfDocument::MetaDataField::Keywords);
    put("Producer", QPdfDocument::MetaDataField::Producer);
    put("Creator", QPdfDocument::MetaDataField::Creator);
    put("CreationDate", QPdfDocument::MetaDataField::CreationDate);
    put("ModDate", QPdfDocument::MetaDataField::ModificationDate);
    return attributes;
}

bool ZaroTab::hasDocumentMetaData() const
{
    if (_pdfView) return true;
    if (_textView) return _textView->isRichText();
    return false;
}

QVariantMap ZaroTab::documentMetaData() const
{
    if (_pdfView) return zaro::PDFAttributesConvertedToMetaData(PDFAttributes());
    if (_textView && _textView->isRichText())
        return zaro::RTFAttributesConvertedToMetaData(_richTextAttributes);
    return {};
}

void ZaroTab::setDocumentMetaData(const QVariantMap& metaData)
{
    if (!_record) return;
    bool changed = false;
    if (_pdfView && _pdfDocument) {
        QVariantMap attributes = PDFAttributes();
        // Old attributes pass through removePDFAttributes before the new ones go in. What it
        // leaves in the map survives the edit, and for an equal key the new value wins.
        zaro::removePDFAttributes(attributes);
        const QVariantMap converted = zaro::MetaDataConvertedToPDFAttributes(metaData);
        for (auto it = converted.begin(); it != converted.end(); ++it) attributes.insert(it.key(), it.value());
        // Written into the file with the next save.
        _pdfDocument->setProperty("zaroAttributes", attributes);
        changed = true;
    } else if (_textView && _textView->isRichText()) {
        // Edited as a copy and stored once complete, in the same steps as for a PDF.
        QVariantMap attributes = _richTextAttributes;
        zaro::removeRTFAttributes(attributes);
        const QVariantMap converted = zaro::MetaDataConvertedToRTFAttributes(metaData);
        for (auto it = converted.begin(); it != converted.end(); ++it) attributes.insert(it.key(), it.value());
        _richTextAttributes = attributes;
        changed = true;
    }
    if (changed && isSelected()) {
        if (ZaroWindow* window = zaroWindow()) window->setModified(true);
    }
}

// --- Pictures of the content ----------------------------------------------------------------------------

QImage ZaroTab::imageToolTipOfSize(const QSize& size) const
{
    QImage image;
    if (_unknownView) {
        image = _unknownView->image();
    } else if (_webView) {
        // grab draws the widget as it is now, so the picture shows the part scrolled into view.
        image = _webView->grab().toImage();
    } else if (_textView && _scrollView) {
        image = _scrollView->grab().toImage();
    } else if (_imageView) {
        image = _imageView->image();
    } else if (_movieView) {
        image = _movieView->grab().toImage();
    } else if (_pdfView && _pdfDocument && _pdfDocument->pageCount() > 0) {
        const int page = _pdfView->pageNavigator()->currentPage();
        QSize pixels = _pdfDocument->pagePointSize(page).toSize();
        // The page size in points serves only for its proportions: 595 by 842 fitted into 200 by
        // 200 gives 141 by 200.
        pixels.scale(size, Qt::KeepAspectRatio);
        // A very long, thin page could round to a side of 0, so each side is at least 1 pixel.
        image = _pdfDocument->render(page, pixels.expandedTo(QSize(1, 1)));
    }
    if (image.isNull()) return image;
    // Fits every kind of picture into the size with its proportions kept, which also enlarges
    // small ones.
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString ZaroTab::fullScreenToolTipText(KRecord* record)
{
    if (!record) return QString();
    const QString info = record->infoString();
    if (info.isEmpty()) return record->title();
    // Both values go in with one arg call, so a title that itself contains "%2" is not filled in a
    // second time. "Report" with the info "3 pages" gives "Report [3 pages]".
    return QStringLiteral("%1 [%2]").arg(record->title(), info);
}

void ZaroTab::updateFullScreenToolTip(KRecord* record)
{
    if (!isFullScreenView() || !record) return;
    // A tab in the background stays silent, so its tip does not cover the content of the selected
    // one.
    if (isSelected()) {
        QWidget* window = tabView() ? tabView()->window() : nullptr;
        ExposeToolTip::openExposeToolTip(fullScreenToolTipText(record),
                                         window ? window->screen() : nullptr, 2.0);
    }
}

QSizeF ZaroTab::originalMovieSize() const
{
    // An empty size from the movie view falls through to the size stored in the record.
    if (_movieView && !_movieView->originalMovieSize().isEmpty())
        return QSizeF(_movieView->originalMovieSize());
    if (_record) {
        const KRecordSize size = _record->size();
        return QSizeF(size.width, size.height);
    }
    // A default QSizeF is invalid, which callers can tell apart from a real size with isValid.
    return QSizeF();
}
