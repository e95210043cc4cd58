// The metadata view's size with and without a record, and the document
// properties panel filled from a window's selection and its current tab:
// read-only stored metadata, the fields a PDF tab may edit, lists joined and
// split, and edits written back into the tab's document once.

#include "Zaro/searchui/MetaDataView.h"
#include "tests/search/SearchTestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class FakeTab : public DocumentPropertiesTab {
public:
    KRecord* shown = nullptr;
    bool hasMeta = true;
    bool editable = true;
    bool textView = false;
    QVariantMap meta;
    int writes = 0;
    KRecord* record() const override { return shown; }
    bool hasDocumentMetaData() const override { return hasMeta; }
    bool isEditable() const override { return editable; }
    bool hasTextView() const override { return textView; }
    QVariantMap documentMetaData() const override { return meta; }
    void setDocumentMetaData(const QVariantMap& m) override
    {
        meta = m;
        ++writes;
    }
};

class FakeWindow : public QMainWindow, public DocumentPropertiesWindow {
public:
    QList<KRecord*> selection;
    FakeTab* tab = nullptr;
    QList<KRecord*> selectedFocusedRecords() const override { return selection; }
    DocumentPropertiesTab* currentZaroTab() const override { return tab; }
};

class MetaDataPanelTest : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        KBaseServices::setShared(&plain);
        KBase2::addKBase(db);
        DocumentPropertiesPanel::setMainWindowProvider([this] { return &window; });
    }
    void TearDown() override
    {
        DocumentPropertiesPanel::setMainWindowProvider(nullptr);
        SearchTest::TearDown();
    }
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
    static QList<bool> enabledFields(const DocumentPropertiesPanel& panel)
    {
        QList<bool> out;
        for (QLineEdit* f : {panel.propAuthor(), panel.propCompany(), panel.propCopyright(),
                             panel.propKeywords(), panel.propTitle(), panel.propSubject(),
                             panel.propComment()})
            out << (f->isEnabled() && !f->isReadOnly());
        return out;
    }
    dbtest::FakeServices plain{clock};
    FakeWindow window;
};

TEST_F(MetaDataPanelTest, ViewSizes)
{
    QWidget host;
    host.resize(400, 300);
    auto* view = new MetaDataView(&host);
    view->setGeometry(0, 40, 400, 10);
    const float width = 400.0f - 16.0f;
    const QSize empty = view->sizeToFit();
    const double line = KRecordServices::shared()->heightOfString(
        QString(), QStringLiteral("-"), MetaDataView::kInset, width, MetaDataView::labelAttributes(),
        MetaDataView::valueAttributes());
    EXPECT_GT(line, 0.0);
    EXPECT_EQ(empty.height(), int(std::ceil(line + 16.0)));
    EXPECT_EQ(view->y(), 40) << "the top edge stays";

    KRecord* record = withMetaData(QStringLiteral("Report"));
    view->setRecord(record);
    EXPECT_EQ(view->record(), record);
    const QSize filled = view->sizeToFit();
    EXPECT_EQ(filled.height(),
              int(std::ceil(record->heightOfMetaDataWithWidth(width, MetaDataView::kInset,
                                                              MetaDataView::labelAttributes(),
                                                              MetaDataView::valueAttributes(),
                                                              true))));
    EXPECT_GT(filled.height(), empty.height());
    view->setRecord(nullptr);
    EXPECT_EQ(view->sizeToFit().height(), empty.height());

    view->setRecord(record);
    view->sizeToFit();
    host.show();
    QApplication::processEvents();
    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) view->grab().save(QString::fromLocal8Bit(dir) + "/MetaDataView.png");
}

TEST_F(MetaDataPanelTest, FilledFromTheSelection)
{
    KRecord* report = withMetaData(QStringLiteral("Report"));
    KRecord* other = withMetaData(QStringLiteral("Other"));
    const QString authors = QStringLiteral("Ann,\nBob");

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
        window.selection = c.selection;
        panel.setProperties();
        EXPECT_EQ(texts(panel), c.texts);
        EXPECT_EQ(enabledFields(panel), QList<bool>(7, false));
        EXPECT_FALSE(panel.enabled());
    }
}

TEST_F(MetaDataPanelTest, EditingTheTabsDocument)
{
    KRecord* pdf = withMetaData(QStringLiteral("Paper"));
    FakeTab tab;
    tab.shown = pdf;
    tab.meta = {{QStringLiteral("kMDItemAuthors"), QStringList{QStringLiteral("Cy")}},
                {QStringLiteral("kMDItemKeywords"),
                 QStringList{QStringLiteral("sea"), QStringLiteral("ships")}}};
    window.selection = {pdf};
    window.tab = &tab;

    struct Case {
        const char* what;
        bool editable, textView;
        QList<bool> enabled; // author company copyright keywords title subject comment
    } cases[] = {
        {"a PDF tab", true, false, {true, false, false, true, true, true, false}},
        {"a text tab", true, true, QList<bool>(7, true)},
        {"a tab not editable", false, true, QList<bool>(7, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tab.editable = c.editable;
        tab.textView = c.textView;
        DocumentPropertiesPanel panel;
        panel.setProperties();
        EXPECT_EQ(enabledFields(panel), c.enabled);
        EXPECT_EQ(panel.propKeywords()->text(), QStringLiteral("sea,\nships"));
        EXPECT_EQ(panel.propAuthor()->text(), QStringLiteral("Cy"));
    }

    // Typed and written back once; lists split again.
    tab.editable = true;
    tab.textView = false;
    DocumentPropertiesPanel panel;
    panel.setProperties();
    panel.show();
    panel.propTitle()->setFocus();
    QTest::keyClicks(panel.propTitle(), QStringLiteral("On ships"));
    EXPECT_TRUE(panel.isChanged());
    panel.getProperties();
    EXPECT_EQ(tab.writes, 1);
    EXPECT_EQ(tab.meta.value(QStringLiteral("kMDItemTitle")).toString(), QStringLiteral("On ships"));
    EXPECT_EQ(tab.meta.value(QStringLiteral("kMDItemKeywords")).toStringList(),
              (QStringList{QStringLiteral("sea"), QStringLiteral("ships")}));
    EXPECT_EQ(tab.meta.value(QStringLiteral("kMDItemAuthors")).toStringList(),
              QStringList{QStringLiteral("Cy")});
    EXPECT_FALSE(tab.meta.contains(QStringLiteral("kMDItemSubject"))) << "empty fields stay out";
    panel.getProperties();
    EXPECT_EQ(tab.writes, 1) << "nothing changed since";

    // Refilled with an equal dictionary the fields stay as they are.
    const QVariantMap shown = panel.metaData();
    panel.setMetaData(shown);
    panel.propSubject()->setText(QStringLiteral("typed"));
    panel.setMetaData(shown);
    EXPECT_EQ(panel.propSubject()->text(), QStringLiteral("typed"));

    // Refilling for a selection of two writes the pending edit first.
    QTest::keyClicks(panel.propAuthor(), QStringLiteral("x"));
    window.selection = {pdf, pdf};
    panel.updateProperties();
    EXPECT_EQ(tab.writes, 2);
    EXPECT_EQ(enabledFields(panel), QList<bool>(7, false));

    const QByteArray dir = qgetenv("ZARO_SCREENSHOT_DIR");
    window.selection = {pdf};
    panel.setProperties();
    QApplication::processEvents();
    if (!dir.isEmpty()) panel.grab().save(QString::fromLocal8Bit(dir) + "/DocumentProperties.png");
}

TEST_F(MetaDataPanelTest, OneSharedPanel)
{
    EXPECT_FALSE(DocumentPropertiesPanel::sharedInstance());
    DocumentPropertiesPanel* panel = DocumentPropertiesPanel::orderFrontDocumentPropertiesPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(DocumentPropertiesPanel::sharedInstance(), panel);
    EXPECT_EQ(DocumentPropertiesPanel::orderFrontDocumentPropertiesPanel(), panel);
    EXPECT_TRUE(panel->isVisible());
    panel->close();
    QApplication::processEvents();
    EXPECT_FALSE(DocumentPropertiesPanel::sharedInstance());
}

} // namespace
