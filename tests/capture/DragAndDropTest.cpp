// The record pasteboard and drops: the types a drag or copy of records
// declares and their data, the operation table, record drops within and
// between real databases, foreign drops handed to the capture, and the trash.

#include "CaptureTestSupport.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/text/Paths.h"
#include "Zaro/exchange/capture/DragAndDrop.h"
#include "Zaro/record/KRecord.h"
#include "keyeddata/KeyedData.h"
#include "platform/RtfReader.h"
#include "platform/gui/Keys.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QTextDocument>

#include <unistd.h>

namespace {

using capturetest::CaptureTest;
using capturetest::pasteboardWith;
using platform::DragOperationCopy;
using platform::DragOperationLink;
using platform::DragOperationMove;
using platform::DragOperationNone;

// These are the values modifierMask() gives for Alt or Shift (kOption) and for Control (kCommand),
// so a case can name its keys without building Qt modifiers.
constexpr quint32 kOption = kAlternateKeyMask;
constexpr quint32 kCommand = kCommandKeyMask;

// Installs its own DragAndDrop object as the shared services for the length of a test. The tests
// mostly write records or foreign data to a pasteboard, wrap it with dragOf() and hand that to the
// static validation and drop functions. The effect is then read from the children of target or
// inbox, from the undo list, or from services.reloads once the clock has been advanced.
class DragAndDropTest : public CaptureTest {
protected:
    void SetUp() override
    {
        CaptureTest::SetUp();
        DragAndDropServices::setShared(&dnd);
        // The noted drop event is kept by the class and not by dnd, so one left over from an
        // earlier test would otherwise decide the mask and modifiers of this one.
        DragAndDrop::forgetDropEvent();
    }
    void TearDown() override
    {
        DragAndDrop::forgetDropEvent();
        // dnd is a member and dies with the fixture, so the shared pointer has to be cleared
        // before that.
        DragAndDropServices::setShared(nullptr);
        CaptureTest::TearDown();
    }

    // The body is the title followed by " body", so a note "Note" reads "Note body" and a test can
    // tell whether a string came from the title or from the text. The brain is locked only around
    // the creation and unlocked before the return, which keeps later checks for a lock depth of 0
    // meaningful.
    KRecord* richNote(KBase2& in, KRecord* group, const QString& title,
                      const QString& url = QString())
    {
        in.lockBrain();
        QTextDocument text;
        text.setPlainText(title + QStringLiteral(" body"));
        KBase2::CreateOptions create;
        create.name = title;
        create.URL = url;
        create.group = group;
        KRecord* record = in.createRichText(&text, {}, create);
        in.unlockBrain();
        return record;
    }
    // makeGroup() is given no parent, so the group joins the tree only through addChild(), after
    // it has its title. No lock is taken here, unlike in richNote().
    KRecord* childGroup(KBase2& in, KRecord* parent, const QString& title)
    {
        KRecord* group = makeGroup(in);
        group->setTitle(title);
        addChild(parent, group);
        return group;
    }
    // Reads the title straight out of the first snapshot's keyed data, without undoing anything. A
    // missing or empty list gives a null string, so a before and after comparison also works on a
    // database that has no undo entries yet.
    QString newestUndoTitle(KBase2& in) const
    {
        const QList<QByteArray>* list = in.undoBuffer();
        if (!list || list->isEmpty()) return QString();
        return keyeddata::stringForKey(list->first(), KBase2::kSnapshotTitleKey);
    }
    // The defaults describe a drag from our own views with no keys held and every operation
    // allowed. Only the address of the pasteboard is kept, so the pasteboard must outlive the
    // returned info.
    DraggingInfo dragOf(platform::Pasteboard& pasteboard, quint32 modifiers = 0,
                        quint32 mask = platform::DragOperationEvery, bool ours = true)
    {
        DraggingInfo info;
        info.pasteboard = &pasteboard;
        info.modifiers = modifiers;
        info.sourceMask = mask;
        info.sourceInApplication = ours;
        return info;
    }
    // The name matters: writeRecords() declares other types for the drag pasteboard than for the
    // general one or an unnamed one. Since most of the data is fetched from the records on
    // request, the records must still exist when the pasteboard is read.
    std::unique_ptr<platform::Pasteboard> dragged(const QList<KRecord*>& records)
    {
        auto pasteboard =
            std::make_unique<platform::Pasteboard>(platform::Pasteboard::dragPasteboardName);
        DragAndDrop::writeRecords(*pasteboard, records);
        return pasteboard;
    }

    DragAndDrop dnd;
};

// Fixes the order of the declared types, and separates data stored when the drag is written from
// data fetched on request. To tell the two apart, the note is renamed and its file moved away
// between writing and reading.
TEST_F(DragAndDropTest, OneNoteDeclaresItsTypesInOrderAndWritesFileNamesAtOnce)
{
    KRecord* note =
        richNote(*kbase, target, QStringLiteral("Note"), QStringLiteral("https://note.example/"));
    ASSERT_NE(note, nullptr);
    const QString file = note->existingPath();
    ASSERT_FALSE(file.isEmpty());
    platform::Pasteboard pasteboard(platform::Pasteboard::dragPasteboardName);
    const QStringList types = DragAndDrop::writeRecords(pasteboard, {note});
    EXPECT_EQ(types,
              (QStringList{NSFilenamesPboardType, WebURLsWithTitlesPboardType, NSRTFDPboardType,
                           NSRTFPboardType, NSStringPboardType, NSURLPboardType,
                           ZaroCustomViewPboardType, Zaro2RecordPboardType}));

    // File names were written with the drag; the rest is read when asked.
    note->setTitle(QStringLiteral("Renamed"));
    // While the file is away, a lookup made now could not find it at its old path. Getting that
    // path back therefore proves that it was stored when the drag was written.
    const QString moved = file + QStringLiteral(".gone");
    ASSERT_TRUE(QFile::rename(file, moved));
    EXPECT_EQ(pasteboard.propertyListForType(NSFilenamesPboardType).toList(), QVariantList{file});
    // The file returns before the types below are read, because their data is fetched from the
    // record only now and may need it.
    ASSERT_TRUE(QFile::rename(moved, file));
    // The value is a pair of parallel lists, links first and titles second. The title is the new
    // one, "Renamed", which shows that it was not stored with the drag.
    EXPECT_EQ(pasteboard.propertyListForType(WebURLsWithTitlesPboardType).toList(),
              (QVariantList{QVariantList{QStringLiteral("https://note.example/")},
                            QVariantList{QStringLiteral("Renamed")}}));
    // A single record offers its text as the string, whereas several records copied together offer
    // their titles.
    EXPECT_EQ(pasteboard.stringForType(NSStringPboardType), QStringLiteral("Note body"));
    EXPECT_TRUE(platform::RtfReader::isRtf(pasteboard.dataForType(NSRTFPboardType)));
    EXPECT_EQ(pasteboard.propertyListForType(Zaro2RecordPboardType).toList(),
              QVariantList{note->UUID()});

    // Other programs see the file itself as a URI list, and text.
    std::unique_ptr<QMimeData> mime(pasteboard.createMimeData());
    // A URI list ends its entries with a line break, hence the trimmed() before the comparison.
    ASSERT_TRUE(mime->hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_EQ(QString::fromUtf8(mime->data(QStringLiteral("text/uri-list"))).trimmed(),
              QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded()));
    EXPECT_EQ(mime->text(), QStringLiteral("Note body"));
}

TEST_F(DragAndDropTest, FilesDraggedOutCarryTheirRecordsComments)
{
    KRecord* note = richNote(*kbase, target, QStringLiteral("Commented"));
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->setComment(QStringLiteral("keep this")));
    const QString file = note->existingPath();
    ASSERT_TRUE(file.startsWith(kbase->filesPath()));
    // A null answer is taken to mean that the file system keeps no extended attributes, which is
    // different from an empty comment. The probe runs before the drag, so the skip cannot hide a
    // comment that the drag failed to write.
    if (varno::finderComment(file).isNull()) GTEST_SKIP() << "no extended attributes here";
    platform::Pasteboard pasteboard(platform::Pasteboard::dragPasteboardName);
    DragAndDrop::writeRecords(pasteboard, {note});
    clock.advance(1.0); // the comment is written a moment later
    EXPECT_EQ(varno::finderComment(file), QStringLiteral("keep this"));
}

// One group among the records changes the whole declaration: file names, text and URL types all
// disappear, also for the two notes beside it, and a promise of files takes their place.
TEST_F(DragAndDropTest, AGroupInTheDragPromisesFilesInsteadOfNamingThem)
{
    KRecord* group = childGroup(*kbase, target, QStringLiteral("Folder"));
    KRecord* a = richNote(*kbase, target, QStringLiteral("A"));
    KRecord* b = richNote(*kbase, target, QStringLiteral("B"));
    platform::Pasteboard pasteboard(platform::Pasteboard::dragPasteboardName);
    const QStringList types = DragAndDrop::writeRecords(pasteboard, {a, group, b});
    EXPECT_EQ(types, (QStringList{NSFilesPromisePboardType, ZaroCustomViewPboardType,
                                  Zaro2RecordPboardType}));
    EXPECT_FALSE(pasteboard.types().contains(NSFilenamesPboardType));
    const QVariantList promised = pasteboard.propertyListForType(NSFilesPromisePboardType).toList();
    ASSERT_FALSE(promised.isEmpty());
    // A and B are both rich notes, so a list built record by record would name their type twice.
    // The loop fails on such a second mention.
    QStringList seen;
    for (const QVariant& type : promised) {
        EXPECT_FALSE(seen.contains(type.toString())) << type.toString().toStdString();
        seen << type.toString();
    }
    EXPECT_TRUE(seen.contains(a->fileType()));

    // Fulfilled by exporting into the folder.
    const QString folder = path(QStringLiteral("promised"));
    QDir().mkpath(folder);
    // The answer holds bare names relative to the folder, one for each record handed in, with the
    // group counting as one. The files must exist by the time the call returns, as nothing is
    // waited for here.
    const QStringList names = dnd.namesOfPromisedFilesDroppedAtDestination(folder, {a, group});
    ASSERT_EQ(names.size(), 2);
    for (const QString& name : names)
        EXPECT_TRUE(QFileInfo::exists(folder + u'/' + name)) << name.toStdString();
}

// On the general pasteboard several records do get a string: each title followed by a line break,
// the last one included, so two records give "Title1\nTitle2\n".
TEST_F(DragAndDropTest, ACopyOfTwoRecordsOffersTheirTitlesAndUUIDs)
{
    KRecord* a = richNote(*kbase, target, QStringLiteral("Title1"));
    KRecord* b = richNote(*kbase, target, QStringLiteral("Title2"));
    platform::Pasteboard* general = platform::Pasteboard::generalPasteboard();
    ASSERT_NE(general, nullptr);
    const QStringList types = DragAndDrop::writeRecords(*general, {a, b});
    EXPECT_TRUE(types.contains(NSStringPboardType));
    EXPECT_FALSE(types.contains(ZaroCustomViewPboardType)); // no drag
    // The declared types come from the return value and can be checked on any system. Only reading
    // them back needs a working clipboard, so the skip stands after those checks.
    if (general->types().isEmpty()) GTEST_SKIP() << "clipboard not usable here";
    EXPECT_EQ(general->stringForType(NSStringPboardType), QStringLiteral("Title1\nTitle2\n"));
    EXPECT_EQ(general->propertyListForType(Zaro2RecordPboardType).toList(),
              (QVariantList{a->UUID(), b->UUID()}));
    // A private pasteboard that is neither gets no string for two records.
    platform::Pasteboard other;
    EXPECT_FALSE(DragAndDrop::writeRecords(other, {a, b}).contains(NSStringPboardType));
}

// --- The operation table ------------------------------------------------------------------

struct OperationCase {
    const char* name;
    // Decides whether the dragged record is made in kbase, where the target group lies, or in a
    // second database.
    bool sameDatabase;
    quint32 modifiers;
    quint32 operation;
};

// GoogleTest finds this function by the type of its argument, so it must stay in the namespace of
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const OperationCase& c, std::ostream* os)
{
    *os << c.name;
}

class OperationTable : public DragAndDropTest,
                       public ::testing::WithParamInterface<OperationCase> {};

// Asks for the operation in two ways, from the record pointers and from a drag that has to be
// resolved first. Both must agree, or the cursor shown during a drag would announce something
// other than what the records call for.
TEST_P(OperationTable, DecidesByDatabaseAndKeys)
{
    const OperationCase& c = GetParam();
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_NE(other, nullptr);
    KRecord* record =
        richNote(c.sameDatabase ? *kbase : *other,
                 c.sameDatabase ? kbase->rootGroup() : other->rootGroup(), QStringLiteral("R"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(DragAndDrop::dragOperationForRecords({record}, target, c.modifiers), c.operation);
    // Validation through a drag of the record gives the same.
    KBase2::addKBase(other);
    // The pasteboard carries the records as UUIDs, hence the registration of their database before
    // they are looked up. It is taken out again at the end so that the next case starts without
    // it.
    auto pasteboard = dragged({record});
    EXPECT_EQ(DragAndDrop::dragOperation(dragOf(*pasteboard, c.modifiers), target), c.operation);
    KBase2::removeKBase(other);
}

// Within one database Option alone duplicates, Option with Command replicates and anything else
// moves. Between databases only Command alone moves and the other combinations copy, so the same
// two keys that give a link at home give a copy there.
INSTANTIATE_TEST_SUITE_P(
    Capture, OperationTable,
    ::testing::Values(
        OperationCase{"SamePlainMoves", true, 0, DragOperationMove},
        OperationCase{"SameOptionDuplicates", true, kOption, DragOperationCopy},
        OperationCase{"SameOptionCommandReplicates", true, kOption | kCommand, DragOperationLink},
        OperationCase{"SameCommandMoves", true, kCommand, DragOperationMove},
        OperationCase{"OtherPlainCopies", false, 0, DragOperationCopy},
        OperationCase{"OtherCommandMoves", false, kCommand, DragOperationMove},
        OperationCase{"OtherOptionCopies", false, kOption, DragOperationCopy},
        OperationCase{"OtherBothCopies", false, kOption | kCommand, DragOperationCopy}),
    zarotest::ParamName());

// Each Qt modifier is mapped by itself and the results are combined, so Control with Shift gives
// both masks. Alt and Shift lead to the same one, and Meta adds nothing.
TEST_F(DragAndDropTest, LinuxKeysStandForOptionAndCommand)
{
    EXPECT_EQ(DragAndDrop::modifierMask(Qt::NoModifier), 0u);
    EXPECT_EQ(DragAndDrop::modifierMask(Qt::AltModifier), kOption);
    EXPECT_EQ(DragAndDrop::modifierMask(Qt::ShiftModifier), kOption);
    EXPECT_EQ(DragAndDrop::modifierMask(Qt::ControlModifier), kCommand);
    EXPECT_EQ(DragAndDrop::modifierMask(Qt::ControlModifier | Qt::ShiftModifier),
              kOption | kCommand);
    EXPECT_EQ(DragAndDrop::modifierMask(Qt::MetaModifier), 0u);
}

// Describes a drag from another program. The mask is the set of operations its source allows, and
// files chooses between a pasteboard with a file name and one with text.
struct ForeignCase {
    const char* name;
    quint32 modifiers;
    quint32 mask;
    bool files;
    quint32 operation;
};

void PrintTo(const ForeignCase& c, std::ostream* os)
{
    *os << c.name;
}

class ForeignOperations : public DragAndDropTest,
                          public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignOperations, CopyUnlessLinkingFiles)
{
    const ForeignCase& c = GetParam();
    // The path is only named on the pasteboard. Nothing is dropped here, so only the validation is
    // exercised.
    auto pasteboard =
        c.files
            ? pasteboardWith({{NSFilenamesPboardType, QVariantList{QStringLiteral("/etc/hosts")}}})
            : pasteboardWith({{NSStringPboardType, QStringLiteral("text")}});
    EXPECT_EQ(DragAndDrop::dragOperation(dragOf(*pasteboard, c.modifiers, c.mask, false), target),
              c.operation);
}

// Without keys the copy bit decides: 1 | 16 copies, 16 alone is refused. With both keys, files are
// linked for masks 2 and 5 (4 | 1), while mask 1 alone gives no operation instead of falling back
// to a copy. Text held with the same keys and mask 1 still copies, because the link rule applies
// to files only.
INSTANTIATE_TEST_SUITE_P(
    Capture, ForeignOperations,
    ::testing::Values(
        ForeignCase{"PlainCopies", 0, 1 | 16, true, DragOperationCopy},
        ForeignCase{"NoCopyBitNone", 0, 16, true, DragOperationNone},
        ForeignCase{"BothKeysLinkMask2", kOption | kCommand, 2, true, DragOperationLink},
        ForeignCase{"BothKeysLinkMask5", kOption | kCommand, 5, true, DragOperationLink},
        ForeignCase{"BothKeysCopyMaskNone", kOption | kCommand, 1, true, DragOperationNone},
        ForeignCase{"BothKeysTextCopies", kOption | kCommand, 1, false, DragOperationCopy}),
    zarotest::ParamName());

TEST_F(DragAndDropTest, DropsAreRefusedByMaskAndTarget)
{
    KRecord* note = richNote(*kbase, target, QStringLiteral("N"));
    auto pasteboard = dragged({note});
    // Each of these bits is offered alone. The same drag and target kind work with a full mask
    // elsewhere, so the mask is what causes the refusal.
    for (quint32 mask : {platform::DragOperationPrivate, platform::DragOperationDelete}) {
        SCOPED_TRACE(mask);
        EXPECT_FALSE(
            DragAndDrop::performDrop(dragOf(*pasteboard, 0, mask), inbox, quint32(kNotFound)));
    }
    // A note is no group and cannot take children, and a null target has to be refused as well.
    // Validation answers the same for the note as the drop does.
    EXPECT_FALSE(DragAndDrop::performDrop(dragOf(*pasteboard), note, quint32(kNotFound)));
    EXPECT_FALSE(DragAndDrop::performDrop(dragOf(*pasteboard), nullptr, quint32(kNotFound)));
    EXPECT_EQ(DragAndDrop::dragOperation(dragOf(*pasteboard), note), DragOperationNone);
    // A group into itself: nothing valid to drop.
    auto group = dragged({target});
    EXPECT_FALSE(DragAndDrop::performDrop(dragOf(*group), target, quint32(kNotFound)));
    // The target still holds just its note, so the refused drops neither added nor removed
    // anything. The depth of 0 shows that each early way out gave the lock back.
    EXPECT_EQ(children(target), QList<KRecord*>{note});
    EXPECT_EQ(kbase->lockDepth(), 0);
}

// Drops one note twice from the same pasteboard and a second note from another, each time into a
// group that was empty before, so the children of that group show the outcome of a single drop.
TEST_F(DragAndDropTest, RecordDropsInsideOneDatabase)
{
    KRecord* note = richNote(*kbase, target, QStringLiteral("Moving"));
    auto pasteboard = dragged({note});

    // Option: a duplicate, reloaded 0.2 s later.
    ASSERT_TRUE(DragAndDrop::performDrop(dragOf(*pasteboard, kOption), inbox, quint32(kNotFound)));
    ASSERT_EQ(children(inbox).size(), 1);
    EXPECT_NE(children(inbox).first(), note);
    // Cleared between the drop and the advance of the clock, so that the one reload counted
    // afterwards can only be the delayed one.
    services.reloads.clear();
    clock.advance(0.25);
    ASSERT_EQ(services.reloads.size(), 1u);
    EXPECT_EQ(services.reloads[0].operation, quint32(KOperationDuplicate));

    // Option and Command: a replicant, undoable as "Replicate".
    KRecord* other = childGroup(*kbase, kbase->rootGroup(), QStringLiteral("Other"));
    ASSERT_TRUE(DragAndDrop::performDrop(dragOf(*pasteboard, kOption | kCommand), other,
                                         quint32(kNotFound)));
    // The same pointer stands in both groups: a replicant is one record with two parents, while
    // the duplicate above was a different record.
    EXPECT_EQ(children(other), QList<KRecord*>{note});
    EXPECT_EQ(children(target), QList<KRecord*>{note});
    EXPECT_EQ(newestUndoTitle(*kbase), QStringLiteral("Replicate"));

    // Plain: a move, undoable as "Move".
    KRecord* third = childGroup(*kbase, kbase->rootGroup(), QStringLiteral("Third"));
    // "Moving" has two parents by now. A fresh note with a single parent makes it plain that the
    // move takes it out of target.
    KRecord* single = richNote(*kbase, target, QStringLiteral("Single"));
    auto one = dragged({single});
    services.reloads.clear();
    ASSERT_TRUE(DragAndDrop::performDrop(dragOf(*one), third, quint32(kNotFound)));
    EXPECT_EQ(children(third), QList<KRecord*>{single});
    EXPECT_FALSE(children(target).contains(single));
    EXPECT_EQ(newestUndoTitle(*kbase), QStringLiteral("Move"));
    clock.advance(0.25);
    // More than one reload may arrive here, unlike after the duplicate, so only the last one is
    // examined.
    ASSERT_FALSE(services.reloads.empty());
    EXPECT_EQ(services.reloads.back().operation, quint32(KOperationMove));
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(DragAndDropTest, RecordDropsBetweenDatabasesCopyOrMove)
{
    KBase2* other = openDatabase(QStringLiteral("Other.zrBase2"));
    ASSERT_NE(other, nullptr);
    // Registered first, because the drops below find their records through the UUIDs on the
    // pasteboard.
    KBase2::addKBase(other);
    KRecord* a = richNote(*other, other->rootGroup(), QStringLiteral("Copied"));
    KRecord* b = richNote(*other, other->rootGroup(), QStringLiteral("Moved"));
    const QString undoBefore = newestUndoTitle(*kbase);

    auto copy = dragged({a});
    ASSERT_TRUE(DragAndDrop::performDrop(dragOf(*copy), target, quint32(kNotFound)));
    // describe() gives "type:title", and 4 is the type of the rich notes made by richNote(). The
    // source must still hold its record, as a plain drop between databases copies.
    EXPECT_EQ(describe(target), QStringList{QStringLiteral("4:Copied")});
    EXPECT_TRUE(children(other->rootGroup()).contains(a));

    auto move = dragged({b});
    ASSERT_TRUE(DragAndDrop::performDrop(dragOf(*move, kCommand), target, quint32(kNotFound)));
    // The moved record follows the copied one: with kNotFound as the index the drop names no
    // position, and the records stand in the order in which they were dropped.
    EXPECT_EQ(describe(target),
              (QStringList{QStringLiteral("4:Copied"), QStringLiteral("4:Moved")}));
    EXPECT_FALSE(children(other->rootGroup()).contains(b));
    // Across databases nothing goes on this database's undo list.
    EXPECT_EQ(newestUndoTitle(*kbase), undoBefore);
    EXPECT_EQ(kbase->lockDepth(), 0);
    // A drop between databases works on both of them, so the lock depth of the source is checked
    // too.
    EXPECT_EQ(other->lockDepth(), 0);
    KBase2::removeKBase(other);
}

TEST_F(DragAndDropTest, ForeignFilesAreCapturedLinkedOrCopiedByTheMask)
{
    // The process number keeps parallel runs apart, and the final "d" keeps this folder apart from
    // the one that PasteboardCaptureTest.cpp builds from the same base.
    QString outside =
        QStringLiteral(ZARO_CAPTURE_OUTSIDE_TMP) + u'/' + QString::number(::getpid()) + u'd';
    if (varno::isTemporaryPath(outside))
        outside = QStringLiteral("/dev/shm/zaro-dnd-") + QString::number(::getpid());
    QDir(outside).removeRecursively();
    // The fallback folder may count as temporary too or may not be creatable. A file from there
    // would be copied even when a link is asked for, and the first half of the test would fail for
    // the wrong reason.
    if (varno::isTemporaryPath(outside) || !QDir().mkpath(outside))
        GTEST_SKIP() << "no folder outside the temporary ones to index from";
    const QString file =
        zarotest::writeFile(outside + QStringLiteral("/dropped.txt"), "dropped words");
    auto pasteboard = pasteboardWith(
        {{NSURLPboardType, QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded())}});

    // No keys are held in either drop. The mask of the source alone turns the same file URL into
    // an indexed record here and into a copy further down.
    ASSERT_TRUE(DragAndDrop::performDrop(dragOf(*pasteboard, 0, platform::DragOperationLink, false),
                                         target, quint32(kNotFound)));
    clock.advance(0.25);
    ASSERT_EQ(children(target).size(), 1);
    // Both sides are resolved to their canonical form, so a symbolic link somewhere in the path
    // does not make one file look like two.
    EXPECT_EQ(QFileInfo(children(target).first()->existingPath()).canonicalFilePath(),
              QFileInfo(file).canonicalFilePath());

    ASSERT_TRUE(DragAndDrop::performDrop(dragOf(*pasteboard, 0, platform::DragOperationCopy, false),
                                         inbox, quint32(kNotFound)));
    clock.advance(0.25);
    ASSERT_EQ(children(inbox).size(), 1);
    EXPECT_TRUE(children(inbox).first()->existingPath().startsWith(kbase->filesPath()));
    EXPECT_EQ(kbase->lockDepth(), 0);
    QDir(outside).removeRecursively();
}

// The answer must tell a drop that made a record from one that made nothing, either because no
// type was usable or because the database cannot be written.
TEST_F(DragAndDropTest, AForeignDropAnswersWhetherTheCaptureTookIt)
{
    auto text = pasteboardWith({{NSStringPboardType, QStringLiteral("dropped text")}});
    EXPECT_TRUE(DragAndDrop::performDrop(dragOf(*text, 0, 1, false), target, quint32(kNotFound)));
    clock.advance(0.25);
    EXPECT_EQ(describe(target), QStringList{QStringLiteral("3:dropped text")});

    auto nothing = pasteboardWith({{QStringLiteral("application/x-private"), QByteArray("?")}});
    EXPECT_FALSE(
        DragAndDrop::performDrop(dragOf(*nothing, 0, 1, false), target, quint32(kNotFound)));

    // A database opened read-only beside its writable self.
    KBase2* writable = openDatabase(QStringLiteral("Shared.zrBase2"));
    ASSERT_NE(writable, nullptr);
    // The flush puts the database on disk, so that the second, read-only opening has something to
    // read.
    ASSERT_TRUE(writable->forceFlush());
    KBase2* readOnly = openDatabase(path(QStringLiteral("Shared.zrBase2")), true);
    ASSERT_NE(readOnly, nullptr);
    if (!readOnly->rootGroup()) readOnly->createRoot(); // in memory only
    ASSERT_NE(readOnly->rootGroup(), nullptr);
    ASSERT_TRUE(readOnly->readOnly());
    // The text is the very pasteboard that was accepted above, so the refusal is due to the
    // database and not to the data.
    EXPECT_FALSE(DragAndDrop::performDrop(dragOf(*text, 0, 1, false), readOnly->rootGroup(),
                                          quint32(kNotFound)));
}

TEST_F(DragAndDropTest, TheTrashTakesRecordsAndAnswersTheOutcome)
{
    KRecord* note = richNote(*kbase, target, QStringLiteral("Unwanted"));
    auto pasteboard = dragged({note});
    EXPECT_EQ(DragAndDrop::dragOperationOnTrash(dragOf(*pasteboard)), DragOperationMove);
    // True here stands for records that really went to the trash, which the next two checks
    // confirm in the record and in the undo list.
    ASSERT_TRUE(DragAndDrop::performDropOnTrash(dragOf(*pasteboard)));
    EXPECT_TRUE(note->isInTrash());
    EXPECT_EQ(newestUndoTitle(*kbase), QStringLiteral("Delete"));

    auto text = pasteboardWith({{NSStringPboardType, QStringLiteral("no records")}});
    EXPECT_EQ(DragAndDrop::dragOperationOnTrash(dragOf(*text)), DragOperationNone);
    EXPECT_FALSE(DragAndDrop::performDropOnTrash(dragOf(*text)));

    // Records the trash cannot take: the trash's own group.
    auto trash = dragged({kbase->trashGroup()});
    // This drag does carry a record, unlike the text before it. The false therefore comes from the
    // outcome of the deletion and not from an empty drag.
    EXPECT_FALSE(DragAndDrop::performDropOnTrash(dragOf(*trash)));
    EXPECT_EQ(kbase->lockDepth(), 0);
}

// The services' instance methods get only a pasteboard, so the mask and the keys have to come from
// a drop event noted beforehand. The steps run through a whole cycle: no event, a noted event, the
// drop, and no event again.
TEST_F(DragAndDropTest, TheViewsServicesReadTheNotedDropEvent)
{
    KRecord* note = richNote(*kbase, target, QStringLiteral("Noted"));
    auto pasteboard = dragged({note});
    // No event noted: every operation, our own source by the view marker.
    DraggingInfo info = DragAndDrop::draggingInfoForPasteboard(*pasteboard);
    EXPECT_TRUE(info.sourceInApplication);
    EXPECT_EQ(info.sourceMask, quint32(platform::DragOperationEvery));

    QMimeData data;
    // Allows nothing but a link and holds Control and Shift, which modifierMask() turns into
    // Command and Option. That pair means a replicant within one database, so the keys and the
    // mask agree on a link.
    QDropEvent event(QPointF(1, 1), Qt::LinkAction, &data, Qt::NoButton,
                     Qt::ControlModifier | Qt::ShiftModifier);
    DragAndDrop::noteDropEvent(&event);
    info = DragAndDrop::draggingInfoForPasteboard(*pasteboard);
    EXPECT_FALSE(info.sourceInApplication); // the event has no source of ours
    EXPECT_EQ(info.sourceMask, quint32(platform::DragOperationLink));
    EXPECT_EQ(info.modifiers, kOption | kCommand);
    EXPECT_EQ(dnd.dragOperation(*pasteboard, inbox), unsigned(DragOperationLink));
    // The drop through the services replicates and forgets the event.
    ASSERT_TRUE(dnd.performDrop(*pasteboard, inbox, qint32(kNotFound)));
    EXPECT_EQ(children(inbox), QList<KRecord*>{note});
    // The mask is back to every operation, which shows that the event was forgotten. The event is
    // a local object here, so a later drag must not be judged by it.
    EXPECT_EQ(DragAndDrop::draggingInfoForPasteboard(*pasteboard).sourceMask,
              quint32(platform::DragOperationEvery));
    // A drop does not use up the pasteboard: the record can still be found from it afterwards.
    EXPECT_EQ(dnd.droppedRecords(*pasteboard), QList<KRecord*>{note});
    EXPECT_TRUE(dnd.containsRecords(*pasteboard));
    // Compared as an ordered list, with our own two types in front. A type added or moved in the
    // registration has to be changed here as well.
    EXPECT_EQ(
        dnd.registeredDraggedTypes(),
        (QStringList{ZaroCustomViewPboardType, Zaro2RecordPboardType, NSStringPboardType,
                     NSTabularTextPboardType, NSFilenamesPboardType, NSFilesPromisePboardType,
                     NSPDFPboardType, NSPostScriptPboardType, NSTIFFPboardType,
                     ApplePNGPasteboardType, NSPICTPboardType, NSRTFPboardType, NSRTFDPboardType,
                     NSHTMLPboardType, NSURLPboardType, WebURLsWithTitlesPboardType}));
}

} // namespace
