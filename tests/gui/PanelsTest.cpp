// The small windows of the kit: the transient tool tip, the name editor,
// drawers, the log and the preview panel.

#include "platform/UserDefaults.h"
#include "platform/gui/ExposeToolTip.h"
#include "platform/gui/LogDatasource.h"
#include "platform/gui/NSDrawerExtended.h"
#include "platform/gui/NameEditor.h"
#include "platform/gui/PreviewView.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/QuickLookController.h"
#include "platform/Workspace.h"
#include "platform/gui/OpeningOutside.h"
#include "tests/support/FakeClock.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A fake clock stands in for real waiting, so the delay is stepped through by hand. The sequence
// is open, 1.0 s, open again, 1.9 s, 0.2 s; the tip has to survive the fourth step and be gone
// after the fifth.
TEST(ExposeToolTip, ClosesItselfAfterTwoSeconds)
{
    zarotest::FakeClock clock;
    ExposeToolTip::sharedToolTip()->setClock(&clock);
    ExposeToolTip::openExposeToolTip(QStringLiteral("Annual report 2023 [PDF, 12 pages]"), nullptr, 2.0);
    EXPECT_TRUE(ExposeToolTip::isExposeToolTipOpen());
    EXPECT_EQ(ExposeToolTip::sharedToolTip()->text(), QStringLiteral("Annual report 2023 [PDF, 12 pages]"));
    clock.advance(1.0);
    // Shown again: the two seconds start anew.
    ExposeToolTip::openExposeToolTip(QStringLiteral("Roadmap"), nullptr, 2.0);
    // This is 2.9 s after the first opening but 1.9 s after the second. A delay still counted from
    // the first call would have closed the tip by now.
    clock.advance(1.9);
    EXPECT_TRUE(ExposeToolTip::isExposeToolTipOpen());
    // Now 2.1 s have passed since the second opening, just beyond its delay.
    clock.advance(0.2);
    EXPECT_FALSE(ExposeToolTip::isExposeToolTipOpen());
    // Without a delay it stays until closed.
    ExposeToolTip::openExposeToolTip(QStringLiteral("Stays"), nullptr, 0);
    clock.advance(60);
    EXPECT_TRUE(ExposeToolTip::isExposeToolTipOpen());
    ExposeToolTip::closeExposeToolTip();
    EXPECT_FALSE(ExposeToolTip::isExposeToolTipOpen());
    // The tool tip object is shared and outlives this test, while the clock is a local. It has to
    // be detached here, or the shared object would keep a pointer to a destroyed clock.
    ExposeToolTip::sharedToolTip()->setClock(nullptr);
}

TEST(ExposeToolTip, SitsInTheMiddleOfTheScreen)
{
    // A delay of 0 keeps the tip open while its frame is measured, so no clock is needed here.
    ExposeToolTip::openExposeToolTip(QStringLiteral("Centred"), QGuiApplication::primaryScreen(), 0);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = ExposeToolTip::sharedToolTip()->geometry();
    // QRect::center() rounds to whole pixels: a width of 100 starting at 0 has its centre at 49.
    // Odd and even sizes can therefore differ by one, which the tolerance allows.
    EXPECT_NEAR(frame.center().x(), screen.center().x(), 1);
    EXPECT_NEAR(frame.center().y(), screen.center().y(), 1);
    ExposeToolTip::closeExposeToolTip();
}

// A save panel whose caller names no folder opens in the documents folder
// (else home), never in the folder the program was started from, and then
// where the user last saved.
TEST(SavePanel, StartsInTheDocumentsFolderThenWhereTheUserLastSaved)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder must exist, because canonicalPath() answers an empty string for a missing one and
    // the comparison in the loop would then mean nothing.
    QDir().mkpath(documents);
    QTemporaryDir started, chosen;
    ASSERT_TRUE(started.isValid() && chosen.isValid());
    // The current folder belongs to the whole process. It is noted here so that it can be put back
    // for the tests that follow.
    const QString before = QDir::currentPath();
    // A temporary folder of its own becomes the current one, so a panel that fell back to the
    // starting folder could not be confused with the two expected folders.
    QDir::setCurrent(started.path());
    QMainWindow window;
    window.show();
    // The panel is looked up afresh in each round, since every call to beginSavePanelSheet() is
    // expected to bring one of its own.
    auto panel = [&window] { return window.findChild<QFileDialog*>(); };
    struct Case {
        QString accept; // a file to save to, or empty to cancel
        QString expectedFolder;
    };
    // The rows depend on their order. The first saves into the chosen folder but still expects
    // documents, as nothing was saved before; the second expects the chosen folder and cancels;
    // the third shows that this cancel left the remembered folder alone.
    const Case cases[] = {
        {QDir(chosen.path()).filePath(QStringLiteral("report.txt")), documents},
        {QString(), chosen.path()},
        {QString(), chosen.path()}, // a cancelled panel moves nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedFolder.toStdString());
        // The callback writes here by reference. The panel is accepted or rejected within the same
        // round, so the variable is still alive when the answer comes.
        QString saved;
        platform::beginSavePanelSheet(&window, {QStringLiteral("Export")},
                                      [&saved](int, const QString& path) { saved = path; });
        QFileDialog* dialog = panel();
        ASSERT_TRUE(dialog);
        // Canonical paths are compared because a temporary folder may be reached through a
        // symbolic link, and the same folder would then have two spellings.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(c.expectedFolder).canonicalPath());
        EXPECT_NE(QDir(dialog->directory()).canonicalPath(), QDir(started.path()).canonicalPath());
        if (c.accept.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(c.accept);
            // accept() is protected in QFileDialog but public in QDialog. The call through the
            // base pointer compiles and, being virtual, still reaches the override.
            static_cast<QDialog*>(dialog)->accept(); // the file dialog's own accept
            // The callback must have run by the time accept() returns, as no events are processed
            // in between.
            EXPECT_EQ(saved, c.accept);
        }
        // No event loop runs here to carry out deletions put off with deleteLater(). Delivering
        // them by hand keeps a finished panel from being found again by the search in the next
        // round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The old folder is restored before the temporary ones are removed at the end of the scope.
    QDir::setCurrent(before);
}

// googletest builds a new fixture for each test, so every test gets a fresh window and a sheet
// left over from another test cannot be found in it.
class NameEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(500, 300);
        window.show();
    }
    // Answers null while the window has no editor, which is why the tests assert the result before
    // using it.
    NameEditor* editor() { return window.findChild<NameEditor*>(); }
    QMainWindow window;
};

TEST_F(NameEditorTest, TheSheetAnswersTheEnteredNameWithoutItsBlanks)
{
    // The starting value is neither 1 (accepted) nor 0 (cancelled), so a callback that was not
    // called shows up as a failure.
    int code = -5;
    QString name;
    NameEditor::runModalForWindow(&window, QStringLiteral("Save Search:"), QStringLiteral("invoice"),
                                  [&](int c, const QString& n) {
                                      code = c;
                                      name = n;
                                  });
    NameEditor* e = editor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowModality(), Qt::WindowModal);
    EXPECT_EQ(e->description(), QStringLiteral("Save Search:"));
    // The proposed name comes up selected, so that typing replaces it.
    EXPECT_EQ(e->field()->selectedText(), QStringLiteral("invoice"));
    e->field()->setText(QStringLiteral("  Invoices 2024  "));
    // Clicking the real button tests the way from button to callback, and the answer is there as
    // soon as click() returns. Of "  Invoices 2024  " the outer blanks are dropped and the inner
    // one is kept.
    e->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(name, QStringLiteral("Invoices 2024"));
}

TEST_F(NameEditorTest, OnlyBlanksCannotBeAcceptedAndCancelAnswersZero)
{
    int code = -5;
    // Starts with text so that the last check proves the callback handed over an empty name, and
    // did not just leave the variable untouched.
    QString name = QStringLiteral("unchanged");
    NameEditor::runModalForWindow(&window, QString(), QStringLiteral("x"), [&](int c, const QString& n) {
        code = c;
        name = n;
    });
    NameEditor* e = editor();
    ASSERT_TRUE(e);
    QPushButton* ok = e->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // Three blanks count as no name. The button and canAccept() are checked separately because
    // both have to follow the text.
    e->field()->setText(QStringLiteral("   "));
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(e->canAccept());
    e->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(name.isEmpty());
}

TEST(NameEditorModal, TheApplicationModalFormIsAsynchronousToo)
{
    bool answered = false;
    // This form takes no window: the modality covers the whole application, and the window title
    // is passed in as the third argument.
    NameEditor::runModalWithDescription(QStringLiteral("Name:"), QStringLiteral("Zaro"),
                                        QStringLiteral("Enter Name"), [&](int, const QString&) { answered = true; });
    // runModal returned at once; the editor waits.
    EXPECT_FALSE(answered);
    NameEditor* e = nullptr;
    // There is no parent window to search, so the editor is picked from the top-level widgets. The
    // visibility check skips closed editors that may still await deletion from earlier tests.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<NameEditor*>(w); candidate && candidate->isVisible()) e = candidate;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Enter Name"));
    // Ends the editor while the captured flag is still in scope; the callback has to run within
    // this call.
    e->reject();
    EXPECT_TRUE(answered);
}

TEST(Drawer, OpensAndClosesWithItsStatesAndSignals)
{
    QMainWindow window;
    window.setCentralWidget(new QTextEdit);
    window.resize(700, 400);
    // Declared after the window, the drawer is destroyed before it when the test ends.
    NSDrawerExtended drawer(&window);
    drawer.setContentView(new QLabel(QStringLiteral("See Also")));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Both spies are connected before the first toggle, so that no signal is missed.
    QSignalSpy opened(&drawer, &NSDrawerExtended::drawerDidOpen);
    QSignalSpy closed(&drawer, &NSDrawerExtended::drawerDidClose);
    QList<int> statesSeen;
    // Opening is a passing state that is over when toggle() returns. It can be seen only from
    // inside the signal, so the handler notes it there.
    QObject::connect(&drawer, &NSDrawerExtended::drawerWillOpen, [&] { statesSeen << drawer.state(); });
    EXPECT_EQ(drawer.state(), NSDrawerExtended::Closed);
    drawer.toggle();
    EXPECT_EQ(drawer.state(), NSDrawerExtended::Open);
    EXPECT_TRUE(drawer.isVisible());
    EXPECT_EQ(statesSeen, QList<int>{NSDrawerExtended::Opening});
    drawer.open(); // already open: nothing
    // The count is still 1 after toggle() and open() together: opening an open drawer sends no
    // second signal.
    EXPECT_EQ(opened.count(), 1);
    drawer.close();
    EXPECT_EQ(drawer.state(), NSDrawerExtended::Closed);
    EXPECT_FALSE(drawer.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST(Drawer, RemembersItsOpenStateUnderItsAutosaveName)
{
    const QString name = QStringLiteral("ContentWindow");
    // The defaults are shared and may hold a value from an earlier run. Clearing
    // "ContentWindow/DrawerOpen" makes the first check below start from no entry.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(name + QStringLiteral("/DrawerOpen"));
    QMainWindow window;
    window.resize(700, 400);
    NSDrawerExtended drawer(&window);
    drawer.setContentView(new QLabel(QStringLiteral("Concordance")));
    drawer.setAutosaveName(name);
    window.show();
    EXPECT_FALSE(drawer.savedOpenState());
    drawer.open();
    EXPECT_TRUE(drawer.savedOpenState());
    // The autosave entry is a key of its own, never the name itself.
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults().objectForKey(name).isValid());
    drawer.close();
    // Closing is stored as well, so the saved value follows the last state and is not just a mark
    // that the drawer was once open.
    EXPECT_FALSE(drawer.savedOpenState());
}

TEST(LogDatasource, QueuedEntriesShowAfterTheFlushSortedAndExported)
{
    LogDatasource log;
    // Fixed times, with the later entry added first. The order after the flush can then come only
    // from sorting, not from the order of adding.
    const QDateTime t0(QDate(2024, 3, 1), QTime(9, 30));
    log.addEntry(LogEntry{t0.addSecs(60), QStringLiteral("Quarterly.pdf"), QStringLiteral("Import failed"),
                          QStringLiteral("/home/u/Quarterly.pdf")});
    log.addEntry(LogEntry{t0, QStringLiteral("Notes"), QStringLiteral("Conversion Failed"), QString()});
    // Added entries wait in a queue and do not count as rows until flush() moves them over.
    EXPECT_TRUE(log.hasQueuedEntries());
    EXPECT_EQ(log.count(), 0);
    QSignalSpy changed(&log, &LogDatasource::entriesChanged);
    EXPECT_TRUE(log.flush());
    // The second flush finds the queue empty, answers false and sends no signal. The count of 1
    // below also shows that two queued entries are announced together.
    EXPECT_FALSE(log.flush());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(log.hasChanged());
    // Asserted rather than expected, because the lines below index into the list.
    ASSERT_EQ(log.count(), 2);
    EXPECT_EQ(log.entries()[0].address, QStringLiteral("Notes")); // by date, oldest first
    // With false the order runs downwards, which puts "Quarterly.pdf" ahead of "Notes".
    log.sortByKey(1, false);
    EXPECT_EQ(log.entries()[0].address, QStringLiteral("Quarterly.pdf"));
    const QString text = log.exportText();
    // Each entry ends in one line break, so two entries give two. The start checked next shows the
    // line form (date, colon, address, tab, error) and that the export follows the current
    // sorting; the path is not part of it.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 2);
    EXPECT_TRUE(text.startsWith(LogDatasource::formattedDate(t0.addSecs(60)) +
                                QStringLiteral(": Quarterly.pdf\tImport failed\n")));
    log.clear();
    EXPECT_EQ(log.count(), 0);
    EXPECT_TRUE(log.exportText().isEmpty());
}

TEST(LogDatasource, IsATableOfItsEntries)
{
    LogDatasource log;
    log.addEntry(QStringLiteral("~/Downloads/page.webarchive"), QStringLiteral("Failed"),
                 QStringLiteral("/home/u/Downloads/page.webarchive"));
    // Without the flush the entry would still be queued and the table would have no rows.
    log.flush();
    StripeTableView table;
    // The order of these identifiers fixes the model indexes used below: 1 is the address, 2 the
    // error.
    for (const char* id : {"date", "address", "error", "path"})
        table.addTableColumn(new TableColumn(QString::fromLatin1(id), QString::fromLatin1(id)));
    table.setDataSource(&log);
    EXPECT_EQ(table.numberOfRows(), 1);
    EXPECT_EQ(table.model()->data(table.model()->index(0, 1)).toString(),
              QStringLiteral("~/Downloads/page.webarchive"));
    EXPECT_EQ(table.model()->data(table.model()->index(0, 2)).toString(), QStringLiteral("Failed"));
    // The address cell shows the short form, while its tool tip gives the full path of the entry.
    EXPECT_EQ(table.model()->data(table.model()->index(0, 1), Qt::ToolTipRole).toString(),
              QStringLiteral("/home/u/Downloads/page.webarchive"));
}

// Adds nothing to the scratch folder fixture but a suite name, shared by the preview and quick
// look tests.
class PreviewTest : public zarotest::ScratchDirTest {};

TEST_F(PreviewTest, ShowsPicturesTextsAndIconsByKind)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString png = path(QStringLiteral("photo.png"));
    ASSERT_TRUE(picture.save(png));
    const QString text = writeFixture(QStringLiteral("notes.txt"), "Call Anna about the roadmap.\n");
    const QString binary = writeFixture(QStringLiteral("data.bin"), QByteArray(64, '\x01'));
    // The suffix promises a picture but the content is none, so the view has to fall back after
    // trying to read it.
    const QString broken = writeFixture(QStringLiteral("broken.png"), "not a picture");

    PreviewView view;
    view.resize(400, 300);
    view.setURL(QUrl::fromLocalFile(png));
    EXPECT_EQ(view.kind(), PreviewView::Picture);
    EXPECT_EQ(view.image().size(), QSize(64, 48));
    view.setURL(QUrl::fromLocalFile(text));
    EXPECT_EQ(view.kind(), PreviewView::Text);
    EXPECT_EQ(view.text(), QStringLiteral("Call Anna about the roadmap.\n"));
    view.setURL(QUrl::fromLocalFile(binary));
    EXPECT_EQ(view.kind(), PreviewView::FileIcon);
    // The capture starts just before the broken picture is shown, so the message found below
    // cannot stem from the files shown earlier.
    zarotest::LogCapture log;
    view.setURL(QUrl::fromLocalFile(broken));
    EXPECT_EQ(view.kind(), PreviewView::FileIcon);
    EXPECT_TRUE(log.contains(QStringLiteral("cannot be read")));
    // No file was written under this name. A missing file is told apart from an empty address,
    // which is tried last.
    view.setURL(QUrl::fromLocalFile(path(QStringLiteral("gone.txt"))));
    EXPECT_EQ(view.kind(), PreviewView::Missing);
    view.setURL(QUrl());
    EXPECT_EQ(view.kind(), PreviewView::Nothing);
}

class Selection : public QuickLookSource {
public:
    // Public so that a test can change the selection at will. The controller learns of a change
    // through selectionDidChange().
    QList<QUrl> urls;
    // The view is ignored: whichever one asks gets the same list.
    QList<QUrl> quickLookURLs(QWidget*) override { return urls; }
};

TEST_F(PreviewTest, SpaceInARegisteredViewTogglesThePanelWhichFollowsTheSelection)
{
    const QString a = writeFixture(QStringLiteral("a.txt"), "first");
    const QString b = writeFixture(QStringLiteral("b.txt"), "second");
    Selection selection;
    selection.urls = {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)};
    StripeTableView list;
    // The controller is shared between tests, so what is registered or opened here has to be
    // undone before the locals go.
    QuickLookController* controller = QuickLookController::sharedController();
    EXPECT_TRUE(controller->loadFramework());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // False means the key was not taken and is left to the view.
    EXPECT_FALSE(controller->handleKeyDown(&list, &space)); // not registered
    controller->registerView(&list, &selection);
    EXPECT_TRUE(controller->handleKeyDown(&list, &space));
    EXPECT_TRUE(controller->isPanelOpen());
    EXPECT_EQ(controller->previewView()->text(), QStringLiteral("first"));
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    // With the panel open, the right arrow steps from the first selected file to the second.
    EXPECT_TRUE(controller->handleKeyDown(&list, &right));
    EXPECT_EQ(controller->previewView()->text(), QStringLiteral("second"));
    selection.urls = {QUrl::fromLocalFile(b)};
    // The panel was on the second of two files; now the list has one. The controller has to be
    // told, as a change to the plain list sends no signal.
    controller->selectionDidChange(&list);
    EXPECT_EQ(controller->previewURLs().size(), 1);
    EXPECT_TRUE(controller->handleKeyDown(&list, &space));
    EXPECT_FALSE(controller->isPanelOpen());
    // The list and the selection are locals, so the shared controller must let go of them here.
    // The last check confirms that the key is no longer taken.
    controller->unregisterView(&list);
    EXPECT_FALSE(controller->handleKeyDown(&list, &space));
}

TEST_F(PreviewTest, FilesThatWouldRunAreNeverOpened)
{
    const QString script = writeFixture(QStringLiteral("run.sh"), "#!/bin/sh\necho hi\n");
    ::chmod(script.toLocal8Bit().constData(), 0755);
    // The launcher gets no execute permission, unlike the script above, and must be recognised all
    // the same.
    const QString launcher = writeFixture(QStringLiteral("app.desktop"),
                                          "[Desktop Entry]\nType=Application\nExec=true\n");
    const QString plain = writeFixture(QStringLiteral("plain.txt"), "text");
    EXPECT_TRUE(QuickLookController::isLaunchable(QUrl::fromLocalFile(script)));
    EXPECT_TRUE(QuickLookController::isLaunchable(QUrl::fromLocalFile(launcher)));
    EXPECT_FALSE(QuickLookController::isLaunchable(QUrl::fromLocalFile(plain)));
    // A web address names no local file that could be run.
    EXPECT_FALSE(QuickLookController::isLaunchable(QUrl(QStringLiteral("https://example.org/"))));

    Selection selection;
    selection.urls = {QUrl::fromLocalFile(script)};
    QWidget view;
    QuickLookController* controller = QuickLookController::sharedController();
    controller->registerView(&view, &selection);
    controller->openPanel(&view);
    // A workspace that records instead of asking the desktop.
    struct Recorder : platform::Workspace {
        QList<QUrl> opened;
        bool openURL(const QUrl& url) override
        {
            // Notes the address and reports success, so openCurrentURL() can answer true without a
            // real program being started.
            opened << url;
            return true;
        }
    } workspace;
    QList<QUrl>& opened = workspace.opened;
    // From here on the shared workspace is the recorder, which has to be in place before the first
    // attempt to open anything.
    platform::Workspace::setShared(&workspace);
    zarotest::LogCapture log;
    EXPECT_FALSE(controller->openCurrentURL());
    EXPECT_TRUE(log.contains(QStringLiteral("would run a program")));
    // A plain file goes to the desktop.
    selection.urls = {QUrl::fromLocalFile(plain)};
    controller->selectionDidChange(&view);
    EXPECT_TRUE(controller->openCurrentURL());
    // The list holds the plain file alone, which also proves that the refused script did not reach
    // the workspace.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(plain)});
    // A missing file and no address are refused with a line each.
    log.clear();
    // These calls go past the controller, so the refusal has to come from openURLOutside() itself.
    EXPECT_FALSE(platform::openURLOutside(QUrl::fromLocalFile(path(QStringLiteral("gone.pdf")))));
    EXPECT_FALSE(platform::openURLOutside(QUrl()));
    EXPECT_EQ(log.count(), 2);
    // Still the one plain file: neither refused address was handed on.
    EXPECT_EQ(opened.size(), 1);
    // The recorder is a local, so it must be taken out of the shared place before it is destroyed.
    platform::Workspace::setShared(nullptr);
    controller->closePanel();
    controller->unregisterView(&view);
}

} // namespace
