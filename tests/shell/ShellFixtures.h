#pragma once
// A delegate over scratch settings, tab windows that record what the shell
// asks of them, and alerts answered by the test.

#include "tests/support/CancellingSheets.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/shell/WindowKinds.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Sheets.h"
#include "tests/database/DatabaseTestSupport.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>

#include <deque>
#include <memory>

namespace shelltest {

// A browser or document window as the shell sees it.
class ShellWindow : public ZaroWindow, public KBaseWindow {
    Q_OBJECT
public:
    ShellWindow(Kind kind, KRecord* record, KBase2* kbase)
        : m_kind(kind), m_record(record), m_kbase(kbase)
    {
    }
    Kind windowKind() const override { return m_kind; }
    KBase2* kbase() const override { return m_kbase; }
    KRecord* record() const override { return m_record; }
    KRecord* windowRecord() const override { return m_record; }
    bool reloadViewsAfterOperation(quint32, const QList<KRecord*>&, const QList<KRecord*>&) override
    {
        return false;
    }
    QList<KRecord*> selectedRecordsForView() const override { return selected; }
    QList<KRecord*> selectedRecordsForView(QWidget*) const override { return selected; }
    bool hasSelectedRecordsForView(QWidget*, bool) const override { return !selected.isEmpty(); }
    int numberOfSelectedRecordsForView(QWidget*, bool) const override
    {
        return int(selected.size());
    }
    bool isEmpty() const override { return ZaroWindow::isEmpty(); }
    bool isModified() const override { return ZaroWindow::isModified(); }
    bool hasModifiedTabs() const override { return ZaroWindow::hasModifiedTabs(); }
    void saveTabs() override { ZaroWindow::saveTabs(); }

    // The quit: a window that needs the user holds it up until answer().
    bool closeAndPerform(std::function<void(bool)> followUp) override
    {
        ++closeRequests;
        if (needsUser) {
            pending = std::move(followUp);
            return false;
        }
        close();
        return true;
    }
    void answer(bool closes)
    {
        needsUser = false;
        if (closes)
            close();
        if (auto f = std::move(pending))
            f(closes);
    }
    bool leaveFullScreenViewIfNecessary() override
    {
        ++fullScreenLeaves;
        return false;
    }
    void saveViewAttributes() override { ++viewSaves; }
    bool canReveal() const override { return revealable; }
    bool revealRecord(KRecord* record, KRecord*, bool) override
    {
        revealed.append(record);
        return true;
    }

    QList<KRecord*> selected;
    QList<KRecord*> revealed;
    bool needsUser = false;
    bool revealable = true;
    int closeRequests = 0;
    int fullScreenLeaves = 0;
    int viewSaves = 0;
    std::function<void(bool)> pending;

private:
    Kind m_kind;
    KRecord* m_record;
    KBase2* m_kbase;
};

// Answers alerts from a list (default button when it runs out) and keeps
// what they asked.
class AnsweringSheets : public testsupport::PanelCancellingSheets {
public:
    AnsweringSheets() { platform::setSheetPresenter(this); }
    ~AnsweringSheets() override { platform::setSheetPresenter(nullptr); }
    void presentAlert(QWidget*, const platform::AlertRequest& request,
                      platform::AlertCompletion completion) override
    {
        asked.push_back(request);
        int code = platform::AlertDefaultReturn;
        if (!answers.empty()) {
            code = answers.front();
            answers.pop_front();
        }
        completion(code);
    }
    std::deque<int> answers;
    std::vector<platform::AlertRequest> asked;
};

class ShellTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        defaults = std::make_unique<platform::UserDefaults>(path("Defaults.conf"));
        preferences = std::make_unique<ZaroPreferences>(*defaults);
        // The desktop-search offer at start-up has tests of its own.
        defaults->setBool(true, ZaroDelegate::kDontAskForSpotlightKey);
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        for (const QString& nib : {ZaroDelegate::kBrowserNib, ZaroDelegate::kDocumentNib}) {
            ZaroDelegate::registerWindowCreator(nib, [this, nib](const WindowRequest& request) {
                const auto kind = nib == ZaroDelegate::kBrowserNib ? KBaseWindow::Kind::Browser
                                                                   : KBaseWindow::Kind::Document;
                auto* window = new ShellWindow(kind, request.record,
                                               ZaroTab::kbaseOfRecord(request.record));
                if (!request.windowKey.isEmpty())
                    window->setFrameAutosaveName(request.windowKey, QSizeF(900, 640));
                made.push_back(window);
                requests.push_back(request);
                return window;
            });
        }
    }
    void TearDown() override
    {
        for (const QPointer<ShellWindow>& window : made)
            delete window.data();
        made.clear();
        delegate.reset();
        DatabaseTest::TearDown();
    }
    // Closes every document window the program opened (the real ones, not
    // only those this fixture made), before the databases go.
    static void deleteDocumentWindows()
    {
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ZaroWindow*>(w)) windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
    }
    // count plain notes "Note 0" ... in group, appended to notes.
    void makeNotes(KBase2& kbase, KRecord* group, int count, QList<KRecord*>* notes)
    {
        for (int i = 0; i < count; ++i) {
            KBase2::CreateOptions options;
            options.name = QStringLiteral("Note %1").arg(i);
            options.type = PlainTextType;
            options.text = QStringLiteral("text %1").arg(i);
            options.group = group;
            KRecord* note = kbase.createTextOfType(options);
            ASSERT_TRUE(note);
            notes->append(note);
        }
    }
    // "Work.zrBase2", registered and known by its root's UUID, with a group
    // "Projects" of count notes (appended to notes); null members on failure.
    struct Projects {
        KBase2* kbase = nullptr;
        KRecord* root = nullptr;
        KRecord* group = nullptr;
    };
    Projects openProjects(int count, QList<KRecord*>* notes)
    {
        Projects made;
        made.kbase = openDatabase("Work.zrBase2");
        if (!made.kbase) return made;
        KBase2::addKBase(made.kbase);
        made.root = made.kbase->rootGroup();
        made.root->setUUID();
        made.group = made.kbase->createGroupNamed("Projects", {}, {}, made.root);
        if (made.group) makeNotes(*made.kbase, made.group, count, notes);
        return made;
    }
    // The launch run hidden with nothing opened at start-up.
    void launchHidden()
    {
        delegate->hooks().isApplicationHidden = [] { return true; };
        preferences->setStartupMode(2);
        delegate->applicationDidFinishLaunching();
    }
    // Launching finished without running the launch (no default database).
    void finishLaunchingOnly() { delegate->hooks().isApplicationHidden = [] { return true; }; }

    QList<ShellWindow*> windows() const
    {
        QList<ShellWindow*> result;
        for (const QPointer<ShellWindow>& w : made)
            if (w && !w->isWindowClosed()) result.append(w.data());
        return result;
    }

    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<ZaroPreferences> preferences;
    std::unique_ptr<ZaroDelegate> delegate;
    std::vector<QPointer<ShellWindow>> made;
    std::vector<WindowRequest> requests;
    AnsweringSheets sheets;
};

// The program's own window kinds over the shell's delegate: real browsers
// and document windows, closed with their databases after each test.
class RealWindowsShellTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        registerWindowKinds(*delegate);
    }
    void TearDown() override
    {
        deleteDocumentWindows();
        KBase2::closeDatabases();
        ShellTest::TearDown();
    }
};

} // namespace shelltest
