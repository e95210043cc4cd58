#pragma once
// ZaroTab: one tab of a document window. It shows one thing at a time: a
// record in the view that suits its kind (text editor, PDF view with page
// thumbnails, picture view, file preview), the children of a group as icons,
// or a placeholder message. At most one content view is alive at a time.
//
// The tab keeps the record it shows (a record stays readable while its
// database is open; the window closes the tabs of a database that closes).

#include "Zaro/windows/MovieView.h"
#include "Zaro/windows/PdfViewer.h"
#include "Zaro/windows/PictureView.h"
#include "Zaro/windows/ZaroWebView.h"
#include "platform/Base.h"
#include "platform/gui/CollapsableSplitView.h"
#include "platform/gui/PreviewView.h"
#include "platform/gui/ScalingScrollView.h"
#include "platform/gui/Tab.h"
#include "platform/gui/TextView.h"

#include <QtPdf/QPdfDocument>
#include <QtPdfWidgets/QPdfView>
#include <QtWidgets/QListWidget>
#include <functional>
#include <memory>

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QVariantMap>
#include <optional>

class QWebEngineHttpRequest;

class KBase2;
class KRecord;
class ManagerItem;
class QScrollArea;
class ZaroWindow;

// The icon view of a group's children; the real one arrives with the icon
// view of the browser, a test double stands in until then.
class ZaroIconView {
public:
    virtual ~ZaroIconView() = default;
    virtual QWidget* widget() = 0;
    virtual void showNode(KRecord* group, const QList<KRecord*>& selection) = 0;
    virtual void scrollToTop() = 0;
    // Title editing and reloading; the real view answers them.
    virtual KRecord* selectedRecord() const { return nullptr; }
    virtual bool editSelection() { return false; }
    virtual void endEditing() {}
    virtual void abortEditing() {}
    virtual quint32 reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                             const QList<KRecord*>& selection)
    {
        (void)operation;
        (void)records;
        (void)selection;
        return 0;
    }
    // The details state and icon size of the view, and the settings object
    // (smart group, database or defaults) that keeps them.
    virtual bool showsInfo() const { return false; }
    virtual int thumbSize() const { return 0; }
    virtual void setThumbSize(int size, bool showInfo)
    {
        (void)size;
        (void)showInfo;
    }
    virtual void setDetailedIconView(bool showInfo) { (void)showInfo; }
    virtual int thumbSizeForInfo(bool showInfo) const
    {
        (void)showInfo;
        return 0;
    }
    virtual void setThumbSizeForInfo(int size, bool showInfo)
    {
        (void)size;
        (void)showInfo;
    }
};
using ZaroIconViewFactory = std::function<ZaroIconView*(QWidget* parent)>;

// The cover flow of a group's documents or of given records; the browser's
// views provide it (ZaroTab::setFlowViewFactory).
class ZaroFlowView {
public:
    virtual ~ZaroFlowView() = default;
    virtual QWidget* widget() = 0;
    // The item whose children are the covers (not owned); shows them anew.
    virtual void setRoot(ManagerItem* root) = 0;
};
using ZaroFlowViewFactory = std::function<ZaroFlowView*(QWidget* parent)>;

class ZaroTab : public Tab, public CollapsableSplitViewDelegate {
    Q_OBJECT
public:
    // The placeholder messages (English keys, translated on display).
    static const QString kNoSelection;
    static const QString kMultipleSelection;
    static const QString kItemsSelected;
    static const QString kFileMissing;
    // No record shown.
    static constexpr int kNoRecordType = 63;
    // The search looked in the text.
    static constexpr quint32 kTextField = 0x20;
    static constexpr double kTextZoomFactor = 1.189207115;
    static constexpr double kSidebarMinFromRight = 100;
    static constexpr double kSidebarMaxFromRight = 270;

    // initInTabView: the tab shows "No\nSelection".
    explicit ZaroTab(TabView* tabView, QObject* parent = nullptr);
    ~ZaroTab() override;

    void close() override;
    void didSelectTab() override;

    // --- Showing ---------------------------------------------------------------
    struct ShowOptions {
        Range visibleRange{0, 0};
        QStringList strings;
        int comparison = 0;
        quint32 where = 0xFFFF;
        bool isStatic = false;
        bool useQuickLook = true;
    };
    // The view now showing the record, or null (placeholder shown).
    QWidget* setRecord(KRecord* record, const ShowOptions& options);
    // Makes the record the tab's record without building views.
    void setRecordOnly(KRecord* record);
    // HTML-like records: between source text and page. NO for others.
    bool toggleViewForRecord(KRecord* record, bool editable);
    bool toggleQuickLook();
    // Writes the edited page of a web-archive record back into the record
    // (its subresources kept); NO when nothing editable is shown or the
    // write fails.
    bool saveEditedWebPage();
    // A web page by address, in a web view (no record).
    ZaroWebView* setURL(const QUrl& url) { return setURL(url, QString()); }

    // --- Placeholders --------------------------------------------------------------
    void setEmptyView(const QString& message, bool wrap);
    void setEmptyView() { setEmptyView(kNoSelection, false); }
    void setMultipleView(int count);
    void updateEmptyView(int count);
    void resetViews(int count = 0);
    // The placeholder shown now; null when another view is shown.
    class EmptyTabView* emptyView() const;
    static QString multipleViewMessage(int count);
    static QString updateEmptyViewMessage(int count);

    // --- Tear-down ---------------------------------------------------------------------
    void removeViews();
    void invalidateData();
    void disableViews();
    void releaseViews();
    void releaseData();

    // --- Accessors ---------------------------------------------------------------------
    KRecord* record() const { return _record; }
    quint32 recordID() const { return _recordID; }
    int recordType() const { return _recordType; }
    bool isReadOnly() const { return _isReadOnly; }
    bool isEditable() const { return _isEditable; }
    void setEditable(bool editable) { _isEditable = editable; }
    // The change counter: see ZaroTabEditing.cpp.
    bool isModified() const { return _isEditable && _modifications != 0; }
    bool setModified(qint32 count);
    bool didSelect() const { return _didSelect; }
    bool isEmpty() const override;
    bool isUsed() const { return _record != nullptr; }
    KRecord* content() const;
    KBase2* kbase() const;
    // The database a record belongs to; null for none.
    static KBase2* kbaseOfRecord(const KRecord* record);
    ZaroWindow* zaroWindow() const;

    QScrollArea* scrollView() const { return _scrollView; }
    TextView* textView() const { return _textView; }
    PictureView* imageView() const { return _imageView; }
    QPdfView* pdfView() const { return _pdfView; }
    QPdfDocument* pdfDocument() const { return _pdfDocument; }
    QListWidget* pdfThumbnailView() const { return _pdfThumbnailView; }
    CollapsableSplitView* pdfSplitView() const { return _pdfSplitView; }
    PreviewView* unknownView() const { return _unknownView; }
    ZaroWebView* webView() const { return _webView; }
    MovieView* movieView() const { return _movieView; }
    QWidget* sheetView() const { return nullptr; }
    QWidget* flowView() const { return _flowView ? _flowView->widget() : nullptr; }
    ManagerItem* flowViewDataSource() const { return _flowViewDataSource.get(); }
    ZaroIconView* iconView() const { return _iconView; }
    QWidget* contentView() const;
    QWidget* responderView() const;
    QWidget* scrollableView() const;
    QWidget* printResponder() const;
    QWidget* findResponder() const { return contentView(); }
    // The kept document attributes with the text background for saving;
    // empty without a rich text view.
    QVariantMap richTextAttributes() const;
    void resetRichTextAttributes() { _richTextAttributes.clear(); }
    int imageZoom() const { return _imageZoom; }
    void setImageZoom(int code);
    bool hasText() const;
    bool isMarkup() const;
    bool isHTML() const;
    bool isLink() const;
    QRect contentRect() const;

    // --- Group views ---------------------------------------------------------------------
    static void setIconViewFactory(ZaroIconViewFactory factory);
    static void setFlowViewFactory(ZaroFlowViewFactory factory);
    ZaroIconView* setIconViewForNode(KRecord* group, const QList<KRecord*>& selection);
    // The flow view of the group's documents (of its whole tree with deep), or
    // of the records, which a flow view shown already takes over: a view the
    // factory makes; null (an empty pane) without a factory or for no group.
    QWidget* setFlowViewForNode(KRecord* group, bool deep);
    QWidget* setFlowViewForRecords(const QList<KRecord*>& records);
    QWidget* setNode(KRecord* group, const QList<KRecord*>& selection, bool deep, bool useFlowView);

    // --- PDF sidebar -------------------------------------------------------------------------
    bool hasSidebar() const { return _pdfView != nullptr; }
    bool sidebarVisible() const;
    void setSidebarVisible(bool visible);
    void toggleSidebar();
    double sidebarWidth() const;
    void PDFViewOptionsChanged();
    double splitViewConstrainMaxCoordinate(CollapsableSplitView* view, double proposed,
                                           int index) override;
    double splitViewConstrainMinCoordinate(CollapsableSplitView* view, double proposed,
                                           int index) override;
    void splitViewResizeSubviewsWithOldSize(CollapsableSplitView* view, const QSize& old) override;
    int splitViewShouldCollapse(CollapsableSplitView* view) override;
    void splitViewDidResizeSubviews();

    // --- Zoom ----------------------------------------------------------------------------------
    bool zoomTextViewIn();
    bool zoomTextViewOut();
    bool zoomTextViewToActualSize();
    bool zoomWebViewIn() { return _webView && _webView->zoomIn(); }
    bool zoomWebViewOut() { return _webView && _webView->zoomOut(); }
    bool zoomWebViewToActualSize() { return _webView && _webView->zoomToActualSize(); }

    // --- Highlighting and navigation --------------------------------------------------------------
    bool canHighlight() const;
    bool highlightStrings(const QStringList& strings, bool exactPhrase);
    bool canGoToHighlight() const;
    bool goToPageAtIndex(int index);
    // The matches of the last PDF search (empty when it found none; the
    // view keeps the highlights of the last one that did).
    QList<PDFViewer::Selection> pdfMatches() const { return _pdfSelections; }
    // The pages they are on (zero-based), in order.
    QList<int> pdfMatchPages() const;
    // The PDF view as what it is; null without one.
    PDFViewer* pdfViewer() const;

    // --- Visible part ---------------------------------------------------------------------------------
    Range visibleRange() const;
    QRect visibleRect() const;
    void scrollRectToVisible(const QRect& rect);

    // --- Metadata -------------------------------------------------------------------------------------
    bool hasDocumentMetaData() const;
    QVariantMap documentMetaData() const;
    void setDocumentMetaData(const QVariantMap& metaData);
    QVariantMap PDFAttributes() const;

    // --- Pictures of the content ---------------------------------------------------------------------
    QImage imageToolTipOfSize(const QSize& size) const;
    // "Title [info]", or the title alone without an information string.
    static QString fullScreenToolTipText(KRecord* record);
    void updateFullScreenToolTip(KRecord* record);
    bool isFullScreenView() const;
    QSizeF originalMovieSize() const;

    // ==== Editing, saving, splitting, reloading (ZaroTabEditing.cpp) =========
    bool hasEditableText() const;
    // Editability from the read-only flag, the record and its database,
    // applied to the view shown.
    void updateLocking();
    bool editSelectedRecord(KRecord* record);
    void endEditing();
    void abortEditing();
    bool isSaving() const { return _saving; }
    // What the database's save answered; NO without a record or when the
    // write failed (the tab then stays modified).
    bool save();
    bool saveText();
    bool savePDF();
    bool canSplitDocument() const;
    // Turns the current page of an editable PDF by degrees (multiples of 90).
    bool rotateCurrentPDFPage(int degrees);
    // The new record, or null (nothing changed then).
    KRecord* splitDocument();
    // The text after the insertion point, when the view may split there.
    static bool canSplitTextAt(qint64 location, qint64 length) { return location > 0 && location < length; }
    // Result bits: 1 view rebuilt (and the group views' bits), 8 closed.
    static constexpr quint32 kReloadClosedTab = 8;
    quint32 reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                      const QList<KRecord*>& selection);
    bool reloadRecord();
    // Picture and PDF view callbacks.
    void imageWillChange();
    void imagePathChanged();
    void PDFThumbnailViewDocumentEdited();
    void PDFViewChangedPage();
    void PDFViewScaleChanged();

    // ==== History (ZaroTabHistory.cpp) ========================================
    static constexpr quint32 kHistoryEnd = 0x7FFFFFFF;
    struct HistoryEntry {
        QString uuid;
        QRect rect; // null: no stored position
    };
    const QList<HistoryEntry>& history() const { return _history; }
    void addRecordToHistory(KRecord* record);
    void removeRecordFromHistory(KRecord* record);
    void setVisibleRectForRecord(const QRect& rect, KRecord* record);
    quint32 historyIndex() const;
    quint32 walkingIndex() const { return _historyIndex; }
    bool canGoBackInHistory() const;
    bool canGoForwardInHistory() const;
    bool goBackInHistory();
    bool goForwardInHistory();
    void clearHistory();
    void loadHistoryAtIndex(quint32 index);
    bool isHistoryBlocked() const { return _blockHistory != 0; }
    // An entry as a sender: the UUID under the empty key.
    static QVariantMap historyEntrySender(const HistoryEntry& entry);

    // ==== Full screen (ZaroTabFullScreen.cpp) ==================================
    Q_INVOKABLE void setFullScreenView();
    Q_INVOKABLE void resetFullScreenView();
    void releaseFullScreenData();
    // The column of a narrowed text: factor x width, centred on the screen.
    static QRect fullScreenTextColumn(const QRect& view, const QRect& screen, double factor);
    QWidget* fullScreenBackground() const { return _fullScreenBackground; }

    // --- Web pages (WebTab.cpp) ----------------------------------------------------------------
    // The user agent every web view announces, from the web engine's version
    // (read once per process from the platform's version file; "6531.9"
    // when it is missing, as it always is here).
    static QString webEngineVersionFromFile(const QString& plistPath);
    static QString webEngineVersion();
    static QString userAgentForVersion(const QString& version);
    static QString userAgent();
    // A page of the web with the referrer; null for no address (the view
    // shown stays).
    ZaroWebView* setURL(const QUrl& url, const QString& referrer);
    // The request in a new web view (no record); null for an empty request
    // leaves the tab showing a blank page, a failure shows "No\nSelection".
    ZaroWebView* setRequest(const QWebEngineHttpRequest* request);
    // The archive whose subresources the shown page gets; a new one starts
    // an empty set of served addresses.
    void setWebArchive(const platform::WebArchive& archive);
    platform::WebArchive webArchive() const { return _webArchive; }
    QSet<QString> cachedWebResources() const { return _cachedWebResources.value_or(QSet<QString>()); }
    // YES the first time the page asks for one of the archive's
    // subresources (then served from the archive); NO for the main resource,
    // one not archived, one served already and a live status picture.
    bool cacheResourceForRequest(const QUrl& url);
    // An item link's "search" (highlighted) or else "page" (zero-based PDF
    // page); NO without either, or for anything but a URL or string.
    bool handleVarnoWikiParams(const QVariant& urlOrString);
    // Words marked in every page that finishes loading; none when empty.
    void setLastTopics(const QStringList& topics);
    QStringList lastTopics() const { return _lastTopics; }
    // The icon set on the tab; else, with a web view, the "Internet" icon.
    QIcon icon() const;
    // Shows the kept load error when the tab is selected; NO otherwise (the
    // error stays kept).
    bool presentError();
    // What the tab's web view reports (public for the tests' sake; the
    // view's signals call them).
    void webViewDidCommitLoad(ZaroWebView* view);
    void webViewDidFinishLoad(ZaroWebView* view, bool ok);
    void webViewDidFailLoad(ZaroWebView* view, const QString& error, bool shouldPresent);
    void webViewDidReceiveTitle(ZaroWebView* view, const QString& title);
    void webViewDidReceiveIcon(ZaroWebView* view, const QIcon& icon);
    enum class WebProgress { Started, Estimate, Finished };
    void webViewProgress(ZaroWebView* view, WebProgress kind, double estimate);

private:
    QWidget* chooseView(KRecord* record, KBase2* kbase, const ShowOptions& options,
                        bool highlight, bool& editable, bool& readOnly, Range& match);
    QWidget* showText(KRecord* record, bool highlight, const QStringList& strings,
                      bool& editable, bool& readOnly, Range& match);
    TextView* addTextViewWithFrame(const QRect& frame);
    PictureView* addImageViewWithFrame(const QRect& frame);
    QPdfView* addPDFViewWithFrame(const QRect& frame);
    PreviewView* addUnknownViewWithFrame(const QRect& frame);
    ZaroWebView* addWebViewWithFrame(const QRect& frame, bool editable);
    MovieView* addMovieViewWithFrame(const QRect& frame, const QUrl& movie);
    void connectHighlight(ZaroWebView* web, const QStringList& strings);
    void connectWebView(ZaroWebView* web);
    bool initPDFViewWithPath(const QString& path, KRecord* record, const QStringList& strings,
                             bool highlight, Range visibleRange, bool& editable, bool& readOnly);
    QWidget* setView(QWidget* view);
    void findInPDF(const QStringList& strings, bool exactPhrase);
    void fillThumbnails();

    QPointer<QScrollArea> _scrollView;
    QPointer<TextView> _textView;
    QPointer<PictureView> _imageView;
    QPointer<QPdfView> _pdfView;
    QPointer<QPdfDocument> _pdfDocument;
    QPointer<QListWidget> _pdfThumbnailView;
    QPointer<CollapsableSplitView> _pdfSplitView;
    QPointer<PreviewView> _unknownView;
    QPointer<ZaroWebView> _webView;
    QPointer<MovieView> _movieView;
    ZaroIconView* _iconView = nullptr;
    ZaroFlowView* _flowView = nullptr;
    std::unique_ptr<ManagerItem> _flowViewDataSource;
    QVariantMap _richTextAttributes;
    QList<PDFViewer::Selection> _pdfSelections;
    int _imageZoom = 5;
    KRecord* _record = nullptr;
    KBase2* _kbase = nullptr;
    quint32 _recordID = kNotFound;
    int _recordType = kNoRecordType;
    bool _isEditable = false;
    bool _isReadOnly = false;
    bool _didSelect = false;
    qint32 _modifications = 0;

    // Editing and history.
    void watchTextChanges();
    void noteContentChanged();
    bool _saving = false;
    QList<HistoryEntry> _history;
    quint32 _blockHistory = 0;
    quint32 _historyIndex = kHistoryEnd;

    // Saved while full screen.
    void addFullScreenBackground(double factor);
    void removeFullScreenBackground();
    QPointer<QWidget> _fullScreenBackground;
    int _borderType = 0;
    bool _scrollerH = false;
    bool _scrollerV = false;
    bool _didDrawScrollBackground = false;
    bool _didDrawClipBackground = false;
    QColor _oldScrollBackgroundColor;
    QColor _oldClipBackgroundColor;
    QColor _oldTextBackgroundColor;
    QPalette _oldTextPalette;
    bool _fullScreenPrepared = false;
    // Web pages.
    platform::WebArchive _webArchive;
    std::optional<QSet<QString>> _cachedWebResources;
    QStringList _lastTopics;
};
