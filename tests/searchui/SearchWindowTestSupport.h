/*
 * Gives search window tests a database with four records and sheets that answer themselves. SetUp
 * first lets the base fixture prepare the database, then registers it as current, installs the
 * fake sheets, resets the stored settings and only then adds the records. Window code that asks
 * for a sheet reaches the fake through the presenter installed here, and a test afterwards reads
 * from the fake what was asked. The static helpers turn a window's rows into titles, so that tests
 * can compare results by name.
 */
#pragma once
// The search window's fixture: a real database with records made as the
// program makes them (files and indexed fields), sheets answered by the
// test, and the settings the window reads put back before each test.

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/record/SmartGroup.h"
#include "Zaro/searchui/SearchWindow.h"
#include "platform/UserDefaults.h"
#include "platform/gui/Keys.h"
#include "platform/gui/Sheets.h"
#include "platform/gui/TextFinder.h"
#include "tests/search/SearchTestSupport.h"
#include "tests/support/TestImages.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableWidget>
#include <gtest/gtest.h>

namespace searchwin {

// Answers every sheet at once and keeps what was asked.
class FakeSheets : public platform::SheetPresenter {
public:
    void presentAlert(QWidget*, const platform::AlertRequest& request,
                      platform::AlertCompletion completion) override
    {
        alerts << request.title;
        alertMessages << request.message;
        // The completion runs before presentAlert returns, so the caller's follow-up work is
        // already done when control comes back to it.
        if (completion) completion(platform::AlertDefaultReturn);
    }
    void presentSavePanel(QWidget*, const platform::SavePanelRequest&,
                          platform::SavePanelCompletion completion) override
    {
        // A save panel counts as cancelled with an empty path, and the request is not recorded.
        if (completion) completion(platform::PanelCancelButton, QString());
    }
    void presentNameEditor(QWidget*, const platform::NameEditorRequest& request,
                           platform::NameEditorCompletion completion) override
    {
        // The request is recorded before the branch, so a test can inspect a deferred sheet while
        // it is still open.
        names << request;
        if (deferNames)
            pendingName = completion;
        else if (completion)
            completion(nameAnswer.first, nameAnswer.second);
    }
    // With deferNames the name sheet stays open until the test answers it.
    bool deferNames = false;
    // Holds just one completion: a second deferred name sheet replaces the first. The test answers
    // by calling it with a button code and a name.
    platform::NameEditorCompletion pendingName;
    QStringList alerts;
    QStringList alertMessages;
    QList<platform::NameEditorRequest> names;
    // The button code comes first, then the name. A test changes this before the sheet opens to
    // cancel or to give another name.
    std::pair<int, QString> nameAnswer{platform::PanelOKButton, QStringLiteral("Saved")};
};

class SearchWindowTest : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function. Without this check
        // the lines below would go on with a database that may not be there.
        if (HasFatalFailure()) return;
        KBaseServices::setShared(&plain);
        KBase2::addKBase(db);
        KBase2::setCurrentKBase(db);
        db->rootGroup()->setUUID();
        platform::setSheetPresenter(&sheets);
        // The settings one test stores must not reach the next.
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        KBase2::setSearchComparison(defaults, 1);
        KBase2::setSearchWhat(defaults, int(KFindSearchable));
        for (const char* key : {"SearchWindowColumnsVertical", "SearchWindowColumnsHorizontal",
                                "SearchWindow-SplitWidth", "SearchWindow-SplitHeight"})
            defaults.setObject(QVariant(), QString::fromLatin1(key));
        ZaroPreferences& prefs = ZaroPreferences::standardPreferences();
        prefs.setWideScreenSearch(false);
        prefs.setSortingIgnoresUmlauts(true);
        prefs.clearHistory();

        // Harbour, Ships and Shipyard have "ships" in their text and Weather does not; Harbour and
        // Shipyard carry label 2. Changing a title, text or label here shifts the results for
        // every test built on this fixture.
        harbour = content(QStringLiteral("Harbour"), QStringLiteral("Ships and boats in the bay.\n"
                                                                    "The ships leave at dawn."));
        harbour->setLabel(2);
        content(QStringLiteral("Ships"), QStringLiteral("A log of ships."));
        content(QStringLiteral("Shipyard"), QStringLiteral("Ships are built here."))->setLabel(2);
        content(QStringLiteral("Weather"), QStringLiteral("Rain all week."));
    }
    void TearDown() override
    {
        // The presenter is a global pointer to a member of this fixture, so it is cleared before
        // the fixture is destroyed.
        platform::setSheetPresenter(nullptr);
        SearchTest::TearDown();
    }

    KRecord* content(const QString& title, const QString& text, unsigned type = PlainTextType)
    {
        KBase2::CreateOptions options;
        options.type = type;
        options.name = title;
        options.text = text;
        options.group = db->rootGroup();
        db->lockBrain();
        KRecord* record = db->createContentOfType(options);
        db->unlockBrain();
        // An ASSERT macro returns without a value and so cannot be used in a function that returns
        // a record; the title in the message tells which record failed.
        EXPECT_TRUE(record) << title.toStdString();
        return record;
    }
    static QStringList resultTitles(const SearchWindow& w)
    {
        QStringList out;
        for (int row = 0; row < w.numberOfResults(); ++row)
            out << w.resultAtRow(row)->title();
        return out;
    }
    static int rowOf(const SearchWindow& w, const QString& title)
    {
        // Gives -1 when no row has the title, and the first row when several do.
        return int(resultTitles(w).indexOf(title));
    }

    dbtest::FakeServices plain{clock};
    FakeSheets sheets;
    KRecord* harbour = nullptr;
};

} // namespace searchwin
