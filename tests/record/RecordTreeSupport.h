#pragma once
// The tree tests' database: a root with trash and tags below it, registered
// for the test's brain through a stand-in that records what it is asked.

#include "tests/record/RecordTestSupport.h"

#include "Zaro/record/KRecordBase.h"
#include "frameworks/kernel/Net.h"

namespace recordtest {

class FakeBase : public KRecordBase {
public:
    KRecord* root = nullptr;
    KRecord* trash = nullptr;
    KRecord* tags = nullptr;
    KRecord* incoming = nullptr;
    QString name = QStringLiteral("Test Database");
    // What prepareTags answers, and what it was asked.
    std::optional<QList<KRecord*>> prepared;
    struct TagRequest {
        QVariant tags;
        KRecord* record;
        bool replicate, move;
    };
    QList<TagRequest> tagRequests;
    QList<KRecord*> destinations;
    bool inbox = false;
    QString files;
    QList<KRecord*> changedFiles;
    QList<KRecord*> proposals;
    QList<KRecord*> classified;
    std::optional<kernel::NodeArray> smartChildren;
    bool reload = false;
    QList<quint32> reloadAsked;
    QList<QPair<KRecord*, KRecord*>> tagCopies;
    quint32 id = 7;
    bool isReadOnly = false;

    quint32 kbaseID() const override { return id; }
    bool readOnly() const override { return isReadOnly; }
    KRecord* rootGroup() const override { return root; }
    KRecord* trashGroup() const override { return trash; }
    KRecord* tagsGroup() const override { return tags; }
    KRecord* incomingGroup() const override { return incoming; }
    QString displayName() const override { return name; }
    bool isInbox() const override { return inbox; }
    QString filesPath() const override { return files; }
    void didChangeFiles(KRecord* record) override { changedFiles << record; }
    QList<KRecord*> autoClassifyRecord(KRecord* record) override
    {
        classified << record;
        return proposals;
    }
    std::optional<kernel::NodeArray> smartGroupChildren(KRecord*) override { return smartChildren; }
    bool smartGroupShouldReloadAfterOperation(KRecord*, quint32 operation) override
    {
        reloadAsked << operation;
        return reload;
    }
    bool addTagsFrom(KRecord* record, KRecord* other, bool replicants) override
    {
        if (replicants) return false;
        tagCopies << qMakePair(record, other);
        return true;
    }
    std::optional<QList<KRecord*>> prepareTags(const QVariant& tags, KRecord* record,
                                               bool replicate, bool move) override
    {
        tagRequests << TagRequest{tags, record, replicate, move};
        return prepared;
    }
    bool addToLastDestinations(KRecord* group) override
    {
        destinations << group;
        return group != nullptr;
    }
};

class RecordTreeTest : public RecordBrainTest {
protected:
    void SetUp() override
    {
        RecordBrainTest::SetUp();
        if (HasFatalFailure()) return;
        root = makeGroup(*m_brain, QStringLiteral("Root"));
        base.root = root;
        base.trash = group(QStringLiteral("Trash"), root);
        base.tags = group(QStringLiteral("Tags"), root);
        base.files = path(QStringLiteral("Test.zrBase2/Files.noindex"));
        KRecordBase::setBaseOfBrain(m_brain.get(), &base);
    }
    void TearDown() override
    {
        KRecordBase::setBaseOfBrain(m_brain.get(), nullptr);
        RecordBrainTest::TearDown();
    }

    // A group whose table has that name, placed in parent (when given).
    KRecord* group(const QString& tableName = QStringLiteral("Group"), KRecord* parent = nullptr,
                   unsigned type = GroupType)
    {
        KRecord* g = makeGroup(*m_brain, tableName, type);
        if (parent) {
            EXPECT_TRUE(addChild(parent, g));
        }
        return g;
    }
    KRecord* doc(KRecord* parent = nullptr, unsigned type = PlainTextType)
    {
        KRecord* d = makeRecord(*m_brain, type);
        if (parent) {
            EXPECT_TRUE(addChild(parent, d));
        }
        return d;
    }
    KRecord* titled(KRecord* record, const QString& title)
    {
        A::title(*record) = title;
        return record;
    }
    static QList<KRecord*> rowsOf(KRecord* group)
    {
        QList<KRecord*> rows;
        for (kernel::Node* node : group->tableChildren())
            rows << dynamic_cast<KRecord*>(node);
        return rows;
    }

    FakeBase base;
    KRecord* root = nullptr;
};

} // namespace recordtest
