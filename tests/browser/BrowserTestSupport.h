#pragma once
// Helpers of the item tests: a real database on a fresh package (root and
// trash), records made in it, smart groups answered by a stand-in, and the
// settings the items read, put back after each test.

#include "Zaro/browser/BrowserPreferences.h"
#include "Zaro/browser/ItemOutlineView.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/SmartGroupResults.h"
#include "platform/UserDefaults.h"
#include "tests/search/SearchTestSupport.h"

#include <QtCore/QHash>

namespace itemtest {

// A smart group whose results, speed and filters the test sets.
class FakeSmartGroup : public SmartGroupResults {
public:
    KBase2* base = nullptr;
    KRecord* owner = nullptr; // the smart-group record
    bool fast = false;
    bool listsChildren = true;
    std::optional<QList<KRecord*>> results;
    int asked = 0; // how often the results were asked for
    unsigned storedMode = 99;
    bool storedReverse = false;
    bool reloads = false; // every change can alter the results

    KBase2* kbase() const override { return base; }
    KRecord* record() const override { return owner; }
    bool isFastSearch() const override { return fast; }
    bool canContainChildren(int) const override { return listsChildren; }
    std::optional<kernel::NodeArray> childrenForRecord(KRecord*) override
    {
        ++asked;
        if (!results) return std::nullopt;
        kernel::NodeArray out;
        for (KRecord* record : *results)
            out.addObject(record);
        return out;
    }
    bool shouldReloadAfterOperation(quint32) override { return reloads; }
    using SmartGroupResults::shouldReloadAfterOperation;
    void setSorting(unsigned mode, bool reverse) override
    {
        storedMode = mode;
        storedReverse = reverse;
    }
};

class ItemTest : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        if (HasFatalFailure()) return;
        root = db->rootGroup();
        trash = db->trashGroup();
        ASSERT_TRUE(root && trash);
        ASSERT_TRUE(addChild(root, trash));
        root->setUUID();
        trash->setUUID();
        SmartGroupResults::setResolver(
            [this](KRecord* record) -> std::shared_ptr<SmartGroupResults> {
                return smartGroups.value(record);
            });
    }
    void TearDown() override
    {
        SmartGroupResults::setResolver({});
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        for (const QString& key :
             {BrowserPreferences::kSortingIgnoresUmlautsKey,
              BrowserPreferences::kDisplayNumberOfChildsKey, BrowserPreferences::kHighlightLinksKey,
              BrowserPreferences::kColorizeInstancesKey, QStringLiteral("Sorting"),
              QStringLiteral("ReverseSorting")})
            defaults.removeObjectForKey(key);
        SearchTest::TearDown();
    }

    static void setPreference(const QString& key, bool on)
    {
        platform::UserDefaults::standardUserDefaults().setBool(on, key);
    }

    // A group (its table named tableName) in parent, the root when none.
    KRecord* group(const QString& title, KRecord* parent = nullptr,
                   const QString& tableName = QStringLiteral("Group"), unsigned type = GroupType,
                   KBase2* in = nullptr)
    {
        KBase2& kbase = in ? *in : *db;
        KRecord* g = makeGroup(kbase, tableName);
        if (!g) return nullptr;
        if (type != GroupType) g->setContentType(type);
        g->setTitle(title);
        g->setUUID();
        EXPECT_TRUE(addChild(parent ? parent : kbase.rootGroup(), g));
        return g;
    }
    KRecord* doc(const QString& title, KRecord* parent = nullptr, unsigned type = PlainTextType)
    {
        KRecord* d = makeRecord(*db, type);
        if (!d) return nullptr;
        d->setTitle(title);
        d->setUUID();
        EXPECT_TRUE(addChild(parent ? parent : root, d));
        return d;
    }
    // A smart-group record whose results the stand-in gives.
    std::shared_ptr<FakeSmartGroup> smart(const QString& title, KRecord** record,
                                          KRecord* parent = nullptr)
    {
        *record = makeRecord(*db, SmartGroupType);
        (*record)->setTitle(title);
        EXPECT_TRUE(addChild(parent ? parent : root, *record));
        auto fake = std::make_shared<FakeSmartGroup>();
        fake->base = db;
        fake->owner = *record;
        smartGroups.insert(*record, fake);
        return fake;
    }

    // The titles of an item's children in their order (loading and sorting).
    static QStringList childTitles(ManagerItem& item)
    {
        QStringList out;
        for (int i = 0, n = item.numberOfChildren(); i < n; ++i)
            if (ManagerItem* child = item.childAtIndex(i)) out << child->title();
        return out;
    }
    // The titles of a list of items as it stands.
    static QStringList titlesOf(const QList<ManagerItem*>& items)
    {
        QStringList out;
        for (ManagerItem* item : items)
            out << item->title();
        return out;
    }
    static QList<qint32> indexesOf(ManagerItem& item)
    {
        QList<qint32> out;
        for (GenericManagerItem* child : item.children())
            out << static_cast<ManagerItem*>(child)->index();
        return out;
    }

    KRecord* root = nullptr;
    KRecord* trash = nullptr;
    QHash<KRecord*, std::shared_ptr<FakeSmartGroup>> smartGroups;
};

} // namespace itemtest
