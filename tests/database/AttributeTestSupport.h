#pragma once
// Helpers of the attribute, thumbnail, conversion and undo-action tests:
// services that stand in for saving content, record creation, titles and
// paths, the trash and the item model; a progress panel without a
// window; and two writable databases in the registry.

#include "tests/database/DatabaseTestSupport.h"

#include "Zaro/database/ProgressHandler.h"

#include <QtGui/QTextDocument>

namespace dbtest {

// A progress panel without a window that records its calls and cancels
// after a number of steps when told.
class RecordingProgress : public ProgressHandler {
public:
    QStringList calls;
    bool started = false;
    int cancelAfter = -1; // steps before the user cancels; -1 never
    int steps = 0;

    bool isProgressStarted() const override { return started; }
    void beginProgress(const QString& title, int count, bool cancel, bool show,
                       bool events) override
    {
        started = true;
        calls << QStringLiteral("begin %1 %2 %3 %4 %5")
                     .arg(title)
                     .arg(count)
                     .arg(int(cancel))
                     .arg(int(show))
                     .arg(int(events));
    }
    void resetProgress(const QString& title, int, bool) override { calls << "reset " + title; }
    void endProgress() override
    {
        started = false;
        calls << QStringLiteral("end");
    }
    void setInfo(const QString& info) override { calls << "info " + info; }
    bool stepProgress(const QString& info, bool) override
    {
        calls << "step " + info;
        ++steps;
        return cancelAfter < 0 || steps <= cancelAfter;
    }
};

class AttributeServices : public FakeServices {
public:
    using FakeServices::FakeServices;

    RecordingProgress* progress = nullptr;
    QSet<QString>* wiki = nullptr;
    // Saving content: what was stored, as "<operation> <record ID>".
    QStringList stored;
    bool storeAnswer = true;
    // Record creation: the requests, and whether records are made.
    struct Creation {
        QString kind; // "plain", "rich" or "markup"
        QString text;
        QString title, url, comment;
        KRecord* group = nullptr;
        unsigned type = 0;
    };
    QList<Creation> creations;
    bool create = true;
    // Log lines for records: "<title>: <info>".
    QStringList logLines;
    // Titles, paths, URLs, trash.
    QStringList asked;

    ProgressHandler* sharedProgressHandler() override { return progress; }
    QSet<QString>* wikiStrings(KBase2&) override { return wiki; }
    bool setThumbnailForImage(KBase2&, const varno::ImagePtr& image, bool isIcon,
                              KRecord* record) override
    {
        stored << QStringLiteral("thumbnail%1%2 %3")
                      .arg(image ? "" : " none", isIcon ? " icon" : "")
                      .arg(record->krecordID());
        return storeAnswer;
    }
    bool setThumbnailData(KBase2&, const QByteArray& data, bool, KRecord* record) override
    {
        stored << QStringLiteral("data%1 %2")
                      .arg(data.isEmpty() ? " none" : "")
                      .arg(record->krecordID());
        return storeAnswer;
    }
    bool setImage(KBase2&, const varno::ImagePtr& image, bool thumbnail, const QString& path,
                  QVariantMap* metaData, KRecord* record) override
    {
        stored << QStringLiteral("image%1%2%3%4 %5")
                      .arg(image ? "" : " none", thumbnail ? " thumbnail" : "",
                           path.isEmpty() ? "" : " path", metaData ? " metadata" : "")
                      .arg(record->krecordID());
        return storeAnswer;
    }
    bool setImageThumbnail(KBase2&, const varno::ImagePtr& image, const QVariantMap& properties,
                           KRecord* record) override
    {
        stored << QStringLiteral("picture %1x%2 %3 %4")
                      .arg(image ? int(image->size().width()) : 0)
                      .arg(image ? int(image->size().height()) : 0)
                      .arg(properties.value(QStringLiteral("PixelWidth")).toInt())
                      .arg(record->krecordID());
        return storeAnswer;
    }
    KRecord* createRichText(KBase2& kbase, const QVariant& text, const QString& title,
                            const QString& url, const QString& comment, KRecord* group) override
    {
        Creation c;
        if (auto* document = text.value<QTextDocument*>()) {
            c.kind = QStringLiteral("rich");
            c.text = document->toPlainText();
        } else {
            c.kind = QStringLiteral("plain");
            c.text = text.toString();
        }
        c.title = title;
        c.url = url;
        c.comment = comment;
        c.group = group;
        creations << c;
        return create ? made(kbase, c.kind == "plain" ? PlainTextType : RTFType, title, group)
                      : nullptr;
    }
    KRecord* createMarkup(KBase2& kbase, unsigned type, const QString& source, const QString& title,
                          const QString& url, const QString& comment, KRecord* group) override
    {
        creations << Creation{QStringLiteral("markup"), source, title, url, comment, group, type};
        return create ? made(kbase, type, title, group) : nullptr;
    }
    void addRecordToLog(KRecord* record, const QString& info) override
    {
        logLines << record->title() + ": " + info;
    }
    bool setPath(KBase2&, const QString& path, KRecord* record) override
    {
        asked << QStringLiteral("path %1 %2").arg(path).arg(record->krecordID());
        return true;
    }
    bool setStringURL(KBase2&, const QString& url, KRecord* record, bool update) override
    {
        asked << QStringLiteral("URL %1 %2 %3").arg(url).arg(record->krecordID()).arg(int(update));
        return true;
    }
    bool setTitle(KBase2&, const QString& title, KRecord* record, bool immediately) override
    {
        asked << QStringLiteral("title %1 %2 %3")
                     .arg(title)
                     .arg(record->krecordID())
                     .arg(int(immediately));
        return true;
    }

private:
    static KRecord* made(KBase2& kbase, unsigned type, const QString& title, KRecord* group)
    {
        auto* record =
            dynamic_cast<KRecord*>(kbase.databaseNet()->createRow(QList<kernel::Node*>{}));
        if (!record) return nullptr;
        record->setContentType(type);
        record->setTitle(title);
        if (group && group->childTable()) group->childTable()->addRow(record);
        return record;
    }
};

// Two writable databases in the registry (first the second, then the
// first), each with a group under its root, and the recording services.
class AttributeTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        KBaseServices::setShared(&attributes);
        kbase = openDatabase();
        other = openDatabase(QStringLiteral("Other.zrBase2"));
        ASSERT_TRUE(kbase && other);
        KBase2::addKBase(other);
        KBase2::addKBase(kbase);
        group = makeGroup(*kbase);
        ASSERT_TRUE(group && addChild(kbase->rootGroup(), group));
        otherGroup = makeGroup(*other);
        ASSERT_TRUE(otherGroup && addChild(other->rootGroup(), otherGroup));
    }
    void TearDown() override
    {
        KBaseServices::setShared(&services);
        DatabaseTest::TearDown();
    }

    KRecord* doc(KBase2& in, KRecord* parent, unsigned type = PlainTextType)
    {
        KRecord* record = makeRecord(in, type);
        EXPECT_TRUE(record && addChild(parent, record));
        return record;
    }
    // A read-only database on a package made for it; owned by the test.
    KBase2* readOnlyDatabase()
    {
        const QString package = path(QStringLiteral("Shared.zrBase2"));
        if (!openBrain(package)) return nullptr;
        m_readOnly = std::make_unique<KBase2>();
        if (!m_readOnly->setUpWithBrain(openBrain(package, true), package, QString(), true))
            return nullptr;
        return m_readOnly.get();
    }
    // Flushes that reached the brain (the metadata files go first).
    int flushes() const { return int(attributes.events.count(QStringLiteral("metadata"))); }

    AttributeServices attributes{clock};
    KBase2* kbase = nullptr;
    KBase2* other = nullptr;
    KRecord* group = nullptr;
    KRecord* otherGroup = nullptr;

private:
    std::unique_ptr<KBase2> m_readOnly;
};

} // namespace dbtest
