#pragma once
// What the document windows ask of the application: where records made
// while editing go, opening records in new windows, the search history,
// the templates menu, printing, capturing pages and the application's own
// validation. The shell installs its implementation; the defaults here
// serve the windows on their own (and the tests, which replace them).

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

class KBase2;
class KRecord;
class QWidget;
class ZaroWebView;
class ZaroWindow;
namespace platform {
class ActionItem;
}

class ZaroWindowServices {
public:
    virtual ~ZaroWindowServices();

    // Never null: the installed services, else the defaults.
    static ZaroWindowServices* shared();
    // Not owned; null puts the defaults back.
    static void setShared(ZaroWindowServices* services);

    // The group of records made while editing: the front window's current
    // group, else the database's incoming group.
    virtual KRecord* groupForEditing(KBase2* kbase);
    // Opens the records in windows of their own.
    virtual void doubleClickOpen(const QList<KRecord*>& records);
    virtual void reloadImmediatelyAfterOperation(KBase2* kbase, quint32 operation,
                                                 const QList<KRecord*>& records,
                                                 const QList<KRecord*>& selection);
    virtual void addStringToSearchHistory(const QString& string);
    virtual void clearSearchHistory();
    virtual void updateTemplatesMenu();
    virtual void updateSelectionObserver(ZaroWindow* window);
    // The application's answer for actions the window does not know.
    virtual bool validateAction(const QString& selector, int tag, platform::ActionItem* item,
                                ZaroWindow* window);
    // Prints the view (a window-modal print dialog); NO when it cannot.
    virtual bool printView(QWidget* view, ZaroWindow* window);
    // The database a capture command files into; null for none.
    virtual KBase2* captureToKBase(QObject* sender);
    // Captures the page of the web view: 1 its markup, 2 its web archive.
    virtual bool captureWebView(int tag, ZaroWebView* webView, KBase2* kbase);
    // Opens the address outside; NO when refused or failed.
    virtual bool launchURL(const QUrl& url);
    virtual void copyToPasteboard(const QString& string);
    // Whether a record chosen from outside the program (a preview) opens.
    virtual bool shouldOpenDoubleClickedRecord(KRecord* record, bool external);
    virtual void openRecord(KRecord* record);
};
