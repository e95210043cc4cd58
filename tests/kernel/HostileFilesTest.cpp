// Packages whose files are lost, emptied or tampered with, and files
// changed behind a holder's back: nothing is written over them and nothing
// the intact files hold is thrown away.

#include "tests/kernel/StoreTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include "frameworks/kernel/Codec.h"
#include "frameworks/kernel/Store.h"

using namespace kernel;
using namespace kerneltest;

namespace {

// Shared ground of the fixture tests: one package path in the scratch folder and a package of
// known contents at it. A test builds the package, changes its files while no brain holds them,
// then opens it again and compares what the kernel reports with what is left on disk.
class KernelHostile : public zarotest::ScratchDirTest {
protected:
    QString package() const { return path("Test.zrBase2"); }

    // Opens the package (of format) twice, adding a record the first time.
    void openInFormat(qint64 format);

    // Records in a group, each linking a title (net 1) and a URL (net 2).
    void buildPackage(int records = 20)
    {
        // The brain is local, so it is gone when the helper returns and a test can then change the
        // files with nothing holding them.
        auto brain = openBrain(package());
        ASSERT_TRUE(brain);
        TestRecord* group = makeGroup(*brain, "G");
        for (int i = 0; i < records; ++i) {
            TestRecord* r = makeRecord(*brain, QStringLiteral("r%1").arg(i));
            r->number = quint32(i);
            // Records live in net 0 and their titles and URLs in nets 1 and 2, so losing the
            // record net takes away the links to every title and URL made here.
            brain->neuralNetAtIndex(1)
                ->createNeuronWithString(QStringLiteral("title %1").arg(i))
                ->connectChildToContainer(r);
            brain->neuralNetAtIndex(2)
                ->createNeuronWithString(QStringLiteral("http://example.com/%1").arg(i))
                ->connectChildToContainer(r);
            childTable(group)->addRow(r);
        }
        ASSERT_TRUE(brain->flushContents());
    }

    // Takes the number of a net file, which is one above the index neuralNetAtIndex() takes:
    // titles are net 1 but file 2, URLs net 2 but file 3.
    qint64 nodesIn(int number) const
    {
        return sqlValue(netFile(package(), number), "SELECT count(*) FROM node");
    }
};

// Adds up the separate failure counters of an open. failedInitOfParents() hands its two counts
// back through the pointers, so they start at 0. The sum serves as a lower bound only, so it does
// no harm if one loss shows up in two of the terms.
quint32 initialErrors(Brain& brain)
{
    quint32 childs = 0, connections = 0;
    brain.failedInitOfParents(nullptr, &childs, &connections);
    return brain.failedNeurons2Init() + brain.failedAtomics2Init() + brain.failedInit() + childs +
           connections;
}

// ---------------------------------------------------------------- lost nets

enum class Loss { ZeroBytes, EmptyDatabase, Removed };

// One way of losing one net file. The readOnly field is the expected outcome: it stands for
// readOnly() and initDidFail() alike, and its opposite for the result of the flush.
struct LossCase {
    const char* name;
    int file;
    Loss loss;
    bool readOnly;
};

// GoogleTest finds this overload through the argument's namespace. Without it a failing case would
// be printed as the raw bytes of the struct.
void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name;
}

class KernelLostNet : public KernelHostile, public ::testing::WithParamInterface<LossCase> {};

TEST_P(KernelLostNet, CountsAsAnErrorAndDropsNothing)
{
    const LossCase& c = GetParam();
    buildPackage();
    const qint64 titles = nodesIn(2), urls = nodesIn(3);
    // A failed ASSERT in buildPackage() leaves only that helper, so the test checks here that
    // there is something to lose. With no titles the later comparison would hold as 0 == 0.
    ASSERT_GT(titles, 0);
    const QString file = netFile(package(), c.file);
    // All three losses start from a missing file. Removed stops here, and the other two put a new
    // file without any tables in its place.
    QFile::remove(file);
    if (c.loss == Loss::ZeroBytes) zarotest::writeFile(file, QByteArray());
    // SQLite writes nothing to a new database until something changes. Setting user_version is
    // such a change, so the file gets a valid header and still has no table.
    if (c.loss == Loss::EmptyDatabase) {
        ASSERT_TRUE(sqlExec(file, "PRAGMA user_version = 7"));
    }
    const QByteArray lost = readAll(file);

    zarotest::LogCapture log;
    int error = -1;
    auto brain = openBrain(package(), &error);
    ASSERT_TRUE(brain);
    // The open itself succeeds. The loss shows in the counters and flags below, so a caller
    // looking at the error code alone would not learn of it.
    EXPECT_EQ(error, NoError);
    EXPECT_GE(brain->failedInit(), 1u);
    EXPECT_GE(initialErrors(*brain), 1u);
    EXPECT_EQ(brain->readOnly(), c.readOnly);
    EXPECT_EQ(brain->initDidFail(), c.readOnly);
    EXPECT_TRUE(log.contains(c.loss == Loss::Removed ? "was missing" : "is empty"));
    // Whatever is in memory goes out with a flush, but the atoms the lost
    // net's records linked stay.
    makeRecord(*brain, "later");
    EXPECT_EQ(brain->flushContents(), !c.readOnly);
    // The brain is closed before the files are read, so the counts and bytes below include
    // whatever closing it may write.
    brain.reset();
    // The lost file itself is left out, since it has no rows to count. When the record net is lost
    // both checks run, and they show that titles and URLs without a loaded record are not cleared
    // away as unused.
    if (c.file != 2) {
        EXPECT_EQ(nodesIn(2), titles);
    }
    if (c.file != 3) {
        EXPECT_EQ(nodesIn(3), urls);
    }
    if (c.loss != Loss::Removed) {
        EXPECT_EQ(readAll(file), lost);
    }
}

// Only a removed file leaves the package writable. A file that is there but empty makes it
// read-only, and its bytes must stay as they were. The last argument turns the name of a case into
// the test's name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Packages, KernelLostNet,
    ::testing::Values(LossCase{"RecordNetZeroBytes", 1, Loss::ZeroBytes, true},
                      LossCase{"RecordNetEmptyDatabase", 1, Loss::EmptyDatabase, true},
                      LossCase{"TitleNetZeroBytes", 2, Loss::ZeroBytes, true},
                      LossCase{"UrlNetEmptyDatabase", 3, Loss::EmptyDatabase, true},
                      LossCase{"RecordNetRemoved", 1, Loss::Removed, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- checksums

TEST(KernelChecksum, Crc32cOfKnownInputs)
{
    struct Case {
        QByteArray input;
        quint32 crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xE3069283u},
        {QByteArray(32, '\0'), 0x8A9136AAu},
        {QByteArray(32, '\xFF'), 0x62A8AB43u},
    };
    // Both implementations have the same signature and must give the same results. The first
    // argument is the checksum so far, 0 at the start, which is what lets a text be summed in
    // pieces.
    for (auto crc : {codec::crc32c, codec::crc32cPortable}) {
        for (const Case& c : cases)
            EXPECT_EQ(crc(0, c.input.constData(), size_t(c.input.size())), c.crc)
                << c.input.toHex().constData();
        // In pieces as in one go.
        EXPECT_EQ(crc(crc(0, "1234", 4), "56789", 5), 0xE3069283u);
        // Lengths around the eight bytes the instruction takes at a time.
        const QByteArray text("The quick brown fox jumps over the lazy dog");
        // The text has 43 bytes, so the lengths run from 0 through five full groups of eight with
        // 3 left over and meet every remainder from 0 to 7. The portable version is the reference.
        for (int n = 0; n <= int(text.size()); ++n)
            EXPECT_EQ(crc(0, text.constData(), size_t(n)),
                      codec::crc32cPortable(0, text.constData(), size_t(n)))
                << n;
    }
    EXPECT_EQ(codec::crc32c(0, "The quick brown fox jumps over the lazy dog", 43), 0x22620404u);
}

// The stored hashes of atoms: the first eight bytes (little-endian) of the
// SHA-256 of the case-folded UTF-16LE units, or of the bytes. Stored packages
// hold them, so they may never change.
TEST(KernelChecksum, StoredHashesOfKnownInputs)
{
    // The first two texts differ only in case and share one hash because of the folding. The null
    // string feeds no bytes to the hash, so it gives the same number as the empty blob further
    // down.
    const struct {
        QString text;
        quint64 hash;
    } texts[] = {
        {QStringLiteral("Hello World"), 0x3ee89f4b941df736ull},
        {QStringLiteral("hello world"), 0x3ee89f4b941df736ull},
        {QString(), 0x141cfc9842c4b0e3ull},
        {QStringLiteral("\u03A9mega"), 0x61b8861c3c533c71ull},
        {QString(3000, QLatin1Char('X')) + QStringLiteral(" END"), 0xb068e793cf2e4162ull},
    };
    for (const auto& c : texts)
        EXPECT_EQ(codec::textHash(c.text), c.hash) << c.text.left(20).toStdString();
    // 20 times 256 makes 5120 bytes in which each byte value occurs, zero included.
    QByteArray pattern;
    for (int i = 0; i < 20; ++i)
        for (int b = 0; b < 256; ++b)
            pattern.append(char(b));
    // The three-byte blob states its length because its first byte is zero, which would end a
    // plain C string at once and leave an empty array.
    const struct {
        QByteArray data;
        quint64 hash;
    } blobs[] = {
        {QByteArray(), 0x141cfc9842c4b0e3ull},
        {QByteArray("\x00\x01\x02", 3), 0xaf2f6ee580324baeull},
        {pattern, 0x7530c78510364543ull},
    };
    for (const auto& c : blobs)
        EXPECT_EQ(codec::dataHash(c.data), c.hash) << c.data.size();
}

// The cell content area of the node table's only page: the bytes of its
// rows. (The table of a small package fits one leaf page.)
std::pair<qsizetype, qsizetype> nodeCells(const QString& file, const QByteArray& bytes)
{
    // Root pages are numbered from 1, so page n starts at (n - 1) * pageSize: with 4096-byte
    // pages, root 2 starts at byte 4096. The file must be in the state the bytes were read from,
    // or the root found here may not fit them.
    const qint64 root = sqlValue(file, "SELECT rootpage FROM sqlite_schema WHERE name = 'node'");
    quint32 pageSize = qFromBigEndian<quint16>(bytes.constData() + 16);
    // The size field has two bytes and cannot hold 65536, so the format stores 1 for it. The start
    // of the cells below has the same limit and uses 0.
    if (pageSize == 1) pageSize = 65536;
    const qsizetype page = qsizetype(root - 1) * pageSize;
    // The first page begins with the 100-byte file header, and the header of its tree page comes
    // after that.
    const qsizetype header = page + (root == 1 ? 100 : 0);
    // The tests run in this order so that no byte is read outside the array. 0x0D marks a leaf
    // page of a table. Anything else gives an empty range, which the caller's ASSERT_LT turns into
    // a failure instead of a loop over nothing.
    if (root < 1 || header + 8 > bytes.size() || quint8(bytes[header]) != 0x0D) return {0, 0};
    quint32 start = qFromBigEndian<quint16>(bytes.constData() + header + 5);
    if (start == 0) start = 65536;
    // The stored start counts from the beginning of the page and not from its tree header, so the
    // 100 bytes of the first page are not added here.
    return {page + start, page + pageSize};
}

TEST_F(KernelHostile, AnyChangedByteOfARowIsNoticed)
{
    buildPackage();
    QString original;
    {
        auto args = programOptions();
        // Taken through a read-only open, as are the later snapshots it is compared with.
        args.readOnly = true;
        auto brain = openBrain(package(), nullptr, args);
        ASSERT_TRUE(brain);
        original = snapshot(*brain);
    }
    int flips = 0, noticed = 0;
    for (int number : {1, 2, 3}) {
        const QString file = netFile(package(), number);
        const QByteArray intact = readAll(file);
        const auto [begin, end] = nodeCells(file, intact);
        ASSERT_LT(begin, end) << number;
        // Each round opens the package anew, so only about 120 bytes of a file are tried. An area
        // of 2400 bytes gives a step of 20, and one under 240 bytes is tried byte by byte.
        const qsizetype step = qMax<qsizetype>(1, (end - begin) / 120);
        for (qsizetype at = begin; at < end; at += step) {
            QByteArray bytes = intact;
            // Flips a single bit, chosen by the offset: an offset with remainder 3 flips 0x08.
            // Starting from the intact bytes in each round keeps the changes from adding up.
            bytes[at] = char(bytes[at] ^ (1 << (at % 8)));
            zarotest::writeFile(file, bytes);
            auto args = programOptions();
            args.readOnly = true;
            auto brain = openBrain(package(), nullptr, args);
            ASSERT_TRUE(brain) << number << " at " << at;
            ++flips;
            // Two outcomes will do: the change is reported, or it made no difference to the
            // contents. A changed snapshot without any report is the failure this test looks for.
            if (brain->initialErrors() > 0 || brain->initDidFail()) {
                ++noticed;
                continue;
            }
            EXPECT_EQ(snapshot(*brain), original) << "net file " << number << ", byte " << at;
        }
        // Put back before the next net's turn, so that only one file is damaged at a time.
        zarotest::writeFile(file, intact);
    }
    // Guards against a run that passes because hardly anything was noticed: of 120 flips at least
    // 61 must be.
    EXPECT_GT(noticed, flips / 2); // most bytes of a row are its values
}

TEST_F(KernelHostile, AChangedRowMakesTheFileDamaged)
{
    buildPackage(3);
    const qint64 title = sqlValue(netFile(package(), 2), "SELECT min(id) FROM node");
    const qint64 row = sqlValue(netFile(package(), 1), "SELECT max(id) FROM node");
    struct Case {
        const char* name;
        int file;
        QString sql;
    };
    // Each statement changes a value of one row and leaves its stored checksum alone, or changes
    // only the checksum. The files stay valid databases, so SQLite itself has nothing to object
    // to.
    const Case cases[] = {
        {"title text", 2,
         QStringLiteral("UPDATE node SET text = x'41004200' WHERE id = %1").arg(title)},
        {"atom hash", 2,
         QStringLiteral("UPDATE node SET hash = hash + 1 WHERE id = %1").arg(title)},
        {"record block", 1,
         QStringLiteral("UPDATE node SET block = x'000000070000000178' WHERE id = %1").arg(row)},
        {"record flags", 1, QStringLiteral("UPDATE node SET flags = 0 WHERE id = %1").arg(row)},
        {"links", 1, QStringLiteral("UPDATE node SET links = NULL WHERE id = %1").arg(row)},
        {"checksum", 1, QStringLiteral("UPDATE node SET crc = crc + 1 WHERE id = %1").arg(row)},
        {"checksum as a blob", 2,
         QStringLiteral("UPDATE node SET crc = x'00' WHERE id = %1").arg(title)},
    };
    ASSERT_TRUE(copyFolder(package(), path("Intact")));
    for (const Case& c : cases) {
        // Every case starts again from the intact files. Damage left from an earlier case would
        // raise the count of exactly one failure expected below.
        ASSERT_TRUE(copyFolder(path("Intact"), package()));
        ASSERT_TRUE(sqlExec(netFile(package(), c.file), c.sql)) << c.name;
        zarotest::LogCapture log;
        int error = -1;
        auto brain = openBrain(package(), &error);
        ASSERT_TRUE(brain) << c.name;
        EXPECT_EQ(error, NoError) << c.name;
        EXPECT_TRUE(brain->initDidFail()) << c.name;
        EXPECT_TRUE(brain->readOnly()) << c.name;
        EXPECT_EQ(brain->failedInit(), 1u) << c.name;
        EXPECT_TRUE(log.contains("fail their checksum")) << c.name;
        const qint64 id = c.file == 1 ? row : title;
        // The row that failed must not be reachable in memory either. File numbers are one above
        // net indexes, hence the subtraction.
        EXPECT_FALSE(brain->neuralNetAtIndex(c.file - 1)->nodeWithID(quint32(id))) << c.name;
    }
}

// Packages of each earlier format (1: no checksums; 2: untagged heavy
// strings; 3: links of seven bytes each; 4: compound texts stored whole)
// open whole and stay in their format.
TEST_F(KernelHostile, PackagesOfEarlierFormatsStillOpen)
{
    // The format for new files is a static setting that outlives this test. The destructor resets
    // it even when an ASSERT returns early, so later tests do not create packages in an old
    // format.
    struct Restore {
        ~Restore() { Store::setNewFileFormat(Store::kFormatVersion); }
    } restore;
    for (qint64 format = 1; format <= Store::kFormatVersion; ++format) {
        SCOPED_TRACE(format);
        // The setting applies to new files, so the package of the round before has to go first.
        QDir(package()).removeRecursively();
        Store::setNewFileFormat(format);
        buildPackage(5);
        // Back to the current format before the package is opened again. The format openInFormat()
        // finds must then come from the files and not from this setting.
        Store::setNewFileFormat(Store::kFormatVersion);
        openInFormat(format);
    }
}

// Opens the package three times: to take a snapshot, to compare with it and add data, and to check
// that the additions were stored and read back whole.
void KernelHostile::openInFormat(qint64 format)
{
    QString before;
    {
        auto brain = openBrain(package());
        ASSERT_TRUE(brain);
        EXPECT_EQ(brain->initialErrors(), 0u);
        before = snapshot(*brain);
        EXPECT_FALSE(before.isEmpty());
    }
    ASSERT_EQ(sqlValue(netFile(package(), 2), "SELECT value FROM meta WHERE key = 'format'"), format);
    QString after;
    {
        int error = -1;
        auto brain = openBrain(package(), &error);
        ASSERT_TRUE(brain);
        EXPECT_EQ(error, NoError);
        EXPECT_EQ(brain->initialErrors(), 0u);
        EXPECT_FALSE(brain->readOnly());
        EXPECT_EQ(snapshot(*brain), before);
        TestRecord* r = makeRecord(*brain, "added");
        brain->neuralNetAtIndex(1)
            ->createNeuronWithString("added title")
            ->connectChildToContainer(r);
        // A string kept apart, and links of a container in its own net.
        const QString text = QString(300, QChar(0xE9)) + QString(300, QChar(0x3A9));
        // Half of the text's 600 units lie below 256 and half above, so it cannot be stored with
        // one byte per unit.
        Node* compound = brain->neuralNetAtIndex(4)->atomizeString(text);
        ASSERT_TRUE(compound && compound->connectChildToContainer(r));
        ASSERT_TRUE(brain->flushContents());
        after = snapshot(*brain);
    }
    // Checked after the flush that wrote to this net: file 5 belongs to net 4, which took the long
    // string. Adding data must not move the file to a newer format.
    EXPECT_EQ(sqlValue(netFile(package(), 5), "SELECT value FROM meta WHERE key = 'format'"), format);
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    EXPECT_EQ(brain->initialErrors(), 0u);
    EXPECT_EQ(snapshot(*brain), after);
}

TEST_F(KernelHostile, PayloadsFailingAtTheOpenAreInitialErrors)
{
    quint32 text = 0, compound = 0;
    {
        auto brain = openBrain(package());
        TestRecord* r = makeRecord(*brain, "r");
        Node* atom = brain->neuralNetAtIndex(4)->createNeuronWithString(QString(600, 'x'));
        atom->connectChildToContainer(r);
        text = atom->ID();
        // Switched on only after the plain string was made, so the package holds one payload of
        // each kind: a string stored by itself and a compound made of words.
        brain->neuralNetAtIndex(4)->setAtomizeWords2Strings(true);
        atom = brain->neuralNetAtIndex(4)->atomizeString(QStringLiteral("alpha beta ").repeated(100));
        ASSERT_TRUE(atom && atom->isMeta());
        atom->connectChildToContainer(r);
        compound = atom->ID();
        ASSERT_TRUE(brain->flushContents());
    }
    // The compound's text as the runs between its words (none, then a space
    // after each of its 200 words); each form below but that one is damaged.
    const char* const runs = "x'0302000220000101c801'";
    // Makes sure the bytes written out above are what the kernel stores. They serve as the sound
    // case and as the value put back after each damaged one.
    ASSERT_EQ(sqlValue(netFile(package(), 5),
                       QStringLiteral("SELECT bytes = %1 FROM payload WHERE id = %2")
                           .arg(QLatin1String(runs))
                           .arg(compound)),
              1);
    struct Case {
        quint32 id;
        const char* bytes;
        quint32 failures;
    };
    // An unknown tag, none at all, UTF-16 units cut in half, a sound form
    // of another string; runs where the string is no compound, runs cut
    // short, with a byte behind them, naming a run that is not there, too
    // few or too many, runs of another text of the same words.
    const Case damaged[] = {
        {text, "x'4100'", 1},
        {text, "x''", 1},
        {text, "x'02410000'", 1},
        {text, "x'0141'", 1},
        {text, "x'030100000101'", 1},
        {compound, runs, 0},
        {compound, "x'03'", 1},
        {compound, "x'0302000220000101c8'", 1},
        {compound, "x'0302000220000101c80100'", 1},
        {compound, "x'0302000220000201c801'", 1},
        {compound, "x'0302000220000101c701'", 1},
        {compound, "x'0302000220000101c901'", 1},
        {compound, "x'030200022c000101c801'", 1},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.bytes);
        ASSERT_TRUE(sqlExec(netFile(package(), 5),
                            QStringLiteral("UPDATE payload SET bytes = %1 WHERE id = %2")
                                .arg(QLatin1String(c.bytes))
                                .arg(c.id)));
        // Without swapIn the open does not report a bad payload, and only verifyCRCs() finds it.
        // With swapIn the same payload counts as a failed swap-in and as an initial error, and
        // verifyCRCs() still reports it once.
        for (bool swapIn : {false, true}) {
            zarotest::LogCapture log;
            auto args = programOptions();
            args.swapIn = swapIn;
            auto brain = openBrain(package(), nullptr, args);
            ASSERT_TRUE(brain);
            EXPECT_EQ(brain->failedSwapIns(), swapIn ? c.failures : 0u);
            EXPECT_EQ(brain->initialErrors(), swapIn ? c.failures : 0u);
            EXPECT_EQ(log.contains("opened with 1 errors"), swapIn && c.failures);
            EXPECT_EQ(brain->verifyCRCs(), c.failures);
        }
        // Puts back the payload just damaged. Otherwise a broken string would still be counted
        // when the compound's cases begin, and the sound case would not come out at 0.
        if (c.id == text)
            ASSERT_TRUE(sqlExec(netFile(package(), 5),
                                QStringLiteral("UPDATE payload SET bytes = x'01%1' WHERE id = %2")
                                    .arg(QString(600, 'x').toLatin1().toHex())
                                    .arg(text)));
        else
            ASSERT_TRUE(sqlExec(netFile(package(), 5),
                                QStringLiteral("UPDATE payload SET bytes = %1 WHERE id = %2")
                                    .arg(QLatin1String(runs))
                                    .arg(compound)));
    }
}

// ---------------------------------------------------------------- lock

TEST_F(KernelHostile, TheLockHoldsWithoutItsFile)
{
    buildPackage(3);
    const QString lock = package() + "/Zaro.lock";
    struct Case {
        const char* name;
        QByteArray replacement; // null: the file is removed
        int error;
    };
    // The first two replacements differ only in being null or empty: QByteArray() leaves no file
    // at all, while QByteArray("") creates one of zero length.
    const Case cases[] = {
        {"removed", QByteArray(), InUseError},
        {"replaced by an empty file", QByteArray(""), InUseError},
        {"replaced by another host's", "host=elsewhere.invalid\npid=7\n", InUseByOtherHostError},
    };
    for (const Case& c : cases) {
        auto holder = openBrain(package());
        ASSERT_TRUE(holder) << c.name;
        // Removing the file first makes the replacement a new file, instead of new contents in the
        // one the holder has.
        QFile::remove(lock);
        if (!c.replacement.isNull()) zarotest::writeFile(lock, c.replacement);
        int error = -1;
        EXPECT_FALSE(openBrain(package(), &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // The holder must not suffer from the loss of the file: it can still add a record and
        // store it while the second open is refused.
        makeRecord(*holder, c.name);
        EXPECT_TRUE(holder->flushContents()) << c.name;
        holder.reset();
        // The planted file would outlive the holder, and one naming another host would refuse the
        // next open.
        QFile::remove(lock);
    }
    auto brain = openBrain(package());
    ASSERT_TRUE(brain);
    // Three records and the group from buildPackage(), and one more from the holder in each of the
    // three cases, make seven rows.
    EXPECT_EQ(brain->numberOfAtomicsOfType(RowType), 3u + 1u + 3u);
}

TEST_F(KernelHostile, AHolderWhosePackageWasReplacedWritesNothing)
{
    buildPackage(3);
    const QString moved = path("Moved.zrBase2");
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replaced" : "moved away");
        auto holder = openBrain(package());
        ASSERT_TRUE(holder);
        ASSERT_TRUE(QDir().rename(package(), moved));
        std::unique_ptr<Brain> other;
        if (replace) {
            ASSERT_TRUE(copyFolder(moved, package()));
            // The copied folder may bring the first holder's lock file along. Emptied, it names
            // nobody, and the second brain can open the copy.
            zarotest::writeFile(package() + "/Zaro.lock", QByteArray());
            int error = -1;
            other = openBrain(package(), &error);
            ASSERT_TRUE(other);
            EXPECT_EQ(error, NoError);
            makeRecord(*other, "other");
            ASSERT_TRUE(other->flushContents());
        }
        // Taken after the other brain's flush, so a difference can only come from the first
        // holder. In the round without a replacement it shows whether the flush creates anything
        // at the old path.
        const QStringList files = fingerprint(package());
        zarotest::LogCapture log;
        makeRecord(*holder, "holder");
        EXPECT_FALSE(holder->flushContents());
        EXPECT_TRUE(holder->readOnly());
        EXPECT_TRUE(log.contains("lost its lock"));
        // Asked a second time because the first refusal has made the brain read-only, and it must
        // stay refused.
        EXPECT_FALSE(holder->flushContents());
        EXPECT_EQ(fingerprint(package()), files);
        // Both brains are closed before their folders are removed and renamed. The old path must
        // be free for the rename, which gives the next round the package it started with.
        holder.reset();
        other.reset();
        QDir(package()).removeRecursively();
        ASSERT_TRUE(QDir().rename(moved, package()));
    }
}

// ---------------------------------------------------------------- schema

struct SchemaCase {
    const char* name;
    int file;
    const char* sql;
};

void PrintTo(const SchemaCase& c, std::ostream* os)
{
    *os << c.name;
}

class KernelForeignSchema : public KernelHostile,
                            public ::testing::WithParamInterface<SchemaCase> {};

TEST_P(KernelForeignSchema, MakesTheFileDamagedAndNeverRuns)
{
    const SchemaCase& c = GetParam();
    buildPackage();
    const QString file = netFile(package(), c.file);
    ASSERT_TRUE(sqlExec(file, c.sql));
    // Counted after the statement has run, as are the bytes below, so the comparisons at the end
    // measure what the kernel did and not what the test planted.
    const qint64 nodes = nodesIn(c.file);
    const QByteArray planted = readAll(file);
    ASSERT_TRUE(copyFolder(package(), path("Copy")));

    zarotest::LogCapture log;
    int error = -1;
    auto brain = openBrain(package(), &error);
    ASSERT_TRUE(brain);
    EXPECT_EQ(error, NoError);
    EXPECT_TRUE(brain->initDidFail());
    EXPECT_TRUE(brain->readOnly());
    EXPECT_GE(brain->failedInit(), 1u);
    EXPECT_TRUE(log.contains("not the kernel's"));
    EXPECT_FALSE(brain->hasBackupInFolder(path("Copy")));
    // A change and a flush give a planted trigger nothing to run on.
    auto* first = record(brain->neuralNetAtIndex(0)->firstNeuronOfType(RowType));
    // There may be no record to change, for instance when the record net is the damaged file.
    // record() then passes the null on, since a dynamic_cast of null is null.
    if (first) {
        first->title = "changed";
        first->needsFlush();
    }
    makeRecord(*brain, "new");
    EXPECT_FALSE(brain->flushContents());
    brain.reset();
    EXPECT_EQ(nodesIn(c.file), nodes);
    // Stricter than the row count: the planted object must still be there too, so the kernel may
    // not repair the file by dropping it.
    EXPECT_EQ(readAll(file), planted);
}

// None of these statements removes a row from the node table, so the schema alone has to make the
// file count as damaged. An object that cannot run anything, such as an index or a spare table, is
// refused just like a trigger.
INSTANTIATE_TEST_SUITE_P(
    Objects, KernelForeignSchema,
    ::testing::Values(
        SchemaCase{"TriggerOnRecords", 1,
                   "CREATE TRIGGER wipe AFTER INSERT ON node BEGIN DELETE FROM node; END"},
        SchemaCase{"TriggerOnTitles", 2,
                   "CREATE TRIGGER wipe BEFORE DELETE ON node BEGIN DELETE FROM payload; END"},
        SchemaCase{"View", 1, "CREATE VIEW nodes AS SELECT * FROM node"},
        SchemaCase{"Index", 3, "CREATE INDEX byType ON node(type)"},
        SchemaCase{"ExtraColumn", 1, "ALTER TABLE node ADD COLUMN extra TEXT DEFAULT 'x'"},
        SchemaCase{"ExtraTable", 2, "CREATE TABLE notes(text)"},
        SchemaCase{"ChangedPayloadTable", 5,
                   "DROP TABLE payload; CREATE TABLE payload(id INTEGER PRIMARY KEY, bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
