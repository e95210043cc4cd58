// The metadata view's size with and without a record, and the document
// properties panel filled from a window's selection and its current tab:
// read-only stored metadata, the fields a PDF tab may edit, lists joined and
// split, and edits written back into the tab's document once.

#include "Zaro/searchui/MetaDataView.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/searchui/SearchWindow.h"
#include "tests/support/TestImages.h"
#include "tests/search/SearchTestSupport.h"

#include <QtTest/QTest>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A document window whose tabs edit what they show.
class EditingWindow : public ZaroWindow {
public:
    using ZaroWindow::ZaroWindow;
    KBase2* kbase() const override { return KBase2::currentKBase(); }
};

// Each test works on one database, registered and made current, and on one provider through which
// a panel asks for its main window. A test points main at a window, then calls setProperties to
// fill the panel and getProperties to write the edits back.
class MetaDataPanelTest : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because db, registered and made current below, is made
        // there.
        SearchTest::SetUp();
        KBaseServices::setShared(&plain);
        KBase2::addKBase(db);
        KBase2::setCurrentKBase(db);
        // The lambda reads main at each call, so a test can move to another window while its panel
        // stays the same.
        DocumentPropertiesPanel::setMainWindowProvider([this] { return main; });
    }
    void TearDown() override
    {
        // The provider holds this fixture's address, so it has to go before the fixture does.
        DocumentPropertiesPanel::setMainWindowProvider(nullptr);
        SearchTest::TearDown();
    }
    // Authors are a list and the other two plain strings, so both kinds of value reach the panel.
    // Company, keywords, title and comment are left out on purpose: their fields must stay empty.
    KRecord* withMetaData(const QString& title)
    {
        KRecord* record = document(title, QStringLiteral("text"));
        EXPECT_TRUE(record->setMetaData(
            {{QStringLiteral("kMDItemAuthors"), QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}},
             {QStringLiteral("kMDItemCopyright"), QStringLiteral("(c) Ann")},
             {QStringLiteral("kMDItemSubject"), QStringLiteral("Harbours")}}));
        return record;
    }
    static QStringList texts(const DocumentPropertiesPanel& panel)
    {
        return {panel.propAuthor()->text(),   panel.propCompany()->text(),
                panel.propCopyright()->text(), panel.propKeywords()->text(),
                panel.propTitle()->text(),    panel.propSubject()->text(),
                panel.propComment()->text()};
    }
    // A field counts as editable only if it is enabled and not read-only; either one alone gives
    // false.
    static QList<bool> enabledFields(const DocumentPropertiesPanel& panel)
    {
        QList<bool> out;
        for (QLineEdit* f : {panel.propAuthor(), panel.propCompany(), panel.propCopyright(),
                             panel.propKeywords(), panel.propTitle(), panel.propSubject(),
                             panel.propComment()})
            out << (f->isEnabled() && !f->isReadOnly());
        return out;
    }
    // Goes through the database's own creator, with the brain locked around the call. A failed
    // creation is reported but does not end the test, so callers must check for null before using
    // the record.
    KRecord* create(unsigned type, const QString& name, const QByteArray& data, const QString& file)
    {
        KBase2::CreateOptions options;
        options.type = type;
        options.name = name;
        options.data = data;
        options.path = file;
        options.group = db->rootGroup();
        db->lockBrain();
        KRecord* record = db->createContentOfType(options);
        db->unlockBrain();
        EXPECT_TRUE(record) << name.toStdString();
        return record;
    }
    // The painter is declared after the writer and so is destroyed first, which ends the painting
    // and completes the PDF. The file is therefore whole by the time the caller has its path.
    QString writePdf(const QString& name)
    {
        const QString file = path(name);
        QPdfWriter writer(file);
        // This title is what the PDF tab must later show in the panel's title field.
        writer.setTitle(QStringLiteral("Field notes"));
        QPainter painter(&writer);
        painter.drawText(QRect(200, 200, 4000, 800), QStringLiteral("Herons of the bay"));
        return file;
    }

    dbtest::FakeServices plain{clock};
    // Borrowed from the running test, whose windows are locals; null until a test sets it.
    QWidget* main = nullptr;
};

TEST_F(MetaDataPanelTest, ViewSizes)
{
    QWidget host;
    host.resize(400, 300);
    auto* view = new MetaDataView(&host);
    // The height of 10 is too small for any content, so sizeToFit has to change it, and the top at
    // 40 shows whether the view moves while it grows.
    view->setGeometry(0, 40, 400, 10);
    const float width = 400.0f - 16.0f;
    const QSize empty = view->sizeToFit();
    // The expected height is measured rather than written down, so the test does not depend on the
    // fonts installed. An empty view is as high as one row with no label and a dash as its value.
    const double line = KRecordServices::shared()->heightOfString(
        QString(), QStringLiteral("-"), MetaDataView::kInset, width, MetaDataView::labelAttributes(),
        MetaDataView::valueAttributes());
    EXPECT_GT(line, 0.0);
    // The sum is rounded up to whole pixels: a line of 14.2 would give 30.2 and so 31.
    EXPECT_EQ(empty.height(), int(std::ceil(line + 16.0)));
    EXPECT_EQ(view->y(), 40) << "the top edge stays";

    KRecord* record = withMetaData(QStringLiteral("Report"));
    view->setRecord(record);
    EXPECT_EQ(view->record(), record);
    const QSize filled = view->sizeToFit();
    // Here the record's own figure is compared as it is, without the 16 added for the empty view.
    EXPECT_EQ(filled.height(),
              int(std::ceil(record->heightOfMetaDataWithWidth(width, MetaDataView::kInset,
                                                              MetaDataView::labelAttributes(),
                                                              MetaDataView::valueAttributes(),
                                                              true))));
    EXPECT_GT(filled.height(), empty.height());
    // Taking the record away must bring back the empty size, with nothing kept from the filled
    // one.
    view->setRecord(nullptr);
    EXPECT_EQ(view->sizeToFit().height(), empty.height());

    view->setRecord(record);
    view->sizeToFit();
    host.show();
    QApplication::processEvents();
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) view->grab().save(QString::fromLocal8Bit(dir) + "/MetaDataView.png");
}

// One panel goes through all the selections, so each setProperties must also clear what the last
// one left.
TEST_F(MetaDataPanelTest, FilledFromTheSelection)
{
    KRecord* report = withMetaData(QStringLiteral("Report"));
    KRecord* other = withMetaData(QStringLiteral("Other"));
    // A list is shown in one field, its items joined by a comma and a line break.
    const QString authors = QStringLiteral("Ann,\nBob");
    // The search window's results are a selection of the main window.
    SearchWindow window;
    main = &window;
    window.setSearchString(QStringLiteral("text"));
    window.search();
    // Both records have the body "text", so the search finds exactly these two; select below
    // relies on both having a row.
    ASSERT_EQ(window.numberOfResults(), 2);
    // Rows are looked up by record because the ranking decides their order. The old selection is
    // cleared first, since Select adds to it, and the window is told once, after the last row is
    // in.
    auto select = [&](const QList<KRecord*>& records) {
        window.resultsView()->clearSelection();
        for (KRecord* record : records) {
            const qsizetype row = window.resultsView()->tableModel().dataSource().indexOfRecord(record);
            window.resultsView()->selectionModel()->select(
                window.resultsView()->tableModel().index(int(row), 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        window.selectionDidChange();
    };
    DocumentPropertiesPanel panel;
    struct Case {
        const char* what;
        QList<KRecord*> selection;
        QStringList texts;
    } cases[] = {
        {"two records: empty", {report, other}, {"", "", "", "", "", "", ""}},
        {"nothing selected: empty", {}, {"", "", "", "", "", "", ""}},
        {"one record: its stored metadata",
         {report},
         {authors, "", "(c) Ann", "", "", "Harbours", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.selection);
        panel.setProperties();
        EXPECT_EQ(texts(panel), c.texts);
        EXPECT_EQ(enabledFields(panel), QList<bool>(7, false));
        EXPECT_FALSE(panel.enabled());
    }
    EXPECT_EQ(window.currentZaroTab()->record(), report) << "shown, read-only";
    // No document window: nothing to show.
    QWidget plainWindow;
    // The provider now answers a widget that is no document window, and the fields filled by the
    // last case must become empty again.
    main = &plainWindow;
    panel.setProperties();
    EXPECT_EQ(texts(panel), QStringList(7, QString()));
}

// The PDF comes from a file and the rich text from bytes in memory. The loop checks what each tab
// lets the user edit; the rest follows edits in the PDF tab until its window closes its tabs.
TEST_F(MetaDataPanelTest, EditingTheTabsDocument)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\info{\\title Minutes}{\\author Cy}}"
                           "{\\fonttbl{\\f0 Helvetica;}}\\f0 The harbour board met.}";
    KRecord* pdf = create(PDFType, QStringLiteral("Paper"), QByteArray(), writePdf(QStringLiteral("paper.pdf")));
    KRecord* rich = create(RTFType, QStringLiteral("Minutes"), rtf, QString());
    ASSERT_TRUE(pdf && rich);
    EditingWindow window;
    window.resize(700, 500);
    main = &window;
    // The last two cases use the same record and differ only in isStatic, so it is the tab that
    // locks the fields; the title is shown all the same.
    struct Case {
        const char* what;
        KRecord* record;
        bool isStatic;
        QList<bool> enabled; // author company copyright keywords title subject comment
        QString title;
    } cases[] = {
        {"a PDF tab", pdf, false, {true, false, false, true, true, true, false}, "Field notes"},
        {"a rich text tab", rich, false, QList<bool>(7, true), "Minutes"},
        {"a tab that only shows", rich, true, QList<bool>(7, false), "Minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZaroTab::ShowOptions options;
        options.isStatic = c.isStatic;
        window.setUpCurrentZaroTabForRecord(c.record, options);
        ASSERT_EQ(window.currentZaroTab()->record(), c.record);
        DocumentPropertiesPanel panel;
        panel.setProperties();
        EXPECT_EQ(enabledFields(panel), c.enabled);
        EXPECT_EQ(panel.propTitle()->text(), c.title);
    }

    // Typed and written back into the PDF tab once; lists split again.
    ZaroTab::ShowOptions editable;
    window.setUpCurrentZaroTabForRecord(pdf, editable);
    ZaroTab* tab = window.currentZaroTab();
    // Cleared here so that the modified flag checked below can come only from the edits that
    // follow.
    window.setModified(false);
    DocumentPropertiesPanel panel;
    panel.setProperties();
    panel.show();
    panel.propTitle()->setFocus();
    panel.propTitle()->clear();
    QTest::keyClicks(panel.propTitle(), QStringLiteral("On ships"));
    // In Qt setText emits textChanged but not textEdited, while key clicks emit both.
    panel.propKeywords()->setText(QStringLiteral("sea,\nships"));
    QTest::keyClicks(panel.propAuthor(), QStringLiteral("Cy"));
    EXPECT_TRUE(panel.isChanged());
    panel.getProperties();
    EXPECT_TRUE(window.isModified()) << "the tab's document changed";
    const QVariantMap written = tab->documentMetaData();
    EXPECT_EQ(written.value(QStringLiteral("kMDItemTitle")).toString(), QStringLiteral("On ships"));
    // The joined form is taken apart again: "sea,\nships" becomes two keywords, without the line
    // break.
    EXPECT_EQ(written.value(QStringLiteral("kMDItemKeywords")).toStringList(),
              (QStringList{QStringLiteral("sea"), QStringLiteral("ships")}));
    // A single name still comes back as a list. The field was not cleared before typing, so this
    // also relies on the PDF having no author of its own.
    EXPECT_EQ(written.value(QStringLiteral("kMDItemAuthors")).toStringList(), QStringList{QStringLiteral("Cy")});
    window.setModified(false);
    panel.getProperties();
    EXPECT_FALSE(window.isModified()) << "nothing changed since";

    // Refilled with an equal dictionary the fields stay as they are.
    const QVariantMap shown = panel.metaData();
    panel.setMetaData(shown);
    // This text is not in the dictionary the panel was given, so a refill would wipe it out; that
    // it survives shows that the second, equal dictionary was skipped.
    panel.propSubject()->setText(QStringLiteral("typed"));
    panel.setMetaData(shown);
    EXPECT_EQ(panel.propSubject()->text(), QStringLiteral("typed"));

    panel.setProperties();
    QApplication::processEvents();
    zarotest::keepScreenshot(QStringLiteral("DocumentProperties"), panel.grab().toImage());

    // The tab closing while the panel holds it: nothing is written, nothing breaks.
    QTest::keyClicks(panel.propAuthor(), QStringLiteral("x"));
    // An edit is still pending in the author field when the PDF tab is given another record and
    // the tabs are then closed.
    window.setUpCurrentZaroTabForRecord(rich, editable);
    window.closeTabs();
    panel.getProperties();
    // The pending edit is dropped with its document, so a later call has nothing left to write.
    EXPECT_FALSE(panel.isChanged());

}

// The first request makes the panel, later ones answer the same object, and closing it gives it
// up. The first check relies on no earlier test leaving a shared panel open.
TEST_F(MetaDataPanelTest, OneSharedPanel)
{
    EXPECT_FALSE(DocumentPropertiesPanel::sharedInstance());
    DocumentPropertiesPanel* panel = DocumentPropertiesPanel::orderFrontDocumentPropertiesPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(DocumentPropertiesPanel::sharedInstance(), panel);
    EXPECT_EQ(DocumentPropertiesPanel::orderFrontDocumentPropertiesPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
    panel->close();
    // Lets the event loop finish what close started; the old pointer is not used after this.
    QApplication::processEvents();
    EXPECT_FALSE(DocumentPropertiesPanel::sharedInstance());
}

} // namespace
