#pragma once
// ContentWindow: the document window that shows one record, or one web
// page, on its own. It carries the toolbar of the kind of view its tab
// shows, sizes itself to its content the first time, asks whether to save
// changes before it closes or shows another record, exports what it shows,
// steps through the record's siblings, zooms movies by whole multiples of
// their size and reverts to the saved record. Loaded from the interface
// file "ContentWindow".

#include "Zaro/gui/KBaseWindow.h"
#include "Zaro/windows/ZaroWindow.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtWidgets/QToolBar>

#include <functional>

class NavigationBar;
class QAbstractItemView;

namespace Ui {
class ContentWindow;
}

class ContentWindow : public ZaroWindow,
                      public KBaseWindow,
                      public platform::ActionResponder {
    Q_OBJECT
public:
    static constexpr double kMinWidth = 300;
    static constexpr double kMinHeight = 200;
    static constexpr double kMaxDimension = 9999;
    static constexpr double kMovieBoxWidth = 400;
    static constexpr double kMovieBoxHeight = 300;
    static constexpr int kResponderDelayMilliseconds = 10;

    explicit ContentWindow(QWidget* parent = nullptr);
    ~ContentWindow() override;

    NavigationBar* contentNavigationBar() const { return _bar; }

    // --- Setting the content ---------------------------------------------------------------
    // Shows the record in the current tab; the first record also sizes and
    // places the window.
    void setRecord(KRecord* record, const QString& windowKey, Range visibleRange,
                   const QStringList& strings, int comparison, bool script = true);
    // NO when the record is refused, or (without revert) already shown.
    bool setRecord(KRecord* record, bool andResponder, bool script, bool revert);
    bool canSetRecord(KRecord* record) const { return record != nullptr; }
    bool setRequest(const QUrl& request, const QString& windowKey, bool popUp);
    bool isPopUp() const { return _isPopUp; }
    KRecord* record() const override;
    KBase2* kbase() const override;
    KRecord* windowRecord() const override { return record(); }

    // --- Toolbar -------------------------------------------------------------------------------
    // "TBImageWindow", "TBPDFWindow", ... for the tab's view; empty for
    // none (the toolbar stays).
    static QString toolbarIdentifierForTab(ZaroTab* tab);
    QString setToolbarForTab(ZaroTab* tab);
    QToolBar* toolbar() const { return _toolbar; }
    QToolBar* oldToolbar() const { return _oldToolbar; }
    // Makes the toolbar of an identifier (the toolbar layer supplies it);
    // null restores the plain one.
    using ToolbarFactory = std::function<QToolBar*(const QString& identifier, QWidget* parent)>;
    static void setToolbarFactory(ToolbarFactory factory);
    void didSelectTab(Tab* tab) override;

    // --- Sizing ------------------------------------------------------------------------------------
    QSizeF minSize() const;
    QSizeF maxSize() const;
    QSizeF validateSize(QSizeF size) const;
    QSizeF frameSizeForContentSize(const QSizeF& size, QWidget* view) const;
    // Moves frame into limit (never cuts it): a frame larger than limit
    // ends with its top-left corner on limit's.
    static QRectF limitFrame(QRectF frame, const QRectF& limit, const QSizeF& minimum);
    QRectF limitFrame(const QRectF& frame, const QRectF& limit) const
    {
        return limitFrame(frame, limit, minSize());
    }
    // A movie that fits 400 x 300 grown by the smallest whole k >= 2 that
    // makes it exceed the box; others as they are.
    static QSizeF enlargedMovieSize(const QSizeF& natural);
    // What the window adds around the movie picture: the frame less the
    // movie view, plus the controller bar.
    QSizeF movieChromeSize() const;
    // The standard frame: the window fitted to its content (the zoom).
    QRect standardFrame() const;
    Q_INVOKABLE void zoom(QObject* sender = nullptr);
    bool isZooming() const { return _zooming > 0; }

    // --- Closing and the save sheet -----------------------------------------------------------
    // Closes, or asks first when modified.
    void closeWindow();
    void doClose();
    // With unsaved changes: asks, sends the message afterwards, answers NO.
    bool closeAndPerformSelector(const QString& selector, QObject* target, QObject* sender);
    // The program's quit: NO while the user is asked; followUp then learns
    // whether the window closed.
    bool closeAndPerform(std::function<void(bool closed)> followUp) override;
    void beginSheetWithAction(const QString& selector, QObject* target, QObject* sender, bool close);
    // Asks with the save sheet, then sends the action to the window.
    bool beginSaveSheetThen(const QString& selector, QObject* sender) override
    {
        beginSheetWithAction(selector, this, sender, false);
        return true;
    }
    void alertDidEnd(int returnCode);
    bool isClosedByUser() const { return _didClose; }

    // --- Actions -------------------------------------------------------------------------------------
    Q_INVOKABLE void first(QObject* sender = nullptr);
    Q_INVOKABLE void last(QObject* sender = nullptr);
    Q_INVOKABLE void back(QObject* sender = nullptr);
    Q_INVOKABLE void forward(QObject* sender = nullptr);
    // The record the sender names (a record, or a dictionary naming one by
    // UUID); with unsaved changes the save sheet asks first.
    Q_INVOKABLE bool openContentInSameWindow(QObject* sender);
    bool openContentInSameWindow(const QVariant& sender) override;
    // "export:" (a reserved word here).
    Q_INVOKABLE void exportContent(QObject* sender = nullptr);
    Q_INVOKABLE void revert(QObject* sender = nullptr);
    Q_INVOKABLE void setZoom(QObject* sender);
    Q_INVOKABLE void myZoomIn(QObject* sender = nullptr);
    Q_INVOKABLE void myZoomOut(QObject* sender = nullptr);
    void zoomMovie(double factor);
    // The extension an export of the current view proposes; empty for none.
    QString exportExtension() const;
    // Writes the current view's content to path; NO on failure.
    bool writeContentToPath(const QString& path);

    bool validateMenuItem(platform::ActionItem* item) override;
    bool validateToolbarItem(platform::ActionItem* item) override;
    bool validateItem(platform::ActionItem* item);
    bool canZoomIn() const;
    bool canZoomOut() const;
    bool canZoomMovie() const;
    bool canZoomTo(int tag) const;
    bool checkKeyEvent(QKeyEvent* event) override;

    bool respondsToAction(const QString& selector) const override;
    void performAction(const QString& selector, QObject* sender) override;

    // --- What the shell asks ---------------------------------------------------------------------
    Kind windowKind() const override { return Kind::Document; }
    bool isSingleRecordWindow() const override { return true; }
    using ZaroWindow::reloadViewsAfterOperation;
    bool reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                   const QList<KRecord*>& selection) override;
    bool isModified() const override { return ZaroWindow::isModified(); }
    bool hasModifiedTabs() const override { return ZaroWindow::hasModifiedTabs(); }
    bool isEmpty() const override { return ZaroWindow::isEmpty(); }
    void saveTabs() override { ZaroWindow::saveTabs(); }
    void invalidateData() override { ZaroWindow::invalidateData(); }
    // The program's quit leaves full screen first.
    bool leaveFullScreenViewIfNecessary() override
    {
        return ZaroWindow::leaveFullScreenViewIfNecessary();
    }
    // Every single-record window shares one key family.
    QString keyForWindowWithKBase(KBase2* kbase) const override;

    // The record lists of the see-also and classify drawers.
    enum class Drawer { SeeAlso, Classify };
    using RecordAtRow = std::function<KRecord*(int row)>;
    void setDrawerTable(Drawer drawer, QAbstractItemView* table, RecordAtRow records);
    QAbstractItemView* seeAlsoTable() const { return _seeAlsoTable; }
    QAbstractItemView* classifyTable() const { return _classifyTable; }
    QWidget* selectionViewFor(QWidget* view) const;
    bool isSelectionView(QWidget* view) const override;
    bool hasSelectedRecordsForView(QWidget* view, bool includingNodes) const override;
    int numberOfSelectedRecordsForView(QWidget* view, bool includingNodes) const override;
    QList<KRecord*> selectedRecordsForView(QWidget* view) const override;
    QList<KRecord*> selectedRecordsForView() const override { return selectedRecordsForView(nullptr); }

signals:
    // The application ought to ask every window again whether it may quit
    // (the answer to a quit that waited for the save sheet): YES to go on.
    void replyToApplicationShouldTerminate(bool terminate);
    // The window asks the application to drop its controller.
    void removeWindowController(ContentWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void zoomByStep(bool in);
    void go(const QString& selector);
    void windowDidChangeFrame();
    QList<KRecord*> drawerSelection(QWidget* table) const;
    void layoutNow();
    void sizeToContent(QWidget* view, KRecord* record, bool& sized);
    void finishExport(const QString& path, QObject* plugin);

    Ui::ContentWindow* _ui;
    NavigationBar* _bar = nullptr;
    QPointer<QToolBar> _toolbar;
    QPointer<QToolBar> _oldToolbar;
    QPointer<QAbstractItemView> _seeAlsoTable;
    QPointer<QAbstractItemView> _classifyTable;
    RecordAtRow _seeAlsoRecords;
    RecordAtRow _classifyRecords;
    quint32 _zooming = 0;
    bool _closeAfterSheet = false;
    bool _isPopUp = false;
    bool _sheetShown = false;
    bool _closing = false;
    bool _didClose = false;
    bool _firstRecord = true;
    QString _afterSheetAction;
    QPointer<QObject> _afterSheetTarget;
    QPointer<QObject> _afterSheetSender;
    std::function<void(bool closed)> _afterSheetFollowUp;
    QPointer<platform::ActionItem> _followUpItem;
};
