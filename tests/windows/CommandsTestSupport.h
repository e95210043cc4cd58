/*
 * Test doubles that let window commands run with no real dialog, printing or opened URL. The sheet
 * presenter and the services double each install themselves in a shared slot when constructed and
 * set that slot to null when destroyed, so keep one of each at a time, alive for as long as
 * commands may use it. Answers are public fields that a test sets before it runs a command. The
 * completion is called inside the present call, so its effects can be checked as soon as the
 * command returns.
 */
#pragma once
// Doubles for the window commands: sheets answered by the test, the
// application's services recorded, and an icon view that keeps its state.

#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/TableDataSource.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroWindowServices.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Sheets.h"

#include <QtWidgets/QLabel>

#include <memory>

namespace wintest {

// The titles of a record table's rows, sorted.
inline QStringList sortedRowTitles(SearchResultsView* table)
{
    // Sorting makes a comparison independent of the order the table shows. Duplicate titles stay,
    // and a table without rows gives an empty list.
    QStringList titles;
    const DataSource& source = table->tableModel().dataSource();
    for (qsizetype i = 0; i < source.numberOfRows(); ++i) titles << source.recordAtIndex(i)->title();
    titles.sort();
    return titles;
}

class RecordingSheets : public platform::SheetPresenter {
public:
    RecordingSheets() { platform::setSheetPresenter(this); }
    ~RecordingSheets() override { platform::setSheetPresenter(nullptr); }
    void presentAlert(QWidget*, const platform::AlertRequest& request,
                      platform::AlertCompletion completion) override
    {
        // The request is stored before the completion runs, so a completion that presents another
        // sheet still leaves the list in the order of asking.
        alerts << request;
        if (completion) completion(alertAnswer);
    }
    void presentSavePanel(QWidget*, const platform::SavePanelRequest& request,
                          platform::SavePanelCompletion completion) override
    {
        panels << request;
        // The path is handed over whatever the answer is, and it starts out empty. A test that
        // expects a file must set it first.
        if (completion) completion(panelAnswer, chosenPath);
    }
    void presentNameEditor(QWidget*, const platform::NameEditorRequest& request,
                           platform::NameEditorCompletion completion) override
    {
        names << request;
        if (completion) completion(nameAnswer, enteredName);
    }
    QList<platform::AlertRequest> alerts;
    QList<platform::SavePanelRequest> panels;
    QList<platform::NameEditorRequest> names;
    int alertAnswer = platform::AlertDefaultReturn;
    int panelAnswer = platform::PanelOKButton;
    QString chosenPath;
    int nameAnswer = 1;
    QString enteredName;
};

class RecordingServices : public ZaroWindowServices {
public:
    RecordingServices() { ZaroWindowServices::setShared(this); }
    ~RecordingServices() override { ZaroWindowServices::setShared(nullptr); }
    void doubleClickOpen(const QList<KRecord*>& records) override { opened << records; }
    // Each call leaves one pair of operation and first record list. The second list is not kept.
    void reloadImmediatelyAfterOperation(KBase2*, quint32 operation, const QList<KRecord*>& records,
                                         const QList<KRecord*>&) override
    {
        reloads << std::make_pair(operation, records);
    }
    void addStringToSearchHistory(const QString& string) override { history << string; }
    void updateTemplatesMenu() override { ++templateMenus; }
    bool printView(QWidget* view, ZaroWindow*) override
    {
        printed << view;
        // Reports success, so the caller goes on as after a finished print.
        return true;
    }
    bool launchURL(const QUrl& url) override
    {
        launched << url;
        return true;
    }
    void copyToPasteboard(const QString& string) override { copied << string; }
    QList<QUrl> launched;
    QStringList copied;
    // Flattened: a call with two records and a call with one leave three entries here, while
    // reloads gets one entry for each call.
    QList<KRecord*> opened;
    QList<std::pair<quint32, QList<KRecord*>>> reloads;
    QStringList history;
    int templateMenus = 0;
    QList<QWidget*> printed;
};

// Its widget belongs to the tab that shows it, as a real view's does.
class FakeIconView : public ZaroIconView {
public:
    QWidget* widget() override { return view; }
    void showNode(KRecord* group, const QList<KRecord*>&) override { shown = group; }
    void scrollToTop() override {}
    bool showsInfo() const override { return info; }
    int thumbSize() const override { return size; }
    // Changes only what is shown now. The sizes remembered for the plain and the info view stay as
    // they are, and a call with an unchanged size counts too.
    void setThumbSize(int s, bool showInfo) override
    {
        size = s;
        info = showInfo;
        ++sizeChanges;
    }
    // Kept apart from info, so a test can tell the stored choice from the one on show.
    void setDetailedIconView(bool showInfo) override { storedInfo = showInfo; }
    int thumbSizeForInfo(bool showInfo) const override { return showInfo ? infoSize : plainSize; }
    // The conditional picks the field to assign to: true writes infoSize, false writes plainSize.
    void setThumbSizeForInfo(int s, bool showInfo) override { (showInfo ? infoSize : plainSize) = s; }

    // Created without a parent and not deleted here, since a second delete would follow the one by
    // the tab.
    QLabel* view = new QLabel(QStringLiteral("icons"));
    KRecord* shown = nullptr;
    bool info = false;
    bool storedInfo = false;
    int size = 64;
    int plainSize = 64;
    int infoSize = 96;
    int sizeChanges = 0;
};

// A window with its own sibling navigation (first, back, last).
class BackForwardWindow : public ZaroWindow {
    Q_OBJECT
public:
    // Q_INVOKABLE enters these methods in the meta-object, so they can be found by name at run
    // time. The calls are kept in order.
    Q_INVOKABLE void first(QObject*) { calls << QStringLiteral("first"); }
    Q_INVOKABLE void back(QObject*) { calls << QStringLiteral("back"); }
    Q_INVOKABLE void last(QObject*) { calls << QStringLiteral("last"); }
    QStringList calls;
};

// A menu item of the window's main menu.
inline std::unique_ptr<platform::ActionItem> menuItem(const QString& selector, int tag = 0,
                                                      const QVariant& represented = {})
{
    // The selector serves as the title as well, because callers need only the selector to tell
    // items apart.
    auto item = std::make_unique<platform::ActionItem>(selector, selector, nullptr, tag,
                                                       platform::ActionOrigin::MainMenu);
    item->setRepresentedObject(represented);
    return item;
}

} // namespace wintest
