#pragma once
// A real database with groups and documents of several kinds, a browser
// window over it (offscreen, on the fake clock of the delayed calls) and a
// shell that records what the window forwards.

#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/views/ColumnBrowserView.h"
#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/browserwindow/ContentIconView.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/UserDefaults.h"
#include "tests/database/DatabaseTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStackedWidget>

#include <functional>

namespace browsertest {

class RecordingShell : public ContentsBrowserShell {
public:
    void perform(Command command, QObject*, ContentsBrowser*) override
    {
        forwarded << selectorOfCommand(command);
    }
    void removeWindowController(ContentsBrowser*) override { ++removed; }
    void selectionDidChangeInWindow(QWidget*) override { ++observerUpdates; }
    void lockSelectionObserver() override { ++locks; }
    void unlockSelectionObserver() override { --locks; }
    QStringList forwarded;
    int removed = 0;
    int observerUpdates = 0;
    int locks = 0;
};

// Counts how often the content pane's tab is set up for a record.
class CountingBrowser : public ContentsBrowser {
public:
    QWidget* setUpZaroTab(ZaroTab* tab, KRecord* record, const ZaroTab::ShowOptions& options) override
    {
        setUps << record;
        return ContentsBrowser::setUpZaroTab(tab, record, options);
    }
    QList<KRecord*> setUps;
};

class BrowserWindowTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // No view may be handed an item a rebuild freed; with the
        // accessibility bridge on (the area's tests run so), Qt asks the
        // models on behalf of a screen reader at any time.
        GenericManagerItem::setTracksFreedItems(true);
        freedBefore = GenericManagerItem::freedItemsHandedOut();
        if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
            QAccessible::setActive(true);
        ContentsBrowserShell::setShared(&shell);
        // As the program does: tabs show groups as icons.
        ContentIconView::installAsDefault();
        kbase = openDatabase();
        ASSERT_NE(kbase, nullptr);
        // Open databases are registered; windows find theirs by ID.
        KBase2::addKBase(kbase);
        ASSERT_NE(kbase->kbaseID(), 0u);
        root = kbase->rootGroup();
        birds = group("Birds", root);
        herons = group("Herons", birds);
        grey = document(PlainTextType, "Grey heron", "Tall grey bird at the lake.", herons);
        night = document(PlainTextType, "Night heron", "Seen at dusk near the reeds.", herons);
        crane = document(PlainTextType, "Crane notes", "Cranes migrate in autumn.", birds);
        page = document(HTMLType, "Lake page", "<html><body><h1>Lake</h1><p>Reeds</p></body></html>", birds);
        plants = group("Plants", root);
        reed = document(PlainTextType, "Reed beds", "Reed beds shelter many birds.", plants);
        inbox = document(PlainTextType, "Inbox note", "Call the ranger.", root);
    }
    void TearDown() override
    {
        window.reset();
        EXPECT_EQ(GenericManagerItem::freedItemsHandedOut(), freedBefore)
            << "a view was handed an item that a rebuild had freed";
        GenericManagerItem::setTracksFreedItems(false);
        ContentsBrowserShell::setShared(nullptr);
        DatabaseTest::TearDown();
    }
    // Asks every accessible object under the widget for its name, value and
    // cells, as a screen reader walks a window.
    static int readLikeAScreenReader(QWidget* widget)
    {
        int read = 0;
        std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* iface,
                                                                   int depth) {
            if (!iface || !iface->isValid() || depth > 12) return;
            ++read;
            (void)iface->text(QAccessible::Name);
            (void)iface->text(QAccessible::Value);
            if (QAccessibleTableInterface* table = iface->tableInterface()) {
                for (QAccessibleInterface* cell : table->selectedCells())
                    (void)cell->text(QAccessible::Name);
                const int rows = std::min(table->rowCount(), 50),
                          columns = std::min(table->columnCount(), 8);
                for (int row = 0; row < rows; ++row)
                    for (int column = 0; column < columns; ++column)
                        if (QAccessibleInterface* cell = table->cellAt(row, column)) {
                            ++read;
                            (void)cell->text(QAccessible::Name);
                        }
            }
            for (int i = 0; i < std::min(iface->childCount(), 200); ++i)
                walk(iface->child(i), depth + 1);
        };
        walk(QAccessible::queryAccessibleInterface(widget), 0);
        return read;
    }

    KRecord* group(const QString& name, KRecord* parent)
    {
        KBase2::CreateOptions options;
        options.type = GroupType;
        options.name = name;
        options.group = parent;
        kbase->lockBrain();
        KRecord* made = kbase->createGroupNamed(options);
        kbase->unlockBrain();
        return made;
    }
    KRecord* document(unsigned type, const QString& name, const QString& text, KRecord* parent)
    {
        KBase2::CreateOptions options;
        options.type = type;
        options.name = name;
        options.text = text;
        if (type == HTMLType) options.data = text.toUtf8();
        options.group = parent;
        kbase->lockBrain();
        KRecord* made = kbase->createContentOfType(options);
        kbase->unlockBrain();
        return made;
    }

    // A window showing the container in a mode, as the shell opens one.
    CountingBrowser& open(KRecord* container, unsigned mode, const QList<KRecord*>& selection = {})
    {
        if (container) container->setBrowserView(mode);
        window = std::make_unique<CountingBrowser>();
        window->resize(900, 640);
        window->show();
        ContentsBrowser::OpenOptions options;
        options.init = true;
        options.windowKey = QStringLiteral("Browser-0");
        options.selection = selection;
        window->setRecord(container, options);
        settle();
        // What the content pane showed while opening is not the test's.
        advance(1.0);
        window->setUps.clear();
        return *window;
    }
    void settle() { QCoreApplication::processEvents(); }
    // Moves the fake clock on and lets the delayed calls run.
    void advance(double seconds)
    {
        clock.advance(seconds);
        QCoreApplication::processEvents();
    }
    // Selects rows of the list by record, as a user's click does.
    static void select(ListView* list, const QList<KRecord*>& records)
    {
        ASSERT_TRUE(list->selectRecords(records)) << "no row for the records";
    }
    ZaroTab* tab() const { return window->currentZaroTab(); }
    KRecord* shown() const { return tab() ? tab()->record() : nullptr; }
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
    QString key(const QString& name) const { return window->keyForView(name); }
    // The view's record titles in row order (top level).
    static QStringList titles(ListView* list)
    {
        QStringList out;
        if (!list || !list->model()) return out;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            if (ManagerItem* item = OutlineItemModel::itemForIndex(list->model()->index(row, 0)))
                out << item->record()->title();
        return out;
    }

    int freedBefore = 0;
    RecordingShell shell;
    KBase2* kbase = nullptr;
    KRecord *root = nullptr, *birds = nullptr, *herons = nullptr, *plants = nullptr;
    KRecord *grey = nullptr, *night = nullptr, *crane = nullptr, *page = nullptr, *reed = nullptr,
            *inbox = nullptr;
    std::unique_ptr<CountingBrowser> window;
};

} // namespace browsertest
