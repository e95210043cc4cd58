/*
 * Runs a document window that shows a record or a URL in its current tab and fits toolbar, frame
 * and focus to the view the tab ends up with. Records come in through the long setRecord, which
 * fills the tab first, then picks the toolbar, then measures and places the window, since each
 * step relies on the one before. Closing, stepping through siblings and opening another record
 * stop at modified content: the wish is parked in the _afterSheet members, a sheet asks, and
 * alertDidEnd carries it out or drops it. Flags such as _firstRecord, _sheetShown, _closing and
 * _zooming tell re-entrant calls and window events which phase the window is in. Export, zoom and
 * the drawer's selection queries all work from the current tab or the two drawer lists.
 */
#include "Zaro/windows/ContentWindow.h"

#include "ui_ContentWindow.h"

#include "Classes/text/StringEncodings.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/gui/SelectionObserver.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/NavigationBar.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/StringTables.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfPageNavigator>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QToolBar>

#include <cmath>
#include <exception>

namespace {

QString localized(const QString& key) { return platform::localizedStringInTable(nullptr, key); }

// One factory serves all windows. Being a static inside a function, it is built on first use, so
// it can be set during program start, and until then it is empty, which setToolbarForTab tests.
ContentWindow::ToolbarFactory& toolbarFactory()
{
    static ContentWindow::ToolbarFactory factory;
    return factory;
}

void logException(const QString& operation, const std::exception& e)
{
    // All four texts go into one arg() call, which fills the places in a single pass. With chained
    // calls, a "%1" inside an exception's message would be replaced too.
    platform::log(QStringLiteral("%1 (%2):\n%3\n%4")
                      .arg(operation, QStringLiteral("ContentWindow"), QStringLiteral("std::exception"),
                           QString::fromLocal8Bit(e.what())));
}

// Looks at every text fragment until one has an image format; an empty document gives false. The
// answer decides between rtf and rtfd, both for the proposed extension and for the writing, so the
// two places must go on sharing this test.
bool documentHasAttachments(const QTextDocument* document)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) return true;
    return false;
}

// Action items carry their tag themselves, other objects in a dynamic property. A null sender or a
// missing property gives 0, which setZoom answers with a beep when a movie is shown.
int tagOfSender(QObject* sender)
{
    if (auto* item = qobject_cast<platform::ActionItem*>(sender)) return item->tag();
    return sender ? sender->property("tag").toInt() : 0;
}

} // namespace

ContentWindow::ContentWindow(QWidget* parent) : ZaroWindow(parent), _ui(new Ui::ContentWindow)
{
    // The interface file holds the window's own settings; the base built
    // the tab view, the tags bar and the status line.
    _ui->setupUi(this);
    // Qt puts the modified mark where "[*]" stands; setWindowModified() needs this placeholder in
    // the title.
    setWindowTitle(QStringLiteral("[*]"));
    // Null when the base's bar is of another type, so uses of _bar test it first.
    _bar = dynamic_cast<NavigationBar*>(navigationBar());
    // The drawer's two lists are the window's record lists.
    for (auto [drawer, table] : {std::pair{Drawer::SeeAlso, ZaroWindow::seeAlsoTable()},
                                 std::pair{Drawer::Classify, ZaroWindow::classifyTable()}}) {
        // The lookup can outlive the list, so it holds a QPointer: once the list is gone each row
        // gives null, which drawerSelection skips.
        QPointer<SearchResultsView> list(table);
        setDrawerTable(drawer, table, [list](int row) -> KRecord* {
            return list ? list->tableModel().recordForIndex(list->model()->index(row, 0)) : nullptr;
        });
    }
}

ContentWindow::~ContentWindow() { delete _ui; }

// Takes effect for toolbars made from now on. A window keeps the bar it has until a tab with
// another identifier is shown.
void ContentWindow::setToolbarFactory(ToolbarFactory factory) { toolbarFactory() = std::move(factory); }

KRecord* ContentWindow::record() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->content() : nullptr;
}

KBase2* ContentWindow::kbase() const { return ZaroTab::kbaseOfRecord(record()); }

// The database is left out on purpose of the call: the base is asked with null, so the key is the
// same whichever database is passed.
QString ContentWindow::keyForWindowWithKBase(KBase2* kbase) const
{
    (void)kbase;
    return ZaroWindow::keyForWindowWithKBase(nullptr);
}

// --- Setting the content -----------------------------------------------------------------------

void ContentWindow::setRecord(KRecord* record, const QString& windowKey, Range visibleRange,
                              const QStringList& strings, int comparison, bool script)
{
    (void)script;
    // A copy, because the toolbar's identifier may be put in front of it below. An empty key skips
    // the whole frame handling, which is how the shorter setRecord leaves the window where it is.
    QString key = windowKey;
    QWidget* view = nullptr;
    // Stays false when sizeToContent is not reached or knows no size for the content; the frame
    // stored under the key is then used instead.
    bool sized = false;
    // An exception is logged and goes no further. The steps after the block still run, with view
    // null if the tab could not be filled, so they must cope with a half-finished setup.
    try {
        // Drops the modified mark without asking, so callers that care about edits must ask
        // beforehand, as go() and openContentInSameWindow() do.
        setModified(false);
        ZaroTab::ShowOptions options;
        options.visibleRange = visibleRange;
        options.strings = strings;
        options.comparison = comparison;
        options.where = 0xFFFF;
        options.isStatic = false;
        view = setUpCurrentZaroTabForRecord(record, options);
        // The window's own minimum follows the content (a sound is narrower).
        setMinimumSize(minSize().toSize());
        // Needs the filled tab, since its view decides the identifier. For a PDF the key "Main"
        // becomes "TBPDFWindowMain"; a key that already starts with "TB" is kept, so handing a
        // finished key back does not prefix it twice.
        const QString identifier = setToolbarForTab(currentZaroTab());
        // Frames are remembered per kind of toolbar.
        if (!identifier.isEmpty() && !key.isEmpty() && !key.startsWith(QLatin1String("TB")))
            key = identifier + key;
        // Comes after the toolbar, whose height is part of what the sizing measures. Later records
        // keep the frame the window has.
        if (_firstRecord) sizeToContent(view, record, sized);
    } catch (const std::exception& e) {
        logException(QStringLiteral("setRecord:windowKey:visibleRange:strings:comparison:script:"), e);
    }
    if (!key.isEmpty()) {
        const KRecordRect frame = record ? record->frame() : KRecordRect{};
        const bool storedFrame = frame.width > 0 && frame.height > 0;
        // For the first record, a frame stored with the record beats the size just taken from the
        // content, and the key's frame steps in when nothing gave a size. A first PDF without a
        // stored frame has sized true and storedFrame false, so it keeps its measured size and
        // only the autosave name changes.
        if ((!sized || storedFrame) && _firstRecord)
            setWindowFrameForKey(key, record, QSizeF(0.5, 0.8), true);
        else
            updateFrameAutosaveName(key);
    }
    // Asked again because the minimum depends on the tab's view, and a restored frame may be
    // smaller than it.
    const QSizeF minimum = minSize();
    if (width() < minimum.width() || height() < minimum.height()) {
        // Grows downwards: the top edge stays.
        QRect frame = geometry();
        frame.setSize(QSize(std::max(frame.width(), int(minimum.width())),
                            std::max(frame.height(), int(minimum.height()))));
        setGeometry(frame);
    }
    if (_firstRecord) {
        showTagsBarIfNecessary();
        if (view) {
            // The view may be deleted during the delay, hence the QPointer. With this window as
            // the timer's context, nothing fires once the window itself is gone.
            QPointer<QWidget> target = currentZaroTab() ? currentZaroTab()->responderView() : view;
            QTimer::singleShot(kResponderDelayMilliseconds, this, [target] {
                if (target) target->setFocus(Qt::OtherFocusReason);
            });
        }
        // Cleared only after the window has been placed: while it is set, windowDidChangeFrame
        // ignores moves and resizes, so this first placement is not written into the record as if
        // the user had made it.
        _firstRecord = false;
    }
    updateConcordanceDrawer();
    SelectionObserver::sharedObserver().update(this);
    if (_bar) {
        _bar->setupForTab(currentZaroTab());
        _bar->updateInfoForTab(currentZaroTab());
    }
}

bool ContentWindow::setRecord(KRecord* record, bool andResponder, bool script, bool revert)
{
    // False means the window was left alone: the record may not be set, or it is already shown and
    // no revert was asked for. True means the change was carried out as far as it went, since the
    // long setRecord logs exceptions instead of passing them on.
    if (!canSetRecord(record)) return false;
    ZaroTab* tab = currentZaroTab();
    if (!revert && tab && tab->record() == record) return false;
    setRecord(record, QString(), Range{0, 0}, {}, 0, script);
    if (andResponder) {
        ZaroTab* now = currentZaroTab();
        if (QWidget* view = now ? now->responderView() : nullptr) view->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

bool ContentWindow::setRequest(const QUrl& request, const QString& windowKey, bool popUp)
{
    (void)windowKey;
    // Stays false without a tab, when the tab returns no view for the URL, or when something
    // throws before the assignment. _firstRecord is not touched, so a record set later still gets
    // the first-time sizing.
    bool accepted = false;
    try {
        setModified(false);
        ZaroTab* tab = currentZaroTab();
        accepted = tab && tab->setURL(request) != nullptr;
        setToolbarForTab(tab);
        // Must follow setToolbarForTab, which may have just shown a new bar.
        if (_toolbar) _toolbar->hide();
        _isPopUp = popUp;
    } catch (const std::exception& e) {
        logException(QStringLiteral("setRequest:windowKey:popUp:"), e);
    }
    SelectionObserver::sharedObserver().update(this);
    if (_bar) _bar->setupForTab(currentZaroTab());
    return accepted;
}

// --- Toolbar -------------------------------------------------------------------------------------------

QString ContentWindow::toolbarIdentifierForTab(ZaroTab* tab)
{
    // The first view found decides. The result serves as the toolbar's object name and as the
    // prefix of frame keys, so each identifier has to start with the "TB" that setRecord looks
    // for.
    if (!tab) return QString();
    if (tab->imageView()) return QStringLiteral("TBImageWindow");
    if (tab->pdfView()) return QStringLiteral("TBPDFWindow");
    if (tab->movieView()) return QStringLiteral("TBQuickTimeWindow");
    if (tab->webView()) {
        // A web view is told apart by its record: none means a plain web page, a markup record
        // gets the HTML bar, and any other record is treated as a link.
        KRecord* record = tab->record();
        if (!record) return QStringLiteral("TBWebWindow");
        return record->isMarkup() ? QStringLiteral("TBHTMLWindow") : QStringLiteral("TBLinkWindow");
    }
    if (tab->textView()) return QStringLiteral("TBTextWindow");
    if (tab->unknownView()) return QStringLiteral("TBUnknownWindow");
    return QString();
}

QString ContentWindow::setToolbarForTab(ZaroTab* tab)
{
    const QString identifier = toolbarIdentifierForTab(tab);
    // A tab without a known view keeps the bar of the tab before it.
    if (identifier.isEmpty()) return identifier;
    // The object name remembers which kind of bar is installed, so going from one text to another
    // builds nothing new.
    if (_toolbar && _toolbar->objectName() == identifier) return identifier;
    QToolBar* bar = toolbarFactory() ? toolbarFactory()(identifier, this) : nullptr;
    if (!bar) {
        // Without a saved configuration: icons only.
        bar = new QToolBar(this);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // Set after the factory has run, replacing any name given there; the comparison above depends
    // on it.
    bar->setObjectName(identifier);
    bar->setMovable(false);
    if (_toolbar) {
        removeToolBar(_toolbar);
        // Deferred, because a click on one of this bar's own buttons may have led here and still
        // has to finish.
        _toolbar->deleteLater();
    }
    addToolBar(bar);
    _toolbar = bar;
    if (isFullScreenView()) {
        // Shown when full screen ends.
        _oldToolbar = bar;
        bar->hide();
        if (!bar->actions().isEmpty()) showWhenFullScreenEnds(bar);
    } else {
        // Shown at once, so sizing counts it; an empty one only takes room.
        bar->setVisible(!bar->actions().isEmpty());
    }
    return identifier;
}

void ContentWindow::didSelectTab(Tab* tab)
{
    // The base goes first, so the tab is selected before its toolbar comes. A tab of another class
    // casts to null, and then the bar stays as it is.
    ZaroWindow::didSelectTab(tab);
    setToolbarForTab(qobject_cast<ZaroTab*>(tab));
}

// --- Sizing -------------------------------------------------------------------------------------------------

QSizeF ContentWindow::enlargedMovieSize(const QSizeF& natural)
{
    const double w = natural.width(), h = natural.height();
    // Sizes of zero or less must return here: 0 by 0 would never pass the box, and the loop below
    // would not end. A picture already beyond the box keeps its natural size.
    if (w <= 0 || h <= 0 || w > kMovieBoxWidth || h > kMovieBoxHeight) return natural;
    // Stops at the first whole multiple, from 2 on, that passes the box on either side. If the box
    // were 640 by 480, a 160 by 120 picture would go past 4, which only reaches the edge, and come
    // out at k = 5 as 800 by 600.
    int k = 2;
    while (!(w * k > kMovieBoxWidth || h * k > kMovieBoxHeight)) ++k;
    return QSizeF(w * k, h * k);
}

QRectF ContentWindow::limitFrame(QRectF frame, const QRectF& limit, const QSizeF& minimum)
{
    // Grows first, so the moves below see the final size. With a limit from 0 to 1000, a frame at
    // 600 that is 700 wide ends at 1300 and moves left by 300; one that is 1200 wide would land at
    // -200 and is put back to 0 by the last two tests, which therefore have to come last.
    frame.setSize(frame.size().expandedTo(minimum));
    if (frame.right() > limit.right()) frame.moveLeft(frame.left() - (frame.right() - limit.right()));
    if (frame.bottom() > limit.bottom()) frame.moveTop(frame.top() - (frame.bottom() - limit.bottom()));
    // Never cut: a larger frame keeps its title bar and left edge on screen.
    if (frame.left() < limit.left()) frame.moveLeft(limit.left());
    if (frame.top() < limit.top()) frame.moveTop(limit.top());
    return frame;
}

QSizeF ContentWindow::movieChromeSize() const
{
    // Everything in the window that is not picture: a 660 by 560 window around a 640 by 480
    // picture gives 20 by 80. Without a movie the result is QSizeF(), whose sides are -1 and not
    // 0, so callers check for a movie first.
    ZaroTab* tab = currentZaroTab();
    MovieView* movie = tab ? tab->movieView() : nullptr;
    if (!movie) return QSizeF();
    // The controller bar lies inside the movie view, below the picture.
    QWidget* area = movie->pictureArea();
    // isVisibleTo() also works before the window is on screen, when isVisible() would still say
    // false. If the picture area is hidden, the whole movie view counts as the picture.
    const QSize picture = area && area->isVisibleTo(movie) ? area->size() : movie->size();
    return QSizeF(std::trunc(double(width() - picture.width())),
                  std::trunc(double(height() - picture.height())));
}

QSizeF ContentWindow::minSize() const
{
    // The result changes with the current tab and, for a movie without a picture, with the present
    // layout, so it is asked for anew each time and not kept.
    ZaroTab* tab = currentZaroTab();
    if (!tab || !tab->movieView()) return QSizeF(kMinWidth, kMinHeight);
    const QSizeF natural = tab->originalMovieSize();
    if (natural.width() > 0 && natural.height() > 0) return QSizeF(kMinWidth, kMinHeight);
    // A movie without a picture: its controller and the window around it.
    return QSizeF(200, movieChromeSize().height());
}

QSizeF ContentWindow::validateSize(QSizeF size) const { return size.expandedTo(minSize()); }

QSizeF ContentWindow::maxSize() const
{
    // The limit only applies while zoom() runs; at other times the window may grow freely.
    // standardFrame() must not call this method, or the two would call each other without end.
    if (_zooming == 0) return QSizeF(kMaxDimension, kMaxDimension);
    return validateSize(QSizeF(standardFrame().size()));
}

QSizeF ContentWindow::frameSizeForContentSize(const QSizeF& size, QWidget* view) const
{
    if (!view) return size;
    // Assumes that what surrounds the view stays the same size: an 800 by 600 window with a 780 by
    // 520 view needs 420 by 380 for content of 400 by 300. This holds only once the layouts have
    // placed the view.
    return size + QSizeF(width() - view->width(), height() - view->height());
}

void ContentWindow::layoutNow()
{
    // Before the window shows, its layouts have not placed the views yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The window's own layout goes first, because it hands out the space that the children's
    // layouts then divide.
    if (QLayout* own = layout()) own->activate();
    for (QWidget* child : findChildren<QWidget*>())
        if (QLayout* l = child->layout()) l->activate();
}

// Works out the frame that shows the content at its own size, keeping the top left corner. zoom(),
// maxSize() and the PDF case of sizeToContent share it.
QRect ContentWindow::standardFrame() const
{
    ZaroTab* tab = currentZaroTab();
    QWidget* view = tab ? tab->contentView() : nullptr;
    const QScreen* screen = this->screen();
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1280, 800);
    // Starting value for content with no known size; the bounding at the end cuts it down to the
    // available screen. Without a tab or view it is returned as it stands.
    QSizeF size(kMaxDimension, kMaxDimension);
    if (!tab || !view) return QRect(geometry().topLeft(), size.toSize());
    if (QPdfDocument* pdf = tab->pdfView() ? tab->pdfDocument() : nullptr) {
        const int page = tab->pdfView()->pageNavigator() ? tab->pdfView()->pageNavigator()->currentPage() : 0;
        // max() keeps a negative page number from being passed on.
        const QSizeF points = pdf->pagePointSize(std::max(0, page));
        // PDF sizes are in points, 72 to the inch. At 96 dpi a page 612 points wide takes 612 * 96
        // / 72 = 816 pixels, plus the margins.
        const double dpi = tab->pdfView()->logicalDpiX() / 72.0;
        const QMargins margins = tab->pdfView()->documentMargins();
        QSizeF content(points.width() * dpi + margins.left() + margins.right(),
                       points.height() * dpi + margins.top() + margins.bottom());
        // Measured against the viewport and not the view, so the view's border and scroll bars
        // count as part of the surroundings.
        const QSize pdfArea = tab->pdfView()->viewport()->size();
        size = content + QSizeF(width() - pdfArea.width(), height() - pdfArea.height());
    } else if (PictureView* picture = tab->imageView()) {
        size = QSizeF(picture->maxWindowSize(this->size(), tab, false));
    } else if (tab->movieView()) {
        const QSizeF natural = tab->originalMovieSize();
        if (natural.width() > 0 && natural.height() > 0)
            size = natural + movieChromeSize();
        else
            size = QSizeF(kMaxDimension, minSize().height());
    } else if (KRecord* record = tab->record()) {
        const KRecordSize stored = record->size();
        if (stored.width > 0 && stored.height > 0)
            size = frameSizeForContentSize(QSizeF(stored.width, stored.height), view);
    }
    // The minimum is applied once more at the end so that it wins over a screen smaller than it.
    // limitFrame then only has to move the frame, not cut it.
    size = validateSize(size).boundedTo(visible.size()).expandedTo(minSize());
    return limitFrame(QRectF(geometry().topLeft(), size), visible).toRect();
}

void ContentWindow::zoom(QObject* sender)
{
    (void)sender;
    // While the count is above zero, maxSize() answers with the standard frame. As a counter it
    // also holds through a nested call, where a plain flag would be cleared too early.
    ++_zooming;
    setGeometry(standardFrame());
    --_zooming;
}

// Tries the views in turn and sets sized only where a size was found. Otherwise it leaves the flag
// alone, and setRecord falls back to the frame stored for the key.
void ContentWindow::sizeToContent(QWidget* view, KRecord* record, bool& sized)
{
    ZaroTab* tab = currentZaroTab();
    if (!tab || !view) return;
    // The sizes below are window size minus view size, which would be meaningless while the views
    // still have their unplaced geometry.
    layoutNow();
    const QScreen* screen = this->screen();
    const QRectF visible = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1280, 800);
    const QRectF current = geometry();
    if (PictureView* picture = tab->imageView()) {
        // The picture whole, at most the screen (the viewer's own rule).
        const QSizeF size = QSizeF(picture->maxWindowSize(this->size(), tab, true));
        setGeometry(limitFrame(QRectF(current.topLeft(), size), visible).toRect());
        sized = true;
    } else if (tab->movieView()) {
        // Small movies open enlarged. One without a picture has no size to multiply and gets the
        // minimum, its controller with the window around it.
        const QSizeF natural = tab->originalMovieSize();
        QSizeF size;
        if (natural.width() > 0 && natural.height() > 0)
            size = enlargedMovieSize(natural) + movieChromeSize();
        else
            size = minSize();
        setGeometry(QRect(current.topLeft().toPoint(), size.toSize()));
        sized = true;
    } else if (tab->pdfView() && tab->pdfDocument() && tab->pdfDocument()->pageCount() > 0) {
        // Bounded to the screen again, because standardFrame lets the minimum win over it. A PDF
        // without pages does not get here and goes by the record's stored size instead.
        QRect frame = standardFrame();
        frame.setSize(frame.size().boundedTo(visible.size().toSize()));
        setGeometry(limitFrame(QRectF(frame), visible).toRect());
        sized = true;
    } else if (record && record->size().width > 0 && record->size().height > 0) {
        const QSizeF size = frameSizeForContentSize(QSizeF(record->size().width, record->size().height), view);
        setGeometry(limitFrame(QRectF(current.topLeft(), size), visible).toRect());
        sized = true;
    }
}

void ContentWindow::windowDidChangeFrame()
{
    // Moves made while the first record is being placed, in full screen or after closing are not
    // the user's choice of frame and must not reach the database.
    if (_firstRecord || isFullScreenView() || _didClose) return;
    KRecord* shown = record();
    if (!shown || !ZaroTab::kbaseOfRecord(shown)) return;
    const QRect g = geometry();
    // Converted to the record's own type before comparing, so an unchanged frame is recognised and
    // not stored again; one change of the window can send both a move and a resize event.
    const KRecordRect frame{float(g.x()), float(g.y()), float(g.width()), float(g.height())};
    if (shown->frame() == frame) return;
    KBase2::setFrameInKBaseOfRecord(frame, shown);
}

void ContentWindow::moveEvent(QMoveEvent* event)
{
    ZaroWindow::moveEvent(event);
    windowDidChangeFrame();
}

void ContentWindow::resizeEvent(QResizeEvent* event)
{
    ZaroWindow::resizeEvent(event);
    windowDidChangeFrame();
}

// --- Closing and the save sheet -----------------------------------------------------------------------

void ContentWindow::closeWindow()
{
    // Any modified tab counts: closing drops them all.
    if (hasModifiedTabs()) {
        // With no selector and no target, the answer leads to closing and nothing else.
        beginSheetWithAction(QString(), nullptr, nullptr, true);
        return;
    }
    if (hasSheet()) closeSheet();
    doClose();
}

void ContentWindow::doClose()
{
    // Lets closeEvent through without asking again, and is taken back so that a later close by the
    // user does ask. As the member is written after close() returns, receivers of
    // removeWindowController must not delete the window on the spot.
    _closing = true;
    close();
    _closing = false;
}

void ContentWindow::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar arrives here directly. The event is refused for now, and the
    // sheet's answer closes the window through doClose().
    if (!_closing && hasModifiedTabs()) {
        event->ignore();
        beginSheetWithAction(QString(), nullptr, nullptr, true);
        return;
    }
    ZaroWindow::closeEvent(event);
    // The base can still refuse; the window then stays registered and goes on storing its frame.
    if (!event->isAccepted()) return;
    _didClose = true;
    emit removeWindowController(this);
}

bool ContentWindow::closeAndPerformSelector(const QString& selector, QObject* target, QObject* sender)
{
    // True means the window closed at once and the selector was not sent from here. False means
    // the sheet was asked for and the selector has to wait for its answer.
    if (hasModifiedTabs()) {
        beginSheetWithAction(selector, target, sender, true);
        return false;
    }
    doClose();
    return true;
}

bool ContentWindow::closeAndPerform(std::function<void(bool closed)> followUp)
{
    // True means closed already, and followUp is not called. With false it is called later, with
    // the outcome, from alertDidEnd.
    if (!hasModifiedTabs()) {
        doClose();
        return true;
    }
    if (_sheetShown || hasSheet()) {
        // Already asking: the quit waits for that answer too.
        _afterSheetFollowUp = std::move(followUp);
        // A sheet that was opened for a step to a sibling now also closes the window when it is
        // answered.
        _closeAfterSheet = true;
        return false;
    }
    // Kept first: the sheet may be answered before it returns.
    _afterSheetFollowUp = std::move(followUp);
    beginSheetWithAction(QString(), nullptr, nullptr, true);
    return false;
}

void ContentWindow::beginSheetWithAction(const QString& selector, QObject* target, QObject* sender,
                                         bool close)
{
    // One question at a time: a request made while a sheet is up is dropped, together with its
    // selector and its wish to close.
    if (_sheetShown || hasSheet()) return;
    _afterSheetAction = selector;
    _afterSheetTarget = target;
    _afterSheetSender = sender;
    _closeAfterSheet = close;
    _sheetShown = true;
    platform::AlertRequest request;
    request.title = localized(QStringLiteral("Do you want to save changes to this document\nbefore closing?"));
    request.defaultButton = localized(QStringLiteral("Save"));
    request.alternateButton = localized(QStringLiteral("Don't save"));
    request.otherButton = localized(QStringLiteral("Cancel"));
    request.message = localized(QStringLiteral("If you don't save, changes will be lost."));
    // The window may be gone by the time the answer comes.
    QPointer<ContentWindow> self(this);
    platform::beginAlertSheet(this, request, [self](int returnCode) {
        if (self) self->alertDidEnd(returnCode);
    });
}

void ContentWindow::alertDidEnd(int returnCode)
{
    _sheetShown = false;
    // Everything is copied out and the members are cleared before acting, because the calls below
    // can open the next sheet, which fills the same members again.
    const QString selector = _afterSheetAction;
    QPointer<QObject> target = _afterSheetTarget;
    QPointer<QObject> sender = _afterSheetSender;
    const bool close = _closeAfterSheet;
    const std::function<void(bool)> followUp = std::move(_afterSheetFollowUp);
    // A moved-from std::function has no specified content, so it is emptied explicitly; otherwise
    // an old follow-up might run after a later sheet.
    _afterSheetFollowUp = nullptr;
    _afterSheetAction.clear();
    _afterSheetTarget = nullptr;
    _afterSheetSender = nullptr;
    _closeAfterSheet = false;
    const bool terminating = selector == QLatin1String("applicationShouldTerminate:");
    if (returnCode == platform::AlertOtherReturn) {
        // A quit that is waiting must hear of every refusal, here and after a failed save, or it
        // would wait on.
        if (terminating) emit replyToApplicationShouldTerminate(false);
        if (followUp) followUp(false);
        return;
    }
    if (returnCode == platform::AlertDefaultReturn) {
        saveTabs();
        // A save that failed keeps the window and its edits.
        if (hasModifiedTabs()) {
            platform::log(QStringLiteral("ContentWindow: the changes could not be saved; the window stays open"));
            beep();
            if (terminating) emit replyToApplicationShouldTerminate(false);
            if (followUp) followUp(false);
            return;
        }
    } else {
        // Any answer other than Save and Cancel lands here and gives the edits up. Clearing the
        // marks also lets the action that is sent again pass without a second question.
        for (ZaroTab* tab : zaroTabs()) tab->setModified(false);
        setWindowModified(false);
    }
    // The order is close, then action, then follow-up. For "back:" on a modified text answered
    // with Save, close is false, so the window stays, and the router sends "back:" again, which
    // now finds nothing modified. The target is a QPointer, so one deleted by closing is skipped.
    if (close) doClose();
    if (target && !selector.isEmpty())
        platform::ActionRouter::shared().sendAction(selector, target, sender, this);
    if (followUp) followUp(close);
}

// --- Actions -----------------------------------------------------------------------------------------------------

void ContentWindow::first(QObject* sender)
{
    (void)sender;
    go(QStringLiteral("first:"));
}

void ContentWindow::last(QObject* sender)
{
    (void)sender;
    go(QStringLiteral("last:"));
}

void ContentWindow::back(QObject* sender)
{
    (void)sender;
    go(QStringLiteral("back:"));
}

void ContentWindow::forward(QObject* sender)
{
    (void)sender;
    go(QStringLiteral("forward:"));
}

// Moves to a sibling of the shown record. With unsaved edits only the selector is kept, and the
// sibling is worked out afresh when the action returns after the sheet.
void ContentWindow::go(const QString& selector)
{
    KRecord* shown = record();
    if (!canOpenContentInSameWindow() || !shown || !shown->hasSiblings()) {
        beep();
        return;
    }
    if (isModified()) {
        beginSheetWithAction(selector, this, nullptr, false);
        return;
    }
    // Stepping wraps around: among A, B and C, back from A gives C and forward from C gives A. A
    // selector that is none of the three tested counts as forward.
    KRecord* target = nullptr;
    if (selector == QLatin1String("first:"))
        target = shown->firstSibling();
    else if (selector == QLatin1String("last:"))
        target = shown->lastSibling();
    else if (selector == QLatin1String("back:"))
        target = shown->previousSibling() ? shown->previousSibling() : shown->lastSibling();
    else
        target = shown->nextSibling() ? shown->nextSibling() : shown->firstSibling();
    if (!target) {
        beep();
        return;
    }
    // When the target is the record already shown, as with last: on the last one, setRecord
    // refuses quietly and nothing happens.
    setRecord(target, true, true, false);
}

bool ContentWindow::openContentInSameWindow(QObject* sender)
{
    auto* item = qobject_cast<platform::ActionItem*>(sender);
    return item && openContentInSameWindow(item->representedObject());
}

bool ContentWindow::openContentInSameWindow(const QVariant& sender)
{
    // True means the request was taken on, which may be no more than the sheet having been asked
    // for. An unknown record, or the one already shown, gives false.
    KRecord* target = recordForSender(sender);
    if (!target || target == record()) return false;
    if (isModified()) {
        // The record is named again by its UUID once the sheet ends.
        delete _followUpItem;
        _followUpItem =
            new platform::ActionItem(QString(), QStringLiteral("openContentInSameWindow:"), this);
        _followUpItem->setRepresentedObject(QVariantMap{{QString(), target->UUID()}});
        beginSheetWithAction(QStringLiteral("openContentInSameWindow:"), this, _followUpItem,
                             false);
        return true;
    }
    setRecord(target, false, true, false);
    return true;
}

void ContentWindow::revert(QObject* sender)
{
    if (blockRevert() != 0) return;
    KRecord* shown = record();
    if (!shown) return;
    // Only a real sender is asked for confirmation; a call with null reverts at once, edits or
    // not.
    if (sender && isModified()) {
        platform::AlertRequest request;
        request.title = localized(QStringLiteral("Revert to saved version of %@?")).replace(QStringLiteral("%@"), shown->title());
        request.defaultButton = localized(QStringLiteral("OK"));
        request.alternateButton = localized(QStringLiteral("Cancel"));
        request.message = localized(QStringLiteral("Reverting will lose your current changes."));
        QPointer<ContentWindow> self(this);
        platform::beginAlertSheet(this, request, [self](int returnCode) {
            if (!self || returnCode != platform::AlertDefaultReturn) return;
            // The record is looked up again because another one may be shown by now. The last
            // argument is needed, as setRecord would otherwise refuse a record that is already
            // shown.
            if (KRecord* again = self->record()) self->setRecord(again, true, false, true);
        });
        return;
    }
    setRecord(shown, true, false, true);
}

QString ContentWindow::exportExtension() const
{
    // The view that is shown decides, not the kind of record. The order of the tests matches
    // writeContentToPath, so that extension and content agree; an empty result makes exportContent
    // beep.
    ZaroTab* tab = currentZaroTab();
    QWidget* view = tab ? tab->contentView() : nullptr;
    if (!view) return QString();
    KRecord* shown = tab->record();
    const QString proposed = shown ? shown->proposedFilenameForExporting() : QString();
    if (tab->pdfView()) return QStringLiteral("pdf");
    if (ZaroWebView* web = tab->webView()) {
        if (web->isStoredPage()) return QStringLiteral("webarchive");
        return QFileInfo(web->shownURL().path()).suffix();
    }
    if (tab->imageView()) return QStringLiteral("tiff");
    if (TextView* text = tab->textView(); text && text->isRichText())
        return documentHasAttachments(text->document()) ? QStringLiteral("rtfd") : QStringLiteral("rtf");
    return QFileInfo(proposed).suffix();
}

void ContentWindow::exportContent(QObject* sender)
{
    (void)sender;
    if (_sheetShown || hasSheet()) return;
    const QString extension = exportExtension();
    if (extension.isEmpty()) {
        beep();
        return;
    }
    ZaroTab* tab = currentZaroTab();
    KRecord* shown = tab ? tab->record() : nullptr;
    QString name = shown ? shown->proposedFilenameForExporting() : QString();
    if (ZaroWebView* web = tab ? tab->webView() : nullptr) {
        // The page's own file name is preferred. A path that ends in a slash has none, and then
        // the record's proposal stays.
        const QString last = QFileInfo(web->shownURL().path()).fileName();
        if (!last.isEmpty()) name = last;
    }
    platform::SavePanelRequest request;
    request.title = localized(QStringLiteral("Export"));
    request.prompt = localized(QStringLiteral("Save"));
    request.requiredFileType = extension;
    // Only the last suffix goes, since the panel is told the extension separately: "report.v2.pdf"
    // is offered as "report.v2".
    request.fileName = QFileInfo(name).completeBaseName();
    request.directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Keeps the save question and a second export from opening while the panel is up. The callback
    // takes it back first, whatever the user chose.
    _sheetShown = true;
    QPointer<ContentWindow> self(this);
    platform::beginSavePanelSheet(this, request, [self](int returnCode, const QString& path) {
        if (!self) return;
        self->_sheetShown = false;
        if (returnCode == platform::PanelOKButton && !path.isEmpty()) self->finishExport(path, nullptr);
    });
}

void ContentWindow::finishExport(const QString& path, QObject* plugin)
{
    (void)plugin;
    if (!writeContentToPath(path)) {
        platform::log(QStringLiteral("ContentWindow: exporting to %1 failed").arg(path));
        beep();
    }
}

bool ContentWindow::writeContentToPath(const QString& path)
{
    ZaroTab* tab = currentZaroTab();
    KRecord* shown = tab ? tab->record() : nullptr;
    if (!tab || !tab->contentView()) return false;
    bool written = false;
    // Tells content written from the view apart from a file the record exports itself; only the
    // former is reported to the record at the end.
    bool byView = true;
    try {
        if (tab->pdfView() && shown) {
            // The shown document is the record's file.
            QFile file(shown->existingPath());
            // Copies the file's bytes as they are. If the source cannot be opened, the && stops
            // before the target path is touched.
            written = file.open(QIODevice::ReadOnly) &&
                      platform::FileSystem::replaceFile(path, file.readAll());
        } else if (ZaroWebView* web = tab->webView()) {
            written = web->isStoredPage() && platform::FileSystem::replaceFile(path, web->archive().data());
        } else if (PictureView* picture = tab->imageView()) {
            written = picture->writeToFile(path);
        } else if (TextView* text = tab->textView()) {
            if (text->isRichText()) {
                if (documentHasAttachments(text->document()))
                    written = platform::Rtfd::writePackage(*text->document(), tab->richTextAttributes(), path);
                else
                    written = platform::FileSystem::replaceFile(
                        path, platform::RtfWriter::write(*text->document(), tab->richTextAttributes()));
            } else {
                written = varno::writeToFileUsingSmallestEncoding(text->toPlainText(), path, false);
            }
        } else if (shown) {
            byView = false;
            written = shown->exportToPath(path);
        }
    } catch (const std::exception& e) {
        // A failure by exception ends like any other: false is returned, the record is not told of
        // a file, and finishExport beeps.
        logException(QStringLiteral("didEndExportSheet:returnCode:contextInfo:"), e);
        written = false;
    }
    if (written && byView && shown) shown->setFileDataAtExportedPath(path);
    return written;
}

// --- Zooming ------------------------------------------------------------------------------------------------------

bool ContentWindow::canZoomMovie() const
{
    // Zooming a movie resizes the window, which has no meaning in full screen.
    return !isFullScreenView();
}

// Movies zoom by whole multiples of their size; every other view as in
// any document window.
bool ContentWindow::canZoomIn() const
{
    ZaroTab* tab = currentZaroTab();
    if (tab && tab->movieView()) return canZoomMovie();
    return ZaroWindow::canZoomIn();
}

bool ContentWindow::canZoomOut() const
{
    ZaroTab* tab = currentZaroTab();
    if (tab && tab->movieView()) return canZoomMovie();
    return ZaroWindow::canZoomOut();
}

bool ContentWindow::canZoomTo(int tag) const
{
    ZaroTab* tab = currentZaroTab();
    if (tab && tab->movieView()) return tag == 1 || tag == 3 || tag == 4;
    return ZaroWindow::canZoomTo(tag);
}

void ContentWindow::zoomMovie(double factor)
{
    ZaroTab* tab = currentZaroTab();
    if (!tab || !tab->movieView()) return;
    const QSizeF natural = tab->originalMovieSize();
    // The window is resized around the movie. With factor 2, a 320 by 240 picture and 20 by 80
    // around it, it becomes 660 by 560; the 0.5 turns the cutting of int() into rounding. Callers
    // make sure that the natural size is above zero.
    const QSizeF extra = movieChromeSize();
    const QSize size(int(factor * natural.width() + extra.width() + 0.5),
                     int(factor * natural.height() + extra.height() + 0.5));
    // The top edge stays.
    setGeometry(QRect(geometry().topLeft(), size));
}

void ContentWindow::setZoom(QObject* sender)
{
    ZaroTab* tab = currentZaroTab();
    const int tag = tagOfSender(sender);
    if (tab && tab->movieView()) {
        const QSizeF natural = tab->originalMovieSize();
        if (canZoomMovie() && tag == 1 && natural.width() > 0 && natural.height() > 0)
            zoomMovie(1.0);
        else
            beep();
        return;
    }
    ZaroWindow::setZoom(sender);
}

void ContentWindow::myZoomIn(QObject* sender)
{
    (void)sender;
    zoomByStep(true);
}

void ContentWindow::myZoomOut(QObject* sender)
{
    (void)sender;
    zoomByStep(false);
}

// Movies by whole multiples of their natural size, texts and pictures by
// their own steps.
void ContentWindow::zoomByStep(bool in)
{
    ZaroTab* tab = currentZaroTab();
    if (tab && tab->movieView()) {
        const QSizeF natural = tab->originalMovieSize();
        if (!canZoomMovie() || natural.width() <= 0 || natural.height() <= 0) {
            beep();
            return;
        }
        // Steps go to the next whole multiple even from a size in between. With a natural width of
        // 320 and 700 shown the ratio is 2.19, so in gives 3 and out gives 2; at exactly 640 they
        // give 3 and 1. At or below the natural size, out gives 1.
        const double current = tab->movieView()->currentMovieSize().width();
        if (in)
            zoomMovie(std::floor(current / natural.width()) + 1);
        else
            zoomMovie(current > natural.width() ? std::ceil(current / natural.width()) - 1 : 1.0);
        return;
    }
    if (in)
        ZaroWindow::myZoomIn(nullptr);
    else
        ZaroWindow::myZoomOut(nullptr);
}

// --- Validation and keys ---------------------------------------------------------------------------------------

bool ContentWindow::validateItem(platform::ActionItem* item)
{
    // A null item yields an empty selector, matches no case and goes to the base, so item->tag()
    // below is only reached with a real item.
    const QString selector = item ? item->selector() : QString();
    if (selector == QLatin1String("export:")) return true;
    if (selector == QLatin1String("back:") || selector == QLatin1String("forward:") ||
        selector == QLatin1String("first:") || selector == QLatin1String("last:")) {
        // The same conditions as in go(), so an enabled item does not end in its first beep.
        KRecord* shown = record();
        return canOpenContentInSameWindow() && shown && shown->hasSiblings();
    }
    if (selector == QLatin1String("myZoomIn:")) return canZoomIn();
    if (selector == QLatin1String("myZoomOut:")) return canZoomOut();
    if (selector == QLatin1String("setZoom:")) return canZoomTo(item->tag());
    return ZaroWindow::validateMenuItem(item);
}

bool ContentWindow::validateMenuItem(platform::ActionItem* item) { return validateItem(item); }
bool ContentWindow::validateToolbarItem(platform::ActionItem* item) { return validateItem(item); }

// Pairs with performAction: a selector accepted here must also be handled there.
bool ContentWindow::respondsToAction(const QString& selector) const
{
    return selector == QLatin1String("export:");
}

void ContentWindow::performAction(const QString& selector, QObject* sender)
{
    if (selector == QLatin1String("export:")) exportContent(sender);
}

bool ContentWindow::checkKeyEvent(QKeyEvent* event)
{
    if (!event || !isActiveWindow()) return ZaroWindow::checkKeyEvent(event);
    // Other modifiers, such as the one Qt sets for keypad keys, are masked out so that the exact
    // comparisons below work.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool forwardTab = event->key() == Qt::Key_Tab && mods == Qt::AltModifier;
    // Qt reports Tab with Shift as Key_Backtab, with the Shift modifier still set.
    const bool backTab = event->key() == Qt::Key_Backtab && mods == (Qt::AltModifier | Qt::ShiftModifier);
    if (forwardTab || backTab) {
        // Listed in the order of the cycle: the tags field if it is shown and editable, then the
        // content.
        QList<QWidget*> views;
        if (isTagsBarVisible() && tagsField() && !tagsField()->isReadOnly()) views << tagsField();
        ZaroTab* tab = currentZaroTab();
        if (QWidget* responder = tab ? tab->responderView() : nullptr) views << responder;
        if (!views.isEmpty()) {
            QWidget* next = responderCycleThroughViews(QApplication::focusWidget(), views, forwardTab);
            // Used when the cycle names no next view: forward starts at the first, backward at the
            // last.
            if (!next) next = forwardTab ? views.first() : views.last();
            makeSelectionResponder(next);
        }
        // The key counts as handled even when there was no view to go to.
        return true;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
            button->click();
            return true;
        }
    }
    return ZaroWindow::checkKeyEvent(event);
}

// --- What the shell asks ------------------------------------------------------------------------------------------

bool ContentWindow::reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                              const QList<KRecord*>& selection)
{
    (void)selection;
    // The cast names the pointer type, so the overload that takes a database is chosen.
    return ZaroWindow::reloadViewsAfterOperation(operation, records, static_cast<KBase2*>(nullptr)) != 0;
}

void ContentWindow::setDrawerTable(Drawer drawer, QAbstractItemView* table, RecordAtRow records)
{
    // Everything but SeeAlso is stored as the Classify list. Table and lookup must be set
    // together, because drawerSelection applies the lookup to rows selected in that table.
    if (drawer == Drawer::SeeAlso) {
        _seeAlsoTable = table;
        _seeAlsoRecords = std::move(records);
    } else {
        _classifyTable = table;
        _classifyRecords = std::move(records);
    }
}

QWidget* ContentWindow::selectionViewFor(QWidget* view) const
{
    // No view means the one with the focus. Null is returned before the comparison, since it would
    // otherwise match a table that is not set.
    if (!view) view = QApplication::focusWidget();
    if (!view) return nullptr;
    if (view == _seeAlsoTable || view == _classifyTable) return view;
    return nullptr;
}

bool ContentWindow::isSelectionView(QWidget* view) const
{
    return view && (view == _seeAlsoTable || view == _classifyTable);
}

QList<KRecord*> ContentWindow::drawerSelection(QWidget* table) const
{
    // Any table but the first is read with the Classify lookup, so callers pass the view through
    // selectionViewFor first.
    const RecordAtRow& records = table == _seeAlsoTable ? _seeAlsoRecords : _classifyRecords;
    auto* view = qobject_cast<QAbstractItemView*>(table);
    QList<KRecord*> list;
    if (!view || !records || !view->selectionModel()) return list;
    QList<int> rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows << index.row();
    // The selection model lists rows in no promised order; sorting gives the order in the table.
    // Rows without a record are left out below.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (KRecord* r = records(row)) list << r;
    return list;
}

bool ContentWindow::hasSelectedRecordsForView(QWidget* view, bool includingNodes) const
{
    return numberOfSelectedRecordsForView(view, includingNodes) > 0;
}

int ContentWindow::numberOfSelectedRecordsForView(QWidget* view, bool includingNodes) const
{
    QWidget* table = selectionViewFor(view);
    if (!table) return 0;
    int count = 0;
    // With three records selected, one of them a node, this gives 2 when nodes are excluded, while
    // selectedRecordsForView still returns all three.
    for (KRecord* r : drawerSelection(table))
        if (includingNodes || !r->isNode()) ++count;
    return count;
}

QList<KRecord*> ContentWindow::selectedRecordsForView(QWidget* view) const
{
    QWidget* table = selectionViewFor(view);
    return table ? drawerSelection(table) : QList<KRecord*>{};
}
