#pragma once
// Helpers of the attribute, thumbnail, conversion and undo-action tests:
// services that stand in for saving content, record creation, the trash
// and the item model; a progress panel without a
// window; and two writable databases in the registry.

#include "tests/database/DatabaseTestSupport.h"

#include "Zaro/database/ProgressHandler.h"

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
    // Log lines for records: "<title>: <info>".
    QStringList logLines;

    ProgressHandler* sharedProgressHandler() override { return progress; }
    void addRecordToLog(KRecord* record, const QString& info) override
    {
        logLines << record->title() + ": " + info;
    }
};

// A picture with pixels, of the colour.
inline varno::ImagePtr pictureOf(int width, int height, Qt::GlobalColor colour = Qt::red)
{
    QImage pixels(width, height, QImage::Format_RGB32);
    pixels.fill(colour);
    return varno::imageWithCGImageRef(pixels);
}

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
        const QList<KBase2*> both{kbase, other};
        for (KBase2* k : both) {
            KRecord* incoming = makeGroup(*k, QStringLiteral("ComeIn"));
            ASSERT_TRUE(incoming && addChild(k->rootGroup(), incoming));
            k->setSpecialGroups(k->rootGroup(), k->trashGroup(), nullptr, incoming);
        }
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
