/*
 * Shows a record in a tab, picking a text, picture, PDF, web, movie or preview view by its content
 * type. setRecord() tears down the old view, has chooseView() build a new one between lockBrain()
 * and unlockBrain(), then applies editing flags, scale and scroll position and makes the record
 * current. The builders put their view into the tab item and keep a pointer to it, which
 * contentView() and the tear-down methods read. Tear-down needs its order: disableViews() works on
 * pointers that releaseViews() clears. When no view can be made, an EmptyTabView takes the place.
 */
#include "Zaro/windows/ZaroTab.h"

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/windows/TextViewZaro.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/EmptyTabView.h"
#include "Zaro/windows/PdfPageDocument.h"
#include "Zaro/windows/PdfThumbnailViewer.h"
#include "Zaro/windows/PdfViewer.h"
#include "Zaro/windows/PictureView.h"
#include "Zaro/windows/WebDelegate.h"
#include "Zaro/windows/WindowsPreferences.h"
#include "Zaro/windows/ZaroWindow.h"
#include "Classes/markup/FeedDisplay.h"
#include "platform/AttributedString.h"
#include "platform/Localization.h"
#include "platform/Log.h"
#include "platform/gui/OpeningOutside.h"
#include "platform/gui/PreviewView.h"
#include "platform/gui/ScalingScrollView.h"
#include "platform/gui/StringTables.h"
#include "platform/gui/TabView.h"
#include "platform/gui/TextView.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfPageNavigator>
#include <QtPdfWidgets/QPdfView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollBar>

#include <exception>

// These texts are also the lookup keys for localized(). The marks %d and %@ are replaced after the
// lookup, so a translation has to keep them or the number or path will not appear.
const QString ZaroTab::kNoSelection = QStringLiteral("No\nSelection");
const QString ZaroTab::kMultipleSelection = QStringLiteral("Multiple\nSelection");
const QString ZaroTab::kItemsSelected = QStringLiteral("%d items selected");
const QString ZaroTab::kFileMissing = QStringLiteral("File missing:\n%@");

namespace {

QString localized(const QString& key) { return platform::localizedStringInTable(nullptr, key); }

// The empty property-list document shown for an empty property-list record.
const QString kEmptyPropertyList = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\"/>\n");

// Document types that the text editor writes back.
bool isEditableDocumentType(const QString& type)
{
    // showText() turns editing off for a rich text whose stated type is not one of these; a text
    // that states no type stays editable.
    return type == platform::kRTFTextDocumentType || type == platform::kRTFDTextDocumentType ||
           type == platform::kMacSimpleTextDocumentType;
}

} // namespace

ZaroTab::ZaroTab(TabView* tabView, QObject* parent) : Tab(tabView, parent)
{
    // The tab keeps its own copy of the zoom code, which chooseView() applies to a new picture.
    _imageZoom = WindowsPreferences::imageZoom();
    setEmptyView();
}

ZaroTab::~ZaroTab()
{
    // Loading, playback and the PDF document are detached from their views before the tab's
    // members go away.
    disableViews();
    delete _iconView;
}

void ZaroTab::close()
{
    disableViews();
    Tab::close();
}

void ZaroTab::didSelectTab()
{
    _didSelect = true;
}

// --- Accessors -------------------------------------------------------------------------

bool ZaroTab::isEmpty() const { return _recordType == kNoRecordType && !webView(); }

KRecord* ZaroTab::content() const { return _record && _record->isContent() ? _record : nullptr; }

KBase2* ZaroTab::kbaseOfRecord(const KRecord* record)
{
    // Null comes back for a null record and also for a record whose base is not a KBase2, so
    // callers have to check the result even when they have a record.
    return record ? dynamic_cast<KBase2*>(record->recordBase()) : nullptr;
}

KBase2* ZaroTab::kbase() const { return kbaseOfRecord(_record); }

ZaroWindow* ZaroTab::zaroWindow() const { return qobject_cast<ZaroWindow*>(tabViewWindow()); }

QWidget* ZaroTab::contentView() const
{
    // Each builder sets one of these pointers after the earlier ones were cleared, so the order
    // here does not normally decide anything. For text and PDF the result is the inner view, while
    // the tab item holds the scroll view or splitter around it.
    if (_webView) return _webView;
    if (_pdfView) return _pdfView;
    if (_textView) return _textView;
    if (_imageView) return _imageView;
    if (_movieView) return _movieView;
    if (_unknownView) return _unknownView;
    return nullptr;
}

QWidget* ZaroTab::responderView() const
{
    if (_iconView) return _iconView->widget();
    return contentView();
}

QWidget* ZaroTab::scrollableView() const
{
    if (_iconView) return _iconView->widget();
    QWidget* view = contentView();
    // PDF and movie views are excluded, so callers get null for them and must not take that to
    // mean an empty tab.
    if (!view || view == _pdfView || view == _movieView) return nullptr;
    return view;
}

QWidget* ZaroTab::printResponder() const
{
    QWidget* view = contentView();
    // Printing prefers the content, unlike responderView(), which prefers the icon view. The icon
    // view steps in here only when there is no content view or it is a movie.
    if ((!view || view == _movieView) && _iconView) return _iconView->widget();
    return view;
}

bool ZaroTab::hasText() const { return KRecord::isText(unsigned(_recordType)); }
bool ZaroTab::isMarkup() const { return KRecord::isMarkup(unsigned(_recordType)); }
bool ZaroTab::isHTML() const { return KRecord::isHTML(unsigned(_recordType)); }
bool ZaroTab::isLink() const { return KRecord::isLink(unsigned(_recordType)); }

QRect ZaroTab::contentRect() const
{
    TabView* view = tabView();
    // The rectangle starts at 0,0 because builders need only a size; without a tab view they get
    // 400 by 300.
    return view ? QRect(QPoint(0, 0), view->contentRect().size()) : QRect(0, 0, 400, 300);
}

void ZaroTab::setImageZoom(int code)
{
    WindowsPreferences::setImageZoom(code);
    // The value is read back from the settings, so the tab uses what they report and not the raw
    // code passed in.
    _imageZoom = WindowsPreferences::imageZoom();
}

// --- Placeholders -------------------------------------------------------------------------

EmptyTabView* ZaroTab::emptyView() const
{
    // Null means that the tab item is missing or shows something other than a placeholder.
    return tabViewItem() ? qobject_cast<EmptyTabView*>(tabViewItem()->view()) : nullptr;
}

QString ZaroTab::multipleViewMessage(int count)
{
    // A count of 3 turns "%d items selected" into "3 items selected". Counts of 1 or less get the
    // general text, which is where this method and updateEmptyViewMessage() differ.
    if (count > 1) return localized(kItemsSelected).replace(QStringLiteral("%d"), QString::number(count));
    return localized(kMultipleSelection);
}

QString ZaroTab::updateEmptyViewMessage(int count)
{
    if (count > 1) return localized(kItemsSelected).replace(QStringLiteral("%d"), QString::number(count));
    return localized(kNoSelection);
}

void ZaroTab::setEmptyView(const QString& message, bool wrap)
{
    // The placeholder takes the place of whatever was shown.
    removeViews();
    auto* view = new EmptyTabView;
    // kNoSelection arrives as an untranslated key and is looked up here; other messages are
    // expected to be localized by the caller and are shown as they are.
    view->setMessage(message == kNoSelection ? localized(kNoSelection) : message, wrap);
    setView(view);
    setRecordOnly(nullptr);
    releaseData();
}

void ZaroTab::setMultipleView(int count) { setEmptyView(multipleViewMessage(count), false); }

void ZaroTab::updateEmptyView(int count)
{
    // Only a placeholder that is already showing gets the new text; a tab with content is left
    // alone.
    if (EmptyTabView* view = emptyView()) view->setMessage(updateEmptyViewMessage(count), false);
}

void ZaroTab::resetViews(int count)
{
    removeViews();
    if (count > 1)
        setMultipleView(count);
    else
        setEmptyView();
    setTitle(QString());
    // The window is told explicitly because setRecordOnly(nullptr) returns early, without notice,
    // when the tab had no record to begin with.
    if (ZaroWindow* window = zaroWindow()) window->didSetTabRecord(this);
}

// --- Tear-down ---------------------------------------------------------------------------------

void ZaroTab::removeViews()
{
    // This has to come first: it stops content through the view pointers, and releaseViews() sets
    // those to null.
    disableViews();
    releaseData();
    // The views go before the window hears of it, so that it follows a tab
    // that shows nothing (no page counter of a PDF gone).
    releaseViews();
    // Clearing the record also resets the type, title, icon and editing flags, then notifies the
    // window.
    setRecordOnly(nullptr);
}

void ZaroTab::invalidateData() { removeViews(); }

void ZaroTab::disableViews()
{
    if (_imageView) _imageView->releaseImage();
    if (_pdfView) {
        // The options are handled while the view still has its document. Detaching the document
        // next means the view no longer refers to it when releaseViews() schedules it for
        // deletion.
        PDFViewOptionsChanged();
        _pdfView->setDocument(nullptr);
    }
    // Turning undo off also discards the document's undo history.
    if (_textView) _textView->document()->setUndoRedoEnabled(false);
    if (_webView) _webView->stopLoadingAndRemoveDelegates();
    if (_movieView) _movieView->releaseMovie();
}

void ZaroTab::releaseViews()
{
    // The placeholder or the view that replaces these takes the item; the
    // old view goes with its page or is deleted here.
    QWidget* shown = tabViewItem() ? tabViewItem()->view() : nullptr;
    QWidget* old = nullptr;
    // A placeholder stays in the tab item until setView() replaces it; a content view is taken out
    // now and deleted further down.
    if (shown && !qobject_cast<EmptyTabView*>(shown)) old = tabViewItem()->setView(nullptr);
    if (_pdfDocument) _pdfDocument->deleteLater();
    _pdfDocument = nullptr;
    delete _iconView;
    _iconView = nullptr;
    delete _flowView;
    _flowView = nullptr;
    // The covers read their item until the old view is gone.
    if (ManagerItem* source = _flowViewDataSource.release()) {
        // The old view is only scheduled for deletion, so its data source is tied to the destroyed
        // signal. Deleting the source at once would leave a view that is still alive reading freed
        // memory.
        if (old)
            QObject::connect(old, &QObject::destroyed, [source] { delete source; });
        else
            delete source;
    }
    if (old) old->deleteLater();
    // The widgets may live until the event loop runs again, but with the pointers cleared
    // contentView() already reports that nothing is shown.
    _scrollView = nullptr;
    _textView = nullptr;
    _imageView = nullptr;
    _pdfView = nullptr;
    _pdfThumbnailView = nullptr;
    _pdfSplitView = nullptr;
    _unknownView = nullptr;
    _webView = nullptr;
    _movieView = nullptr;
}

void ZaroTab::releaseData()
{
    _pdfSelections.clear();
    _richTextAttributes.clear();
    _webArchive = platform::WebArchive();
    _cachedWebResources.reset();
}

QWidget* ZaroTab::setView(QWidget* view)
{
    if (!tabViewItem()) return nullptr;
    QWidget* old = tabViewItem()->setView(view);
    // Setting the same view again must not delete it. Otherwise deleteLater() leaves the old
    // widget alive until control returns to the event loop, so a call still running inside it can
    // finish.
    if (old && old != view) old->deleteLater();
    return view;
}

// --- Setting the record -------------------------------------------------------------------------

void ZaroTab::setRecordOnly(KRecord* record)
{
    // Showing the current record again has no effect here: opened() is not repeated and the window
    // is not notified. Callers that need a full update must clear the record first, as
    // removeViews() does.
    if (record == _record) return;
    _record = record;
    if (record) {
        _kbase = ZaroTab::kbaseOfRecord(record);
        _recordType = int(record->contentType());
        _recordID = record->krecordID();
        setTitle(record->title());
        if (record->isContent()) {
            const QString path = record->existingPath();
            setIcon(path.isEmpty() ? QIcon() : platform::iconForFile(path));
        } else {
            setIcon(QIcon());
        }
        record->opened();
        if (record->isUnread() && _kbase) _kbase->setUnread(false, record);
    } else {
        // Without a record the tab goes back to its neutral state, so no editing right or
        // modification count carries over to the next record.
        _kbase = nullptr;
        _recordType = kNoRecordType;
        _recordID = quint32(kNotFound);
        setTitle(QString());
        setIcon(QIcon());
        _modifications = 0;
        _isEditable = false;
        _isReadOnly = false;
    }
    // The notice comes last so that a window asking the tab about itself finds the new record,
    // type and title.
    if (ZaroWindow* window = zaroWindow()) window->didSetTabRecord(this);
}

QWidget* ZaroTab::setRecord(KRecord* record, const ShowOptions& options)
{
    KBase2* kbase = record ? ZaroTab::kbaseOfRecord(record) : nullptr;
    // Matches are marked only for a search in the text field that brought strings along. Editing
    // needs a KBase2 that permits it and a display that is not static; a search window makes the
    // tab read-only in any case.
    const bool highlight = (options.where & kTextField) && !options.strings.isEmpty();
    bool editable = !options.isStatic && kbase && record && kbase->canEditRecord(record);
    ZaroWindow* window = zaroWindow();
    bool readOnly = window && window->isSearchWindow();

    // The position at which the old record was left, for going back to it.
    if (_record && contentView()) setVisibleRectForRecord(visibleRect(), _record);
    releaseFullScreenData();
    // This sets _record to null, which is why the position was stored above. It also makes the
    // later setRecordOnly(record) count as a change when the same record is shown again, as
    // toggleQuickLook() does.
    removeViews();
    resetProgressValue();

    if (record && !record->isLink() && record->hasPath() && !record->pathExists()) {
        // A record whose file is gone gets a message with its path and no view. This return comes
        // before lockBrain(), so there is nothing to unlock.
        QString message = localized(kFileMissing);
        message.replace(QStringLiteral("%@"), record->path());
        setEmptyView(message, true);
        return nullptr;
    }

    Range match = kNotFoundRange;
    QWidget* view = nullptr;
    if (record && kbase) {
        // The lock covers the reading of the record while its view is built. A std::exception is
        // caught inside the locked part, so unlockBrain() still runs after such a failure.
        kbase->lockBrain();
        try {
            view = chooseView(record, kbase, options, highlight, editable, readOnly, match);
        } catch (const std::exception& e) {
            platform::log(QStringLiteral("%1 (%2):\n%3\n%4")
                              .arg(QStringLiteral("setRecord:visibleRange:strings:comparison:"
                                                  "where:isStatic:useQuickLook:"),
                                   QStringLiteral("ZaroTab"), QStringLiteral("std::exception"),
                                   QString::fromLocal8Bit(e.what())));
            view = nullptr;
        }
        kbase->unlockBrain();
    }

    // chooseView() may have changed both flags through its references. An RTF text marked
    // read-only, for example, comes back with editable false and readOnly true, whatever the
    // database permits.
    _isEditable = editable && !readOnly;
    _isReadOnly = readOnly;
    _modifications = 0;
    if (auto* pages = qobject_cast<PDFViewer*>(_pdfView.data())) {
        pages->setEditable(_isEditable);
        if (auto* thumbs = qobject_cast<PDFThumbnailViewer*>(_pdfThumbnailView.data()))
            thumbs->setEditable(_isEditable);
    }
    _didSelect = isSelected();

    // Only stored pages of web-archive records are edited in place.
    if (view && view == _webView)
        _webView->setEditable(_isEditable && record->contentType() == WebArchiveType);

    if (view && view == _textView) {
        TextView* text = _textView;
        text->setReadOnly(!_isEditable);
        // Static displays use 100 percent; others use the scale stored for the record's content
        // type.
        text->setScalePercent(options.isStatic ? 100.0
                                               : WindowsPreferences::scalePercentForType(
                                                     int(record->contentType())));
        text->document()->setUndoRedoEnabled(_isEditable);
        text->setContinuousSpellCheckingEnabled(_isEditable && KRecord::isText(record->contentType()) &&
                                                WindowsPreferences::checkSpelling());
        text->setSelectedRange(makeRange(0, 0));
        // characterCount() includes the closing paragraph separator: a text of five characters
        // counts 6, so length is 5. A stored range ending at 5 is then used, and one ending at 6
        // is ignored because the text has become shorter.
        const qint64 length = text->document()->characterCount() - 1;
        // A search match takes precedence over the stored position. The range 0,0 means that no
        // position was given.
        if (!match.isNotFound()) {
            text->scrollRangeToVisible(match);
            text->showFindIndicatorForRange(match);
        } else if (options.visibleRange != makeRange(0, 0) && options.visibleRange.end() <= length) {
            text->scrollRangeToVisible(options.visibleRange);
        }
        if (record->isMarkup()) text->registerDisplayObserver();
        if (record->isRich() && text->isRichText() && WindowsPreferences::textRulerVisible())
            text->setRulerVisible(true);
    }

    if (view) {
        // The record is set only now that its view is in place, so the window's didSetTabRecord()
        // finds a tab that already shows it.
        setRecordOnly(record);
        watchTextChanges();
        addRecordToHistory(record);
        if (isFullScreenView()) setFullScreenView();
        updateFullScreenToolTip(record);
        return view;
    }
    // A builder may have put a view into the tab before loading failed or threw. setEmptyView()
    // removes it again through removeViews().
    setEmptyView();
    return nullptr;
}

// Returns the view for the record, already placed in the tab, or null when there is nothing to
// show. The references editable and readOnly come in with the caller's wishes and may be tightened
// here; match is set only by the text path. Package previews are tried first, then the general
// preview, then the view for the type, and text last.
QWidget* ZaroTab::chooseView(KRecord* record, KBase2* kbase, const ShowOptions& options,
                             bool highlight, bool& editable, bool& readOnly, Range& match)
{
    (void)kbase;
    const QRect frame = contentRect();
    const unsigned type = record->contentType();
    // The file preview stands in for what only the platform's previews
    // showed; sounds and texts that the record model counts as previews
    // are played and shown by their own views here.
    const bool quickLook = type == UnknownType && record->isQuickLook(options.useQuickLook, highlight);
    const QString existing = record->existingPath();

    if (quickLook && type == UnknownType && !existing.isEmpty()) {
        // A document package with its own previews.
        const QString pdf = QDir(existing).filePath(QStringLiteral("QuickLook/Preview.pdf"));
        // For a package at /a/b this looks for /a/b/QuickLook/Preview.pdf. If the PDF cannot be
        // loaded, the HTML preview is tried, and after that the general preview view.
        if (QFileInfo(pdf).isFile()) {
            readOnly = true;
            if (initPDFViewWithPath(pdf, record, options.strings, highlight, options.visibleRange,
                                    editable, readOnly))
                return _pdfView;
        }
        const QString html = QDir(existing).filePath(QStringLiteral("QuickLook/Preview.html"));
        if (QFileInfo(html).isFile()) {
            QFile file(html);
            if (file.open(QIODevice::ReadOnly)) {
                // Previews without a declared encoding are ISO Latin 1.
                platform::WebResource resource(file.readAll(), QString(), QStringLiteral("text/html"));
                const QString markup = resource.text(QStringLiteral("ISO-8859-1"));
                readOnly = true;
                editable = false;
                ZaroWebView* web = addWebViewWithFrame(frame, false);
                // The preview's own location serves as base URL, so its relative links resolve
                // inside the package.
                web->loadHTMLString(markup, QUrl::fromLocalFile(html));
                return web;
            }
        }
    }
    if (quickLook) {
        PreviewView* preview = addUnknownViewWithFrame(frame);
        if (preview) preview->setURL(record->existingFileURL().toQUrl());
        return preview;
    }
    switch (type) {
    case PDFType:
        if (initPDFViewWithPath(existing, record, options.strings, highlight, options.visibleRange,
                                editable, readOnly))
            return _pdfView;
        return nullptr;
    case PictureType: {
        PictureView* picture = addImageViewWithFrame(frame);
        picture->setEditable(editable);
        // The picture view is already in the tab at this point; returning null makes setRecord()
        // replace it with the placeholder.
        if (!picture->setImageWithURL(record->existingFileURL().toQUrl())) return nullptr;
        picture->zoomTo(_imageZoom);
        return picture;
    }
    case QuickTimeType: {
        MovieView* movie = addMovieViewWithFrame(
            frame, existing.isEmpty() ? QUrl() : QUrl::fromLocalFile(existing));
        // The movie view is returned even without a movie, so a sound or film that has no file
        // still gets its view. Playback starts only if there is a movie and the setting asks for
        // it.
        if (movie->hasMovie() && WindowsPreferences::QuickTimePlay()) movie->play();
        return movie;
    }
    case BookmarkType:
    case FeedType:
        if (record->isWebKitLink()) {
            editable = false;
            ZaroWebView* web = addWebViewWithFrame(frame, false);
            web->loadURL(record->WebKitURL().toQUrl());
            return web;
        }
        return nullptr;
    case WebArchiveType: {
        const platform::WebArchive archive = record->webArchive();
        if (archive.isNull()) return nullptr;
        ZaroWebView* web = addWebViewWithFrame(frame, editable);
        // The tab keeps the archive beside the view until releaseData() clears it.
        setWebArchive(archive);
        web->loadArchive(archive);
        if (highlight) connectHighlight(web, options.strings);
        return web;
    }
    case HTMLType: {
        const QString source = record->source();
        // A null source means there is nothing to show, while an empty but non-null source still
        // gets a page.
        if (source.isNull()) return nullptr;
        // A page rendered from source is not edited in place; the source itself can be edited in
        // the text view of toggleViewForRecord().
        editable = false;
        ZaroWebView* web = addWebViewWithFrame(frame, false);
        web->loadHTMLString(varno::stringByReplacingLinkedStyleSheet(source), record->baseURL().toQUrl());
        if (highlight) connectHighlight(web, options.strings);
        return web;
    }
    default:
        break;
    }
    // Types without a case of their own arrive here, including those that a plug-in can turn into
    // text.
    if (KRecord::isText(type) || KRecord::isMarkup(type) || record->convertableToTextByPlugins(false))
        return showText(record, highlight, options.strings, editable, readOnly, match);
    return nullptr;
}

QWidget* ZaroTab::showText(KRecord* record, bool highlight, const QStringList& strings,
                           bool& editable, bool& readOnly, Range& match)
{
    const bool markup = record->isMarkup();
    TextView* text = addTextViewWithFrame(contentRect());
    if (!text) return nullptr;
    bool rich = false;
    // The flag stays true until a usable rich document is found. A rich record without one is
    // filled from its source or plain text below, but the view remains in rich mode.
    bool plainForm = true;
    if (record->isRich()) {
        QVariantMap attributes;
        std::unique_ptr<QTextDocument> document = record->copyOfRichTextOfKind(&attributes);
        rich = true;
        const QString documentType = attributes.value(platform::kDocumentTypeDocumentAttribute).toString();
        // An empty QTextDocument has a characterCount() of 1, so only a count above 1 means real
        // content.
        if (document && document->characterCount() > 1 &&
            documentType != platform::kPlainTextDocumentType) {
            plainForm = false;
            if (editable && !attributes.isEmpty()) {
                bool off = false;
                // Two things end editing: a stated document type that the editor does not write
                // back, and a read-only attribute other than 0.
                if (!documentType.isEmpty() && !isEditableDocumentType(documentType)) off = true;
                if (attributes.value(platform::kReadOnlyDocumentAttribute).toInt() != 0) off = true;
                if (off) {
                    editable = false;
                    readOnly = true;
                }
            }
            text->setRichText(true);
            const QColor background =
                attributes.value(platform::kBackgroundColorDocumentAttribute).value<QColor>();
            if (background.isValid()) {
                QPalette palette = text->palette();
                palette.setColor(QPalette::Base, background);
                text->setPalette(palette);
            }
            // release() leaves the document without an owner, so the text view is made its parent
            // and deletes it later.
            text->setDocument(document.release());
            text->document()->setParent(text);
            // The margin is set again because this document replaces the one that
            // addTextViewWithFrame() prepared.
            text->document()->setDocumentMargin(12);
            _richTextAttributes = attributes;
        }
    }
    if (plainForm) {
        QString string;
        if (markup) {
            string = record->source();
            if (string.isEmpty() && record->contentType() == PropertyListType)
                string = kEmptyPropertyList;
        } else {
            string = record->plainText();
        }
        text->setRichText(rich);
        if (!rich) {
            QPalette palette = text->palette();
            palette.setColor(QPalette::Base, WindowsPreferences::plainBackgroundColor());
            text->setPalette(palette);
        }
        text->setPlainText(string);
    }
    // Without highlighting, match keeps kNotFoundRange, and setRecord() falls back to the stored
    // position.
    if (highlight) match = text->highlightStrings(strings);
    return text;
}

// --- Builders ------------------------------------------------------------------------------------

TextView* ZaroTab::addTextViewWithFrame(const QRect& frame)
{
    auto* scroll = new ScalingScrollView(nullptr, new ZaroTextView);
    scroll->resize(frame.size());
    scroll->setBackgroundColor(Qt::white);
    scroll->setDrawsBackground(true);
    scroll->setBorderType(0);
    _scrollView = scroll;
    // The scroll view goes into the tab item, but the text view inside it is what the other
    // methods work with.
    _textView = scroll->textView();
    _textView->document()->setDocumentMargin(12);
    _textView->setTextInteractionFlags(_textView->textInteractionFlags() |
                                       Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setView(scroll);
    return _textView;
}

PictureView* ZaroTab::addImageViewWithFrame(const QRect& frame)
{
    auto* picture = new PictureView;
    picture->resize(frame.size());
    picture->setFrameShape(QFrame::NoFrame);
    picture->setBackgroundBrush(WindowsPreferences::imageBackgroundColor());
    picture->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _imageView = picture;
    setView(picture);
    return picture;
}

QPdfView* ZaroTab::addPDFViewWithFrame(const QRect& frame)
{
    auto* split = new CollapsableSplitView;
    split->resize(frame.size());
    const int w = WindowsPreferences::PDFThumbnailViewWidth();
    const bool visible = WindowsPreferences::PDFThumbnailViewVisible();
    split->setDividerStyle(CollapsableSplitView::ThinDivider);

    auto* pdf = new PDFViewer;
    // Display mode 1 shows the pages as one continuous run; any other value shows single pages.
    pdf->setPageMode(WindowsPreferences::PDFDisplayMode() == 1 ? QPdfView::PageMode::MultiPage
                                                               : QPdfView::PageMode::SinglePage);
    pdf->setZoomMode(WindowsPreferences::autoScalesPDF() ? QPdfView::ZoomMode::FitToWidth
                                                         : QPdfView::ZoomMode::Custom);
    pdf->setPageSpacing(WindowsPreferences::displaysPageBreaks() ? 6 : 0);
    QPalette palette = pdf->palette();
    palette.setColor(QPalette::Dark, WindowsPreferences::PDFBackgroundColor());
    pdf->setPalette(palette);
    pdf->setBackgroundRole(QPalette::Dark);
    split->addWidget(pdf);

    auto* thumbs = new PDFThumbnailViewer;
    thumbs->setViewMode(QListView::IconMode);
    thumbs->setFlow(QListView::TopToBottom);
    thumbs->setMovement(QListView::Static);
    thumbs->setResizeMode(QListView::Adjust);
    thumbs->setWrapping(false);
    thumbs->setSpacing(6);
    thumbs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    thumbs->setFrameShape(QFrame::NoFrame);
    QPalette thumbPalette = thumbs->palette();
    thumbPalette.setColor(QPalette::Base, QColor::fromRgbF(0.838f, 0.869f, 0.897f, 1.0f));
    thumbs->setPalette(thumbPalette);
    connect(thumbs, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item, for instance after it was emptied, and
        // must not be used as a page number.
        if (_pdfView && row >= 0) _pdfView->pageNavigator()->jump(row, QPointF(), 0);
    });
    if (visible) {
        split->addWidget(thumbs);
        // With a frame of 800, a thumbnail width of 120 and a handle of 1, the pages get 679. In a
        // frame of 100 the result would be -21, so qMax() gives them 1.
        split->setSizes({qMax(1, frame.width() - w - split->handleWidth()), w});
    } else {
        // Hidden thumbnails are still created and belong to the splitter, so they are deleted
        // along with it and the code that fills them needs no special case.
        thumbs->setParent(split);
        thumbs->hide();
    }
    split->setVertical(true);
    split->setDelegate(this);
    connect(split, &QSplitter::splitterMoved, this, [this] { splitViewDidResizeSubviews(); });
    _pdfSplitView = split;
    _pdfThumbnailView = thumbs;
    _pdfView = pdf;
    setView(split);
    return pdf;
}

ZaroWebView* ZaroTab::addWebViewWithFrame(const QRect& frame, bool editable)
{
    auto* web = new ZaroWebView;
    web->resize(frame.size());
    web->setEditable(editable && !_isReadOnly);
    // Spelling: the flag and the setting.
    const bool spelling = ZaroWebView::applySpellingSetting(WindowsPreferences::checkSpelling());
    // Spelling is checked only where the page can be edited, even if the setting is on.
    web->setContinuousSpellCheckingEnabled(spelling && editable && !_isReadOnly);
    connect(web, &ZaroWebView::contentsEdited, this, [this, web] {
        // Edits reported while the tab is not editable are ignored. For the window's current tab
        // the shared delegate handles the change; a tab in the background only marks itself
        // modified.
        if (!_isEditable) return;
        ZaroWindow* window = zaroWindow();
        if (window && window->currentZaroTab() == this)
            WebDelegate::sharedDelegate()->webViewDidChange(web);
        else
            setModified(true);
    });
    connectWebView(web);
    _webView = web;
    setView(web);
    return web;
}

MovieView* ZaroTab::addMovieViewWithFrame(const QRect& frame, const QUrl& movie)
{
    auto* view = new MovieView;
    view->resize(frame.size());
    view->setMovie(movie, WindowsPreferences::QuickTimeLoop());
    _movieView = view;
    setView(view);
    return view;
}

void ZaroTab::connectHighlight(ZaroWebView* web, const QStringList& strings)
{
    // Marking waits for a successful load, since there is no page to search before that. The
    // strings are copied into the handler, and with the view as context the connection ends when
    // the view does. A later load in the same view marks them again.
    connect(web, &QWebEngineView::loadFinished, web, [web, strings](bool ok) {
        if (ok) web->markAllMatchesForStrings(strings);
    });
}

PreviewView* ZaroTab::addUnknownViewWithFrame(const QRect& frame)
{
    auto* preview = new PreviewView;
    preview->resize(frame.size());
    _unknownView = preview;
    setView(preview);
    return preview;
}

bool ZaroTab::initPDFViewWithPath(const QString& path, KRecord* record, const QStringList& strings,
                                  bool highlight, Range visibleRange, bool& editable,
                                  bool& readOnly)
{
    bool mustBeReadOnly = false;
    std::unique_ptr<QPdfDocument> document = record->initPDFDocumentWithPath(path, &mustBeReadOnly);
    // Failing here leaves the tab untouched, since no view has been built yet; this lets
    // chooseView() go on to the HTML preview.
    if (!document || document->status() != QPdfDocument::Status::Ready) return false;
    if (mustBeReadOnly) {
        editable = false;
        readOnly = true;
    }
    QPdfView* pdf = addPDFViewWithFrame(contentRect());
    // Ownership passes from the unique_ptr to the PDF view. The pointer kept in the tab lets
    // releaseViews() schedule the document for deletion itself.
    _pdfDocument = document.release();
    _pdfDocument->setParent(pdf);
    pdf->setDocument(_pdfDocument);
    // Page edits work on the file's bytes; the shown document follows them.
    auto* pages = new PdfPageDocument(pdf);
    // If the bytes cannot be loaded, the PDF is still shown, but the viewer gets no page document
    // to edit.
    if (pages->loadFile(path)) {
        pages->setShownDocument(_pdfDocument);
        // The cast holds because addPDFViewWithFrame() creates a PDFViewer.
        static_cast<PDFViewer*>(pdf)->setPageDocument(pages);
        connect(pages, &PdfPageDocument::documentEdited, this, [this] {
            // An edit marks the window as modified only while this tab is the selected one.
            if (!isSelected()) return;
            if (ZaroWindow* window = zaroWindow()) window->setModified(true);
        });
    }
    // The thumbnails need to know their viewer before fillThumbnails() has them reload their
    // pages.
    if (auto* thumbs = qobject_cast<PDFThumbnailViewer*>(_pdfThumbnailView.data()))
        thumbs->setPDFView(static_cast<PDFViewer*>(pdf));
    fillThumbnails();
    // For a PDF, the location of visibleRange is a page index counted from 0. In a document of 10
    // pages, 4 jumps to the fifth page, while 0 or 10 causes no jump. A search ignores the stored
    // page.
    if (highlight)
        findInPDF(strings, false);
    else if (visibleRange.location != 0 && visibleRange.location < _pdfDocument->pageCount())
        pdf->pageNavigator()->jump(int(visibleRange.location), QPointF(), 0);
    return true;
}

void ZaroTab::fillThumbnails()
{
    if (auto* thumbs = qobject_cast<PDFThumbnailViewer*>(_pdfThumbnailView.data())) thumbs->reloadPages();
}

// --- HTML source and page, file previews ------------------------------------------------------------

bool ZaroTab::toggleViewForRecord(KRecord* record, bool editable)
{
    if (!record || !KRecord::isHTML(record->contentType())) return false;
    KBase2* kbase = kbaseOfRecord(record);
    // This must be read before releaseViews() sets _webView to null, or the toggle would choose
    // the page every time. removeViews() is not used here because it would also clear the record,
    // which stays the same.
    const bool webShowing = _webView != nullptr;
    disableViews();
    releaseData();
    releaseViews();
    if (kbase) kbase->lockBrain();
    bool used = editable;
    if (!webShowing) {
        const platform::WebArchive archive = record->webArchive();
        ZaroWebView* web = addWebViewWithFrame(contentRect(), editable);
        if (!archive.isNull()) {
            setWebArchive(archive);
            web->loadArchive(archive);
        }
        else
            web->loadHTMLString(record->source(), record->baseURL().toQUrl());
        // A page made from source is not edited in place; an archive is.
        used = editable && !archive.isNull();
        // The view was built with the caller's wish; this corrects it once it is known whether an
        // archive exists.
        web->setEditable(used && !_isReadOnly);
    } else {
        TextView* text = addTextViewWithFrame(contentRect());
        text->setRichText(false);
        QPalette palette = text->palette();
        palette.setColor(QPalette::Base, WindowsPreferences::plainBackgroundColor());
        text->setPalette(palette);
        text->setPlainText(record->source());
        text->setReadOnly(!editable);
        text->document()->setUndoRedoEnabled(editable);
        text->setContinuousSpellCheckingEnabled(false); // markup source
        text->registerDisplayObserver();
        watchTextChanges();
    }
    if (kbase) kbase->unlockBrain();
    // A read-only tab stays read-only through the toggle. With editable true and no archive, the
    // page side gives false and the source side gives true.
    _isEditable = used && !_isReadOnly;
    return true;
}

bool ZaroTab::toggleQuickLook()
{
    if (!_record) return false;
    ShowOptions options;
    options.isStatic = true;
    // The preview is requested when none is showing and dropped when one is, which makes repeated
    // calls alternate. Static display keeps both forms from being edited.
    options.useQuickLook = _unknownView == nullptr;
    // The pointer is passed by value, so it survives setRecord() clearing _record on the way.
    return setRecord(_record, options) != nullptr;
}

// --- Saving an edited page ---------------------------------------------------------------------------

bool ZaroTab::saveEditedWebPage()
{
    // Only a stored web archive that is being edited can be saved; the flags of both the tab and
    // the view must agree.
    if (!_record || !_webView || !_isEditable || !_webView->isEditable() ||
        _record->contentType() != WebArchiveType)
        return false;
    KBase2* kbase = kbaseOfRecord(_record);
    if (!kbase) return false;
    const QString html = _webView->currentHTML();
    // An empty result counts as a failed read and not as an empty page, so it never overwrites the
    // stored archive.
    if (html.isEmpty()) {
        platform::log(QStringLiteral("The edited page of %1 could not be read; it was not saved")
                          .arg(_record->title()));
        return false;
    }
    // The modified mark is removed only after the database has accepted the source, so a failed
    // save leaves the tab marked as it was.
    if (!kbase->saveSourceOfWebArchive(html, _record)) return false;
    setModified(false);
    return true;
}
