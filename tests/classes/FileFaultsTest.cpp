// Disk failures injected into every call a writer makes, one call at a time:
// the writer either succeeds with the new contents, or answers false with a
// log line and the old contents are still there.

#include "Classes/files/Archives.h"
#include "Classes/files/FileManagerExtensions.h"
#include "Classes/files/LockFiles.h"
#include "Classes/files/NumberedBackups.h"
#include "Classes/text/StringEncodings.h"
#include "platform/FaultPlan.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using platform::FileFault;
using zarotest::LogCapture;
using zarotest::ScratchDirTest;

namespace {

// None is left out on purpose: the last run of each fault, in which nothing fires, already covers
// the undisturbed writer.
constexpr FileFault kFaults[] = {FileFault::NoSpace, FileFault::IOError, FileFault::ShortWrite,
                                 FileFault::Crash};
// No writer here makes more calls than this.
constexpr int kMaxCalls = 200;

// Gives the fault a readable name for the trace text. The switch has no default, so a compiler
// that warns about unhandled enumerators points here when one is added; the "?" answers a value
// outside the enum.
const char* faultName(FileFault fault)
{
    switch (fault) {
    case FileFault::None:
        return "none";
    case FileFault::NoSpace:
        return "no space";
    case FileFault::IOError:
        return "I/O error";
    case FileFault::ShortWrite:
        return "short write";
    case FileFault::Crash:
        return "crash";
    }
    return "?";
}

// Null for a missing file.
QByteArray contentsOf(const QString& path)
{
    // QByteArray's == treats null and empty alike, so comparing the result cannot tell a missing
    // file from an empty one. Checks that care about the difference ask QFileInfo::exists or
    // isNull() instead.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lists the entry names of a zip, sorted, so that the expected lists don't depend on the order of
// writing; they must themselves be given in sorted order. An archive that cannot be opened gives
// an empty list.
QStringList archiveNames(const QString& path)
{
    QStringList names;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 10240) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        // The loop stops at the end of the archive and also at a header that doesn't read as OK,
        // so a damaged archive shows up as missing names. The entry belongs to the reader, hence
        // the name is copied out before the next header is read.
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK)
            names.append(QString::fromUtf8(archive_entry_pathname(entry)));
    }
    archive_read_free(a);
    names.sort();
    return names;
}

// What one run of a writer left, for the checks of its case.
struct Outcome {
    QString folder;
    bool result = false;
    bool crashed = false;
    // Points at the LogCapture of the current loop pass, so it is valid only while check runs.
    // Don't keep an Outcome beyond that.
    const LogCapture* log = nullptr;
};

class FileFaultsTest : public ScratchDirTest {
protected:
    // Runs prepare and act once per call the writer makes and per fault,
    // that call failing; check then sees each outcome. The last run of each
    // fault is one where no fault fired, so the writer must succeed there.
    void everyCallFails(const std::function<void(const QString& folder)>& prepare,
                        const std::function<bool(const QString& folder)>& act,
                        const std::function<void(const Outcome&)>& check)
    {
        for (FileFault fault : kFaults) {
            // The loop has no end condition of its own: it ends when call n is never reached. For
            // a writer that makes 5 calls, n = 1 to 5 each hit a call, and n = 6 is the
            // undisturbed run that breaks out to the next fault.
            for (int n = 1;; ++n) {
                // Guards against a writer whose number of calls grows from run to run, for which
                // the loop would not end. Being an ASSERT, it leaves this helper only, not the
                // test that called it.
                ASSERT_LE(n, kMaxCalls) << "the writer never finished";
                SCOPED_TRACE(
                    QStringLiteral("%1 at call %2").arg(faultName(fault)).arg(n).toStdString());
                // The counter is a member and is not reset between faults or cases, so a run gets
                // a folder of its own and what a crashed run left behind cannot reach the next
                // one.
                const QString folder = path(QStringLiteral("run%1").arg(++m_runs));
                ASSERT_TRUE(QDir().mkpath(folder));
                // Runs before the fault plan exists, so the calls made to set up the files are
                // neither counted nor failed. It also comes before the log capture, which keeps
                // its log lines out of the count below.
                prepare(folder);
                LogCapture log;
                Outcome run;
                run.folder = folder;
                run.log = &log;
                bool fired = false;
                int calls = 0;
                {
                    // The plan covers the writer alone. Its answers are copied out before the
                    // scope closes, and check then reads the disk with no plan of this run in
                    // force.
                    platform::ScopedFaultPlan plan;
                    plan->failCall(n, fault);
                    run.result = act(folder);
                    fired = plan->hasFired();
                    run.crashed = plan->hasCrashed();
                    calls = plan->callCount();
                }
                // Call n was never reached, so this was an ordinary run. It still goes through
                // check, which proves that the success branch of the case is exercised at least
                // once for each fault.
                if (!fired) {
                    EXPECT_TRUE(run.result) << "no fault, yet the writer failed";
                    // A writer past the file layer could not be failed at all.
                    EXPECT_GT(calls, 0) << "the writer's calls bypass the file layer";
                    check(run);
                    break;
                }
                // A fault that fired need not make the writer fail: it may retry or go another
                // way. Then result is true and check demands the complete new contents, so a
                // wrongly reported success is caught there.
                if (!run.result) {
                    EXPECT_GE(log.count(), 1) << "a failure without a log line";
                }
                check(run);
                // An ASSERT inside check returns from that lambda only. Without this line the loop
                // would go on and repeat the same failure for the remaining calls.
                if (HasFatalFailure()) return;
            }
        }
    }

    int m_runs = 0;
};

// ---------------------------------------------------------------------------
// File writes

TEST_F(FileFaultsTest, FileWrites)
{
    enum Writer { Data, PropertyList, TextInPlace };
    struct Case {
        const char* name;
        QByteArray old; // null: no file before
        bool append;
        bool hardLinked;
        // The default lets the first four rows leave the writer out; they go through writeData.
        Writer writer = Data;
    } cases[] = {
        {"a new file", QByteArray(), false, false},
        {"replacing a file", "the old contents", false, false},
        {"replacing a hard-linked file", "the old contents", false, true},
        {"appending", "the old contents", true, false},
        {"a property list replacing a file", "the old contents", false, false, PropertyList},
        {"a new property list", QByteArray(), false, false, PropertyList},
        {"a text written in place", "the old contents", false, false, TextInPlace},
        {"a text written in place, hard-linked", "the old contents", false, true, TextInPlace},
    };
    // 42 bytes against the 16 of the old contents, so a partial write, or new data over part of
    // the old, equals neither of them.
    const QByteArray text = "the new contents, longer than the old ones";
    const QVariant tree = QVariantMap{{QStringLiteral("v"), QString::fromLatin1(text)}};
    for (const Case& c : cases) {
        // The bytes the file must hold afterwards. For a property list that is the serialised
        // tree, so write() must give the same bytes for the same tree as writeFile() puts on disk.
        const QByteArray data = c.writer == PropertyList ? platform::PropertyList::write(tree) : text;
        SCOPED_TRACE(c.name);
        everyCallFails(
            [&](const QString& folder) {
                if (c.old.isNull()) return;
                zarotest::writeFile(folder + "/f", c.old);
                if (c.hardLinked) {
                    ASSERT_EQ(::link(QFile::encodeName(folder + "/f").constData(),
                                     QFile::encodeName(folder + "/g").constData()),
                              0);
                }
            },
            [&](const QString& folder) {
                const QString file = folder + "/f";
                switch (c.writer) {
                case PropertyList:
                    return platform::PropertyList::writeFile(tree, file);
                case TextInPlace:
                    return varno::writeToFile(QString::fromLatin1(text), file, false,
                                              kStringEncodingUTF8);
                case Data:
                    break;
                }
                return varno::writeData(data, file, c.append);
            },
            [&](const Outcome& run) {
                const QString file = run.folder + "/f";
                const QByteArray now = contentsOf(file);
                // Appending is expected to leave the old bytes followed by the new, everything
                // else the new bytes alone.
                const QByteArray wanted = c.append ? c.old + data : data;
                if (run.result) {
                    EXPECT_EQ(now, wanted);
                } else if (c.append) {
                    // A crash may come after the data reached the file, before
                    // it could be cut off again.
                    if (run.crashed) {
                        // Even after a crash the file must hold one of two complete states; a part
                        // of the appended data is not accepted.
                        EXPECT_TRUE(now == c.old || now == wanted) << now.constData();
                    } else {
                        EXPECT_EQ(now, c.old);
                    }
                } else if (c.old.isNull()) {
                    EXPECT_FALSE(QFileInfo::exists(file));
                } else if (now != c.old) {
                    // Written in place: a crash can stop the old contents from
                    // being put back, but the copy set aside holds them.
                    ASSERT_TRUE(c.hardLinked && run.crashed) << now.constData();
                    const QString line = run.log->lines().join('\n');
                    // The place of the copy is known only from the log. The searched text is 29
                    // characters long, so at + 29 is the start of the path, and section() cuts it
                    // off at the end of that log line.
                    const qsizetype at = line.indexOf("the old contents are kept in ");
                    ASSERT_GE(at, 0) << line.toStdString();
                    const QString aside = line.mid(at + 29).section('\n', 0, 0);
                    EXPECT_EQ(contentsOf(aside), c.old);
                    // The path comes from the log and need not lie inside the run's folder, so the
                    // test deletes the copy itself.
                    QFile::remove(aside);
                }
                if (c.hardLinked) {
                    // Compared with what the first name holds now, not with the new contents, so
                    // it applies to failed runs too: replacing the file under one name would leave
                    // the other with different bytes.
                    EXPECT_EQ(contentsOf(run.folder + "/g"), now) << "the names stay one file";
                }
                // A crashed writer had no chance to clean up, so leftovers are tolerated then. The
                // Hidden filter is needed because the temporary names start with a dot.
                if (!run.crashed) {
                    const QStringList left =
                        QDir(run.folder)
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                    EXPECT_EQ(left.filter(".zaro-write-"), QStringList()) << "no temporary file";
                }
            });
    }
}

// ---------------------------------------------------------------------------
// Numbered backups

TEST_F(FileFaultsTest, NumberedBackups)
{
    // "backup 2" is missing here because it is the one copy that may go: with three backups to
    // keep, the oldest drops out when the others move up.
    const QList<QByteArray> copies{"current", "backup 0", "backup 1"};
    everyCallFails(
        [&](const QString& folder) {
            zarotest::writeFile(folder + "/doc", "current");
            zarotest::writeFile(folder + "/doc.0", "backup 0");
            zarotest::writeFile(folder + "/doc.1", "backup 1");
            zarotest::writeFile(folder + "/doc.2", "backup 2");
        },
        [&](const QString& folder) { return varno::archivePath(folder + "/doc", 3); },
        [&](const Outcome& run) {
            const QString doc = run.folder + "/doc";
            if (run.result) {
                EXPECT_FALSE(QFileInfo::exists(doc));
                EXPECT_EQ(contentsOf(doc + ".0"), QByteArray("current"));
                EXPECT_EQ(contentsOf(doc + ".1"), QByteArray("backup 0"));
                EXPECT_EQ(contentsOf(doc + ".2"), QByteArray("backup 1"));
                return;
            }
            // Every copy that is to be kept is still somewhere.
            QList<QByteArray> present;
            // A failure may stop the shifting halfway, so the copies are looked for under any of
            // the names, including .3, one past the last regular number. Finding a copy twice is
            // fine; finding it nowhere is the error.
            for (const QString& name : {doc, doc + ".0", doc + ".1", doc + ".2", doc + ".3"})
                if (QFileInfo::exists(name)) present.append(contentsOf(name));
            for (const QByteArray& copy : copies)
                EXPECT_TRUE(present.contains(copy)) << copy.constData();
        });
}

// ---------------------------------------------------------------------------
// Archives

class ArchiveFaultsTest : public FileFaultsTest {
protected:
    // Leaves an input folder and a valid out.zip that holds just "a". It is called before the
    // fault plan is set, so building this first archive is not disturbed.
    static void prepareInput(const QString& folder)
    {
        zarotest::writeFile(folder + "/in/a", "file a");
        zarotest::writeFile(folder + "/in/b", "file b");
        zarotest::writeFile(folder + "/in/sub/c", "file c");
        ASSERT_TRUE(varno::compressFiles({"a"}, folder + "/in", folder + "/out.zip"));
    }
};

TEST_F(ArchiveFaultsTest, Archives)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&)> act;
        // Entry names in the order archiveNames() gives them, that is sorted. A folder added by
        // name has an entry of its own, "sub/", besides its file; compressing the folder itself
        // stores its contents without that prefix.
        QStringList written;
    } cases[] = {
        {"appending",
         [](const QString& folder) {
             return varno::compressFiles({"b", "sub"}, folder + "/in", folder + "/out.zip", true);
         },
         {"a", "b", "sub/", "sub/c"}},
        {"replacing",
         [](const QString& folder) {
             return varno::compressFiles({"b"}, folder + "/in", folder + "/out.zip");
         },
         {"b"}},
        {"replacing with a folder",
         [](const QString& folder) {
             return varno::compressFileAtPath(folder + "/in/sub", folder + "/out.zip");
         },
         {"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled again by each prepare, because the archive is rebuilt for each run and zip
        // entries carry file times, so bytes from an earlier run might differ.
        QByteArray old;
        everyCallFails(
            [&](const QString& folder) {
                prepareInput(folder);
                old = contentsOf(folder + "/out.zip");
            },
            c.act,
            [&](const Outcome& run) {
                const QString zip = run.folder + "/out.zip";
                if (run.result) {
                    EXPECT_EQ(archiveNames(zip), c.written);
                    return;
                }
                // Compares bytes, not names: after a failure the old archive must be untouched,
                // which a rewritten archive with the same entries would not satisfy.
                EXPECT_EQ(contentsOf(zip), old);
                EXPECT_TRUE(run.log->contains(QStringLiteral("Couldn't write")));
                if (!run.crashed) {
                    // The input folder is left out by the Files filter, and Hidden brings in dot
                    // files, so any temporary file beside the archive fails this.
                    EXPECT_EQ(QDir(run.folder).entryList(QDir::Files | QDir::Hidden),
                              QStringList{"out.zip"});
                }
            });
    }
}

// ---------------------------------------------------------------------------
// Lock files

TEST_F(FileFaultsTest, LockFiles)
{
    // A lock that belongs to another user, so it can be replaced only by overriding, and its exact
    // bytes can be recognised afterwards.
    const QByteArray foreign = platform::PropertyList::write(
        QVariantMap{{"userName", "someone else"}, {"processNumber", 1}});
    struct Case {
        const char* name;
        bool override;
    } cases[] = {{"a new lock", false}, {"overriding a lock", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        everyCallFails(
            [&](const QString& folder) {
                zarotest::writeFile(folder + "/doc", "document");
                if (c.override) zarotest::writeFile(folder + "/doc.lock", foreign);
            },
            [&](const QString& folder) {
                // A null string is the failure answer here; turning it into a bool lets the lock
                // writer run under the same driver as the others.
                return !varno::lockFileAtPath(folder + "/doc", c.override).isNull();
            },
            [&](const Outcome& run) {
                const QString lock = run.folder + "/doc.lock";
                EXPECT_EQ(contentsOf(run.folder + "/doc"), QByteArray("document"));
                if (run.result) {
                    EXPECT_TRUE(varno::unlockFileAtPath(lock)) << "the lock is this process's";
                    return;
                }
                // Overriding is held to the stricter rule: the other user's lock must survive a
                // crash as well. For a new lock a crash may leave something behind, so that
                // combination is not checked.
                if (c.override) {
                    EXPECT_EQ(contentsOf(lock), foreign);
                } else if (!run.crashed) {
                    EXPECT_FALSE(QFileInfo::exists(lock)) << "no half-written lock";
                }
            });
    }
}

} // namespace
