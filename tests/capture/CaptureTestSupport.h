/*
 * Gives each test a fresh database and fake services, and reads results back from the children of
 * a group. SetUp installs the fakes as the shared services before it opens the database; TearDown
 * takes the database off the list and clears the fakes while they still exist. A test sets the
 * public fields of the fakes, fills a pasteboard from type and value pairs and captures it, then
 * compares "type:title" strings and what the fakes recorded. The recording fields add up over a
 * whole test, so exact counts may need clearing in between.
 */
#pragma once
// The capture tests' world: a real database with root, trash and incoming
// groups, capture services that record beeps, attention requests and opened
// records and play a front browser window, import services with a progress
// panel that counts its steps, and pasteboards filled in memory.

#include "Zaro/exchange/capture/CaptureServices.h"
#include "Zaro/exchange/capture/CaptureTypes.h"
#include "Zaro/exchange/capture/KBase2Capture.h"
#include "Zaro/exchange/import/ImportServices.h"
#include "platform/Pasteboard.h"
#include "platform/PropertyList.h"
#include "tests/database/DatabaseTestSupport.h"
#include "tests/support/TestImages.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

namespace capturetest {

// Lets every operation run to its end: steps report true and a stop is never requested. Ending a
// run resets just the started flag, so begins and infos still hold the whole test's history
// afterwards.
class Progress : public ImportProgress {
public:
    bool started = false;
    int begins = 0;
    int steps = 0;
    QStringList infos;
    bool isProgressStarted() const override { return started; }
    void beginProgress(const QString&, int s, bool, bool, bool) override
    {
        started = true;
        ++begins;
        steps = s;
    }
    // Replaces the step total without counting as a new begin.
    void resetProgress(const QString&, int s, bool) override { steps = s; }
    bool stepProgress(const QString& info, bool) override
    {
        infos << info;
        return true;
    }
    // Ignores the interval and records each call, so that what a test sees does not depend on
    // timing.
    bool stepProgressEveryInterval(const QString& info, double) override
    {
        return stepProgress(info, false);
    }
    bool shouldStopProgress() const override { return false; }
    void endProgress() override { started = false; }
};

class Import : public ImportServices {
public:
    // Separate from the panel in Services, so import steps and capture steps can be checked apart.
    Progress panel;
    ImportProgress* progress() override { return &panel; }
    quint32 whatFiles() const override { return 0x7FFFFF; }
    int encoding() const override { return -1; }
    int filenameMode() const override { return 0; }
    bool PDFThumbs() const override { return false; }
    bool imageThumbs() const override { return false; }
    // Answers that no metadata exists. The plugin pointer is cleared when one is passed, so the
    // caller does not go on with an undefined value.
    std::optional<QVariantMap> metaDataForFile(const QString&, void** plugin) override
    {
        if (plugin) *plugin = nullptr;
        return std::nullopt;
    }
};

class Services : public CaptureServices {
public:
    int beeps = 0;
    QList<int> attention;
    QList<KRecord*> opened;
    bool active = false;
    QVariantMap workspaceApplication;
    QString frontmostURL;
    QString documentURL;
    // One "name|identifier" string per question, in the order asked, whatever URL was answered.
    QStringList askedApplications;
    // The front browser window: the database it shows and its current group.
    KBase2* browserKBase = nullptr;
    KRecord* browserGroup = nullptr;
    Progress panel;
    QString temporary;

    void beep() override { ++beeps; }
    void requestUserAttention(int kind) override { attention << kind; }
    QString bundleIdentifier() const override { return QStringLiteral("org.example.zaro"); }
    bool isApplicationActive() const override { return active; }
    QVariantMap activeApplication() const override { return workspaceApplication; }
    QString frontmostURLOfApplication(const QString& name, const QString& identifier) override
    {
        askedApplications << name + u'|' + identifier;
        return frontmostURL;
    }
    QString mainDocumentWindowURL() const override { return documentURL; }
    // A null kbase means any database. Whether a window was found is reported apart from the
    // group: with browserKBase set and browserGroup null, found is true although the result is
    // null. The flags are ignored, so tests cannot tell from this fake how they were passed.
    KRecord* frontBrowserGroup(KBase2* kbase, bool, bool, bool, bool, bool* found) override
    {
        const bool shows = browserKBase && (!kbase || kbase == browserKBase);
        if (found) *found = shows;
        return shows ? browserGroup : nullptr;
    }
    void openRecord(KRecord* record) override { opened << record; }
    ImportProgress* progress() override { return &panel; }
    QString temporaryDirectory() const override { return temporary; }
};

// Types and their contents for a pasteboard: a string, data or a property list.
struct Entry {
    QString type;
    QVariant value; // QString, QByteArray, or a list (property list)
};

// Declares all types in one call, in the order of the entries, before any value is set. The
// value's own type picks the setter: a QString or a QByteArray goes in as such and anything else
// as a property list.
inline std::unique_ptr<platform::Pasteboard> pasteboardWith(const QList<Entry>& entries)
{
    auto pasteboard = std::make_unique<platform::Pasteboard>();
    QStringList types;
    for (const Entry& entry : entries)
        types << entry.type;
    pasteboard->declareTypes(types);
    for (const Entry& entry : entries) {
        if (entry.value.typeId() == QMetaType::QString)
            pasteboard->setString(entry.value.toString(), entry.type);
        else if (entry.value.typeId() == QMetaType::QByteArray)
            pasteboard->setData(entry.value.toByteArray(), entry.type);
        else
            pasteboard->setPropertyList(entry.value, entry.type);
    }
    return pasteboard;
}

// The result is empty where Qt has no TIFF writer, because that format comes from an optional
// image plugin; a test can check for this before using the bytes.
inline QByteArray tiffBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.write(image);
    return bytes;
}

class CaptureTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The shared pointers refer to members of this fixture, which is why TearDown has to reset
        // them before the fixture goes away.
        CaptureServices::setShared(&capture);
        ImportServices::setShared(&import);
        capture.temporary = path(QStringLiteral("tmp"));
        QDir().mkpath(capture.temporary);
        kbase = openDatabase();
        // A fatal failure here leaves SetUp at once and the test body is skipped, but TearDown
        // still runs; hence its check for a null kbase.
        ASSERT_NE(kbase, nullptr);
        // Delayed captures and Services notes find their database by its ID.
        KBase2::addKBase(kbase);
        inbox = makeGroup(*kbase, QStringLiteral("ComeIn"));
        addChild(kbase->rootGroup(), inbox);
        // The fourth argument makes inbox the incoming group, so it has to be created and attached
        // first.
        kbase->setSpecialGroups(kbase->rootGroup(), kbase->trashGroup(), nullptr, inbox);
        target = makeGroup(*kbase);
        target->setTitle(QStringLiteral("Target"));
        addChild(kbase->rootGroup(), target);
        // Drops whatever building the groups announced, so that tests can count reloads from zero.
        services.reloads.clear();
    }
    void TearDown() override
    {
        if (kbase) KBase2::removeKBase(kbase);
        ImportServices::setShared(nullptr);
        CaptureServices::setShared(nullptr);
        DatabaseTest::TearDown();
    }

    // A null group or one without a child table gives an empty list, and rows that are not records
    // are left out.
    static QList<KRecord*> children(KRecord* group)
    {
        QList<KRecord*> list;
        if (kernel::Table* table = group ? group->childTable() : nullptr)
            for (kernel::Node* row : table->rows())
                if (auto* child = dynamic_cast<KRecord*>(row)) list << child;
        return list;
    }
    // "type:title" of each child, in order.
    static QStringList describe(KRecord* group)
    {
        QStringList list;
        for (KRecord* child : children(group))
            list << QStringLiteral("%1:%2").arg(child->contentType()).arg(child->title());
        return list;
    }

    KRecord* captureInto(platform::Pasteboard& pasteboard,
                         KBase2Capture::CaptureOptions options = {})
    {
        // The options are a copy, so the default group filled in here does not reach the caller's
        // object.
        if (!options.group) options.group = target;
        return KBase2Capture(*kbase).capturePasteboard(pasteboard, options);
    }

    Services capture;
    Import import;
    KBase2* kbase = nullptr;
    KRecord* inbox = nullptr;
    KRecord* target = nullptr;
};

} // namespace capturetest
