#pragma once
// Helpers of the search tests: a database opened on a fresh package with its
// nets set up as the opener sets them, records made with their fields
// indexed, and services that answer smart groups' results.

#include "Zaro/search/KBase2Find.h"
#include "frameworks/kernel/DatabaseNets.h"
#include "tests/database/DatabaseTestSupport.h"
#include "tests/record/RecordTestSupport.h"

#include <QtCore/QHash>

namespace searchtest {

// The database services, with the results of smart groups.
class Services : public dbtest::FakeServices {
public:
    using dbtest::FakeServices::FakeServices;
    QHash<quint32, QList<KRecord*>> smartGroupResults; // by smart group ID

    std::optional<kernel::NodeArray> smartGroupChildren(KBase2&, KRecord* group) override
    {
        const auto found = smartGroupResults.constFind(group->ID());
        if (found == smartGroupResults.constEnd()) return std::nullopt;
        kernel::NodeArray out;
        for (KRecord* record : found.value())
            out.addObject(record);
        return out;
    }
};

class SearchTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        KBaseServices::setShared(&searchServices);
        db = openDatabase();
        ASSERT_TRUE(db);
        configure(*db);
    }

    // The nets as the opener sets them: words to strings, case folded but in
    // the record net, the field nets indexed.
    static void configure(KBase2& kbase)
    {
        kernel::configureDatabaseNets(*kbase.brain());
    }

    // A record of the type in group (the root when none) with its title and
    // text indexed.
    KRecord* document(const QString& title, const QString& text = QString(),
                      unsigned type = PlainTextType, KRecord* group = nullptr, KBase2* in = nullptr)
    {
        KBase2& kbase = in ? *in : *db;
        KRecord* record = type == GroupType ? makeGroup(kbase) : makeRecord(kbase, type);
        if (!record) return nullptr;
        if (!title.isEmpty()) {
            record->setTitle(title);
            record->setIndexedString(title, KTitleNetID);
        }
        if (!text.isEmpty()) record->setIndexedString(text, KTextNetID);
        EXPECT_TRUE(addChild(group ? group : kbase.rootGroup(), record));
        return record;
    }
    static void setURL(KRecord* record, const QString& url)
    {
        A::url(*record) = url;
        record->setIndexedString(url, KURLNetID);
    }
    static void setStoredPath(KRecord* record, const QString& stored)
    {
        A::path(*record) = stored;
        record->setIndexedString(stored, KPathNetID);
    }
    static void setComment(KRecord* record, const QString& comment)
    {
        record->setComment(comment);
        record->setIndexedString(comment, KCommentsNetID);
    }

    static QStringList titles(const KFindResult& result)
    {
        QStringList out;
        for (KRecord* record : result.krecords())
            out << record->title();
        return out;
    }
    static QStringList titles(const std::optional<kernel::NodeArray>& records)
    {
        QStringList out;
        if (records)
            for (kernel::Node* node : *records)
                out << static_cast<KRecord*>(node)->title();
        return out;
    }
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    Services searchServices{clock};
    KBase2* db = nullptr;
};

} // namespace searchtest
