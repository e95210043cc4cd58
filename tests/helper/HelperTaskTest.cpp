// The program's side against the real helper program.

#include "ZaroHelper/channel/HelperTask.h"
#include "Classes/text/StandardDirectories.h"
#include "ZaroHelper/channel/HelperValue.h"
#include "ZaroHelper/imexport/VarnoImExportProxy.h"
#include "ZaroHelper/imexport/VarnoImExportWire.h"
#include "keyeddata/KeyedData.h"
#include "keyeddata/MetaDataFile.h"
#include "platform/AttributedString.h"
#include "platform/Rtfd.h"
#include "platform/WebArchive.h"
#include "tests/helper/HelperTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtGui/QTextDocument>
#include <QtNetwork/QLocalSocket>

#include <QtCore/QRegularExpression>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using helper::HelperReply;
using helper::HelperTask;
using helpertest::helperProgram;
using helpertest::LoopbackHttpServer;
using zarotest::LogCapture;

namespace {

// Each test gets a fixture of its own, and with it a HelperTask of its own, so a helper killed in
// one test is not met by the next. Making the task starts nothing yet; the tests obtain a running
// helper through proxy() or by making a call.
class HelperTaskTest : public zarotest::ScratchDirTest {
protected:
    HelperTask m_task{helperProgram(), QLatin1String(kZaroHelperRegisteredName),
                      kZaroHelperTimeout};
};

// Reads the state letter from the process's stat entry. The line runs like "4711 (name) Z 1 ...",
// and the name may itself hold spaces and brackets, so the search is for the last ')' and the
// letter stands two places after it.
bool processIsGone(qint64 pid)
{
    // A zombie that no one has reaped yet has ended all the same.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Once a process has been reaped its entry under /proc is gone, so a failed open counts as
    // ended.
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    // If the process vanishes between open and read, the line is empty, close is -1 and the answer
    // is false. A caller that polls gets true on its next round, when the open fails.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

// Polls about every 20 ms and answers whether the condition came true in time. The condition is
// tested before the deadline, so it runs at least once and gets a last look after the final sleep.
// No event loop runs here, so a condition must see the change by itself and not wait for a signal.
bool waitUntil(const std::function<bool()>& condition, int msecs = 10000)
{
    QDeadlineTimer deadline(msecs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

// Builds a page whose image has to be fetched. With the address of a silent server, a conversion
// that allows remote requests hangs on the image for as long as the server holds back its answer.
// The address goes in unescaped, so it must hold no quotation mark.
QByteArray htmlWithImage(const QString& url)
{
    return QStringLiteral("<html><body><p>Before</p><img src=\"%1\"><p>After</p></body></html>")
        .arg(url)
        .toUtf8();
}

} // namespace

TEST_F(HelperTaskTest, StartsPrivatelyAndAnswersNilForAnUnclaimedType)
{
    // proxy() starts the helper when none is running, which is why isRunning() can be asserted
    // right after it.
    VarnoImExportProxy proxy(m_task.proxy());
    ASSERT_TRUE(m_task.isRunning());
    const auto attributes = proxy.metaDataForFile(writeFixture(QStringLiteral("a.png"), "\x89PNG"));
    // Nil and failure are different things: no importer claims the file, so the optional is empty,
    // yet the reply itself is in order.
    EXPECT_FALSE(attributes.has_value());
    EXPECT_TRUE(proxy.lastReply().isOk());

    // The socket is named after the registered name and this helper alone, in
    // the private runtime folder.
    const QString socket = m_task.socketPath();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ZaroHelper_2\\.0pb8build4-[0-9a-f]{12}$"))
                    .match(QFileInfo(socket).fileName())
                    .hasMatch())
        << socket.toStdString();
    EXPECT_EQ(QFileInfo(socket).absolutePath(),
              QDir::cleanPath(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"))));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // 077 masks the permission bits of group and others. A socket with mode 0600 gives 0 here,
    // while 0644 would give 044 and fail.
    EXPECT_EQ(st.st_mode & 077, 0u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(socket).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    m_task.terminate();
    EXPECT_FALSE(m_task.isRunning());
    // The path was copied before terminate(), so this looks at the file of the helper that has
    // just ended and shows that its socket went with it.
    EXPECT_FALSE(QFile::exists(socket));
}

TEST_F(HelperTaskTest, ResultsCrossByCopy)
{
    // An importer of the user's, found by the helper in its own process.
    helpertest::makeImporterBundle(
        pathInLibraryDirectory(QStringLiteral("Spotlight")), QStringLiteral("Text"),
        helpertest::fakeImporterInfo({QStringLiteral("public.plain-text")}));
    VarnoImExportProxy proxy(&m_task, kZaroHelperTimeout);

    const auto meta = proxy.metaDataForFile(writeFixture(QStringLiteral("n.txt"), "null words"));
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->value(QStringLiteral("kMDItemTextContent")).toString(), "null words");
    EXPECT_FALSE(meta->contains(QStringLiteral("nullValue")));

    // Never nil: an empty dictionary for a missing archive.
    const auto missing = proxy.searchableTextOfWebArchive(path(QStringLiteral("missing")));
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->isEmpty());

    const platform::WebResource frameMain(QByteArray("<html><body>B</body></html>"),
                                          QStringLiteral("http://example.org/frame.html"),
                                          QStringLiteral("text/html"));
    // The page has no subresources and one subframe, which is an archive in itself. The text below
    // must therefore be gathered from nested archives and not just from the main resource.
    const platform::WebArchive archive(
        platform::WebResource(QByteArray("<html><body>A</body></html>"),
                              QStringLiteral("http://example.org/"), QStringLiteral("text/html")),
        {}, {platform::WebArchive(frameMain)});
    const QString archivePath = path(QStringLiteral("page.webarchive"));
    ASSERT_TRUE(archive.writeToFile(archivePath));
    const auto text = proxy.searchableTextOfWebArchive(archivePath);
    ASSERT_TRUE(text.has_value());
    // Each document's text comes after two line breaks, the main page first and then its frame:
    // "\n\nA" followed by "\n\nB". The URL and the source belong to the main page alone.
    EXPECT_EQ(text->value(QStringLiteral("String")).toString(), "\n\nA\n\nB");
    EXPECT_EQ(text->value(QStringLiteral("URL")).toString(), "http://example.org/");
    EXPECT_EQ(text->value(QStringLiteral("Source")).toString(), "<html><body>A</body></html>");

    // Rich text there and back.
    const QString package = path(QStringLiteral("out.rtfd"));
    EXPECT_TRUE(proxy.writeRTFDData("{\\rtf1\\ansi Rich {\\b words}}", package));
    const auto read = proxy.attributedStringWithContentsOfFile(package);
    ASSERT_TRUE(read.has_value());
    QTextDocument document;
    // The rich text arrives as flat RTFD bytes inside the dictionary and is turned into a document
    // on this side, since a QTextDocument cannot cross between processes.
    ASSERT_TRUE(
        platform::Rtfd::readData(read->value(QStringLiteral("Rtfd")).toByteArray(), &document));
    EXPECT_EQ(platform::plainString(document), "Rich words");
    EXPECT_EQ(read->value(QStringLiteral("DocumentAttributes"))
                  .toMap()
                  .value(QStringLiteral("DocumentType"))
                  .toString(),
              "NSRTFD");
    // A refused write must also leave nothing behind at the target path, which the next line
    // checks.
    EXPECT_FALSE(proxy.writeRTFDData("no rich text", path(QStringLiteral("bad.rtfd"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("bad.rtfd"))));
    // Null data answers null rather than an empty package, so a caller can tell that there was
    // nothing to convert.
    EXPECT_TRUE(proxy.RTFDWithHTML(QByteArray(), QString(), true).isNull());
    const QByteArray rtfd = proxy.RTFDWithHTML("<p>Hello <b>there</b></p>", QString(), false);
    ASSERT_FALSE(rtfd.isNull());
    ASSERT_TRUE(platform::Rtfd::readData(rtfd, &document));
    EXPECT_EQ(platform::plainString(document), "Hello there");

    // A file that is no movie still gets an answer; damaged PDF data and
    // missing pictures answer nil, and the helper goes on.
    EXPECT_EQ(proxy.posterImageForMovieWithFile(path(QStringLiteral("m.mov")))
                  .value_or(QVariantMap())
                  .value(QStringLiteral("Size")),
              QVariant(QStringLiteral("{0, 0}")));
    EXPECT_FALSE(proxy.attributed(true, QByteArray("%PDF-1.4")).has_value());
    EXPECT_FALSE(proxy.imageWithContentsOfFile(path(QStringLiteral("i.png")), true, true));
    EXPECT_TRUE(proxy.PDFImageRepOfFile(path(QStringLiteral("i.png"))).isNull());
    // lastReply() belongs to the latest call. The nil answers above are ordinary replies, so the
    // helper is still there and the status is good.
    EXPECT_TRUE(proxy.lastReply().isOk());
}

TEST_F(HelperTaskTest, AHelperKilledMidCallIsLoggedAndTheNextCallStartsAnother)
{
    LoopbackHttpServer silent(LoopbackHttpServer::Mode::Silent);
    VarnoImExportProxy proxy(m_task.proxy());
    // The id is read before the thread starts. The thread then works with this copy and never
    // touches m_task, which the main thread is using in a blocking call.
    const qint64 first = m_task.processId();
    ASSERT_GT(first, 0);
    // A hit on the server proves that the helper is in the middle of the conversion, so the kill
    // lands during the call and not before it. If no hit comes, the wait ends after 10 seconds
    // without a kill and the thread can still be joined.
    std::thread killer([&] {
        if (waitUntil([&] { return silent.hits() > 0; })) ::kill(pid_t(first), SIGKILL);
    });
    LogCapture log;
    const QByteArray rtfd =
        proxy.RTFDWithHTML(htmlWithImage(silent.url(QStringLiteral("x.png"))), QString(), true);
    // The join comes before the checks because destroying a std::thread that is still joinable
    // terminates the whole test program.
    killer.join();
    EXPECT_TRUE(rtfd.isNull());
    EXPECT_EQ(proxy.lastReply().status, HelperReply::Status::Disconnected);
    EXPECT_TRUE(
        log.contains(QStringLiteral("RTFDWithHTML:baseURL:allowRemoteRequest: (HelperTask):\n"
                                    "NSPortReceiveException")));
    EXPECT_FALSE(m_task.isRunning());

    // The same proxy object is used again: it is not tied to the dead helper, and the call brings
    // up a new one with another process id.
    const auto again = proxy.searchableTextOfWebArchive(path(QStringLiteral("missing")));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(proxy.lastReply().isOk());
    EXPECT_NE(m_task.processId(), first);
    EXPECT_TRUE(waitUntil([&] { return processIsGone(first); }));
}

TEST_F(HelperTaskTest, ATimeOutKillsTheHelper)
{
    LoopbackHttpServer silent(LoopbackHttpServer::Mode::Silent);
    // The helper is started under the task's normal timeout first. The half second given below
    // then measures the call alone and not the start of the program.
    ASSERT_FALSE(m_task.proxy().isNull());
    const qint64 first = m_task.processId();
    VarnoImExportProxy proxy(m_task.proxyUsingTimeout(0.5));
    LogCapture log;
    EXPECT_TRUE(
        proxy.RTFDWithHTML(htmlWithImage(silent.url(QStringLiteral("x.png"))), QString(), true)
            .isNull());
    // A helper that is too slow is told apart from one that died: Timeout here, Disconnected when
    // the process is killed during a call. The helper is ended in both cases, since it may still
    // be busy with the old request.
    EXPECT_EQ(proxy.lastReply().status, HelperReply::Status::Timeout);
    EXPECT_EQ(proxy.lastReply().exceptionName, "NSPortTimeoutException");
    EXPECT_TRUE(log.contains(QStringLiteral("ZaroHelper_2.0pb8build4 gave no reply within 0.5 s")));
    EXPECT_TRUE(waitUntil([&] { return processIsGone(first); }));
    // The next call starts a new helper; its start may take longer than half
    // a second on a loaded machine, so it goes through the task's own wait.
    EXPECT_TRUE(VarnoImExportProxy(m_task.proxy()).searchableTextOfWebArchive(QString()).has_value());
    EXPECT_NE(m_task.processId(), first);
}

TEST_F(HelperTaskTest, EveryHelperHasASocketOfItsOwnAndNoneTakesAnothers)
{
    ASSERT_FALSE(m_task.proxy().isNull());
    // A second task under the same name, as after a helper was left behind:
    // it gets a helper of its own, and both serve.
    HelperTask second(helperProgram(), QLatin1String(kZaroHelperRegisteredName), 15);
    ASSERT_FALSE(second.proxy().isNull());
    // The same registered name must not lead to the same socket; the hexadecimal ending of the
    // file name keeps the two apart.
    EXPECT_NE(second.socketPath(), m_task.socketPath());
    EXPECT_NE(second.processId(), m_task.processId());
    // An optional is true when it holds a dictionary, even an empty one. The empty path thus makes
    // a cheap call that shows whether a helper is serving.
    EXPECT_TRUE(VarnoImExportProxy(second.proxy()).searchableTextOfWebArchive(QString()));
    EXPECT_TRUE(VarnoImExportProxy(m_task.proxy()).searchableTextOfWebArchive(QString()));

    // A helper started at a socket another one serves exits with status 3.
    QProcess intruder;
    intruder.start(helperProgram(), {QStringLiteral("--socket"), m_task.socketPath(),
                                     QStringLiteral("--parent"), QString::number(::getpid())});
    ASSERT_TRUE(intruder.waitForStarted());
    // A helper takes its token in hexadecimal on standard input. This one gets a proper token and
    // a proper parent, so the occupied socket is the one thing left for it to stumble over.
    intruder.write(helper::randomToken().toHex() + '\n');
    intruder.closeWriteChannel();
    ASSERT_TRUE(intruder.waitForFinished(15000));
    EXPECT_EQ(intruder.exitCode(), 3);
    // The first one still serves.
    VarnoImExportProxy proxy(m_task.proxy());
    EXPECT_TRUE(proxy.searchableTextOfWebArchive(QString()).has_value());
    EXPECT_TRUE(proxy.lastReply().isOk());
}

TEST_F(HelperTaskTest, ABadRequestGetsAnExceptionAndTheHelperServesOn)
{
    ASSERT_FALSE(m_task.proxy().isNull());
    const qint64 pid = m_task.processId();
    // The requests are wrong in different ways: a number in place of a path, no argument at all,
    // the integer 1 where the proxy sends a bool, and an operation that does not exist. They go
    // through call() directly, because the typed proxy could not produce them.
    struct Case {
        const char* operation;
        QVariantList arguments;
    } cases[] = {
        {imexport::kMetaDataForFileOperation, {42}},
        {imexport::kMetaDataForFileOperation, {}},
        {imexport::kRTFDWithHTMLOperation, {QByteArray("x"), QVariant(), 1}},
        {"noSuchOperation:", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const HelperReply reply = m_task.call(QLatin1String(c.operation), c.arguments, 5);
        EXPECT_EQ(reply.status, HelperReply::Status::Exception);
        EXPECT_EQ(reply.exceptionName, "NSInvalidArgumentException");
        // An unchanged process id shows that the helper refused the request and lived on, rather
        // than being replaced without notice.
        EXPECT_EQ(m_task.processId(), pid);
    }
    // A null path is no bad request for this operation. Checking the type makes sure that a
    // dictionary came back and not a null value, which would also count as a good reply.
    const HelperReply good =
        m_task.call(QLatin1String(imexport::kSearchableTextOfWebArchiveOperation), {QVariant()}, 5);
    EXPECT_TRUE(good.isOk());
    EXPECT_EQ(good.value.typeId(), QMetaType::QVariantMap);

    // The channel hands exceptions over and keeps the helper.
    EXPECT_EQ(m_task.proxy().call(QStringLiteral("noSuchOperation:")).status,
              HelperReply::Status::Exception);
    EXPECT_EQ(m_task.processId(), pid);
}

TEST_F(HelperTaskTest, AnExceptionInTheHelperIsLoggedAndCostsTheHelper)
{
    // A stand-alone fake helper takes the place of the real one here, because it raises an
    // exception on request.
    HelperTask task(QStringLiteral(ZARO_TEST_FAKE_HELPER), QStringLiteral("FakeHelper"), 15);
    VarnoImExportProxy proxy(&task, 15);
    LogCapture log;
    EXPECT_FALSE(proxy.searchableTextOfWebArchive(path(QStringLiteral("a"))).has_value());
    EXPECT_EQ(proxy.lastReply().status, HelperReply::Status::Exception);
    EXPECT_TRUE(log.contains(QStringLiteral("searchableTextOfWebArchive: (VarnoImExportProxy):\n"
                                            "NSGenericException\n"
                                            "searchableTextOfWebArchive: raised")));
    // Here the exception came through the typed proxy, and that ends the helper. In the test of
    // bad requests the exceptions were handed over by call() and the helper was kept.
    EXPECT_FALSE(task.isRunning());
    // The next call starts it again.
    EXPECT_FALSE(proxy.writeRTFDData(QByteArray("{\\rtf1 x}"), path(QStringLiteral("b"))));
    // The reason names the second operation, so it comes from the newly started helper and is not
    // left over from the first failure.
    EXPECT_EQ(proxy.lastReply().exceptionReason, "writeRTFDData:toFile: raised");
}

TEST_F(HelperTaskTest, AReplyLargerThanItsOperationAnswersCostsTheHelper)
{
    // Two separate bounds apply to a short reply, and each gives its own reason: 65536 bytes is 64
    // KiB, and 262144 bytes is 256 KiB, four times as much. The reason tells which of them stopped
    // the reply.
    struct Case {
        const char* mode;
        const char* reason;
    } cases[] = {
        {"oversized", "more than 65536"},
        {"bomb", "the value is larger than 262144 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // A child process takes its environment at the start, so the mode must be set before the
        // call that starts the helper and may be cleared after it. Clearing it keeps the mode from
        // helpers started later.
        qputenv("ZARO_FAKE_HELPER_REPLY", c.mode);
        HelperTask task(QStringLiteral(ZARO_TEST_FAKE_HELPER), QStringLiteral("FakeHelper"), 15);
        VarnoImExportProxy proxy(&task, 15);
        LogCapture log;
        // A yes or no: a short reply.
        EXPECT_FALSE(proxy.writeRTFDData(QByteArray("{\\rtf1 x}"), path(QStringLiteral("b"))));
        qunsetenv("ZARO_FAKE_HELPER_REPLY");
        // A reply beyond its bound is treated like a broken connection. What follows in the stream
        // can no longer be relied on, so the helper is ended and the next call would begin with a
        // new one.
        EXPECT_EQ(proxy.lastReply().status, HelperReply::Status::Disconnected);
        EXPECT_EQ(proxy.lastReply().exceptionName, "NSPortReceiveException");
        EXPECT_TRUE(proxy.lastReply().exceptionReason.contains(QLatin1String(c.reason)))
            << proxy.lastReply().exceptionReason.toStdString();
        EXPECT_FALSE(task.isRunning());
    }
}

TEST_F(HelperTaskTest, EachReplyIsTakenForItsOwnRequestOnly)
{
    // A helper that sends every reply twice.
    qputenv("ZARO_FAKE_HELPER_REPLY", "twice");
    HelperTask task(QStringLiteral(ZARO_TEST_FAKE_HELPER), QStringLiteral("FakeHelper"), 15);
    // The result is kept and asserted after the variable is cleared, because a failing ASSERT
    // leaves the test at once and would leave the mode set for the tests that follow.
    const bool started = !task.proxy().isNull();
    qunsetenv("ZARO_FAKE_HELPER_REPLY");
    ASSERT_TRUE(started);
    LogCapture log;
    // The second copy of reply 1 is still waiting when request 2 is sent. Taken by order of
    // arrival, call 2 would answer with the argument 1, and call 3 would be behind as well. The
    // echoed argument must equal i, so the stale copy has to be passed over.
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const HelperReply reply = task.call(QStringLiteral("echo:"), {i}, 15);
        ASSERT_TRUE(reply.isOk()) << reply.exceptionReason.toStdString();
        EXPECT_EQ(reply.value, (QVariantList{QStringLiteral("echo:"), QVariantList{i}}));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("FakeHelper sent a reply to an earlier request")));
}

TEST_F(HelperTaskTest, TheHelperKeepsNoDescriptorItInherits)
{
    // Left open across exec, as a careless program would leave it.
    const QString file = writeFixture(QStringLiteral("inherited"), "x");
    // There is no O_CLOEXEC here, on purpose: the descriptor has to survive into the child. It
    // must stay open until proxy() has started the helper, and it is closed before the first
    // ASSERT that could leave the test.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const bool started = !m_task.proxy().isNull();
    ::close(fd);
    ASSERT_TRUE(started);
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(m_task.processId()));
    // Links to sockets and pipes have targets that do not exist as files, and QDir lists such
    // entries only with the System filter.
    const QStringList entries = descriptors.entryList(QDir::AllEntries | QDir::System);
    // An unreadable folder gives an empty list, and the loop below would then pass without having
    // looked at anything.
    ASSERT_FALSE(entries.isEmpty());
    for (const QString& entry : entries) {
        SCOPED_TRACE(entry.toStdString());
        EXPECT_NE(QFile::symLinkTarget(descriptors.filePath(entry)), file);
    }
}

TEST_F(HelperTaskTest, EveryEndIsLoggedWithTheProcessThatEnded)
{
    HelperTask task(helperProgram(), QLatin1String(kZaroHelperRegisteredName), 15, true);
    LogCapture log;
    ASSERT_FALSE(task.proxy().isNull());
    const qint64 first = task.processId();
    task.terminate();
    // The id in the message is that of the process that ended. It has to be taken before the
    // process object lets go of it, since QProcess answers 0 for a process that no longer runs.
    EXPECT_TRUE(
        log.contains(QStringLiteral("ZaroHelper_2.0pb8build4 (process %1) ended.").arg(first)));

    ASSERT_FALSE(task.proxy().isNull());
    const qint64 second = task.processId();
    ASSERT_EQ(::kill(pid_t(second), SIGKILL), 0);
    // The kill is asynchronous. proxy() must not be called before the task has noticed the end, or
    // it could hand out the dead helper instead of starting another.
    ASSERT_TRUE(waitUntil([&] { return !task.isRunning(); }));
    ASSERT_FALSE(task.proxy().isNull());
    EXPECT_TRUE(log.contains(
        QStringLiteral("ZaroHelper_2.0pb8build4 (process %1) has ended; it is started again.")
            .arg(second)));
    EXPECT_FALSE(log.contains(QStringLiteral("(process 0)")));
}

TEST_F(HelperTaskTest, TheHelpersAddressSpaceIsBounded)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves a vast range of address space for its shadow memory, so a program
    // built with it could not start under such a bound.
    GTEST_SKIP() << "AddressSanitizer builds run the helper without a bound";
#endif
    // An importer of the user's that asks for 2.5 GiB, as a runaway one would.
    helpertest::makeImporterBundle(
        pathInLibraryDirectory(QStringLiteral("Spotlight")), QStringLiteral("Text"),
        helpertest::fakeImporterInfo({QStringLiteral("public.plain-text")}));
    const QString note = writeFixture(QStringLiteral("big.txt"), "allocate:2560");
    struct Case {
        const char* setting; // ZARO_HELPER_MEMORY_LIMIT; null: unset
        const char* limit;   // as the system reports it
        bool allocated;
    } cases[] = {
        {nullptr, "4294967296", true},
        {"2048", "2147483648", false},
        {"0", "unlimited", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "default");
        // The default case removes the variable instead of setting it empty, so a value from the
        // environment of the test run does not count either.
        if (c.setting)
            qputenv("ZARO_HELPER_MEMORY_LIMIT", c.setting);
        else
            qunsetenv("ZARO_HELPER_MEMORY_LIMIT");
        HelperTask task(helperProgram(), QLatin1String(kZaroHelperRegisteredName), 15);
        const bool started = !task.proxy().isNull();
        qunsetenv("ZARO_HELPER_MEMORY_LIMIT");
        ASSERT_TRUE(started);
        QFile limits(QStringLiteral("/proc/%1/limits").arg(task.processId()));
        ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
        QByteArray line;
        for (const QByteArray& l : limits.readAll().split('\n'))
            if (l.startsWith("Max address space")) line = l;
        // The line reads "Max address space", then the soft limit, the hard limit and the unit.
        // With the runs of blanks squeezed, the words are Max, address, space and then the soft
        // limit at index 3. If the line was not found, value(3) is empty and the check fails.
        EXPECT_EQ(line.simplified().split(' ').value(3).toStdString(), c.limit)
            << line.toStdString();
        // The helper is refused what it may not have, and serves on.
        VarnoImExportProxy proxy(&task, 15);
        const auto attributes = proxy.metaDataForFile(note);
        ASSERT_TRUE(attributes.has_value());
        // A refused allocation is reported by the importer as false. The dictionary itself must
        // still arrive, in all three cases.
        EXPECT_EQ(attributes->value(QStringLiteral("allocated")), c.allocated);
        EXPECT_TRUE(proxy.searchableTextOfWebArchive(QString()).has_value());
        EXPECT_TRUE(proxy.lastReply().isOk());
    }
}

TEST_F(HelperTaskTest, AClientWithoutTheTokenIsRefused)
{
    ASSERT_FALSE(m_task.proxy().isNull());
    QLocalSocket intruder;
    intruder.connectToServer(m_task.socketPath());
    // Connecting may succeed, because the system accepts the connection before the helper has
    // looked at it. The refusal shows in what happens afterwards.
    ASSERT_TRUE(intruder.waitForConnected(5000));
    // The helper, serving its one client already, may close before these are written.
    helper::writeAll(
        &intruder,
        helper::frame(helper::encodeValue(QVariantMap{{"token", helper::randomToken()}})), 5000);
    // The request would create a file if it were carried out, so its absence proves more than the
    // missing reply does.
    helper::writeAll(&intruder,
                     helper::frame(helper::requestMessage(
                         QLatin1String(imexport::kWriteRTFDDataOperation),
                         {QByteArray("{\\rtf1 x}"), path(QStringLiteral("p.rtfd"))})),
                     5000);
    QDeadlineTimer deadline(5000);
    // No event loop runs in the test, so waitForReadyRead() is what lets the socket notice that
    // the other side has closed.
    while (intruder.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        intruder.waitForReadyRead(50);
    EXPECT_EQ(intruder.state(), QLocalSocket::UnconnectedState);
    EXPECT_TRUE(intruder.readAll().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("p.rtfd"))));
    VarnoImExportProxy proxy(m_task.proxy());
    EXPECT_TRUE(proxy.searchableTextOfWebArchive(QString()).has_value());
}

TEST_F(HelperTaskTest, NoProgramMeansNoProxy)
{
    HelperTask missing(path(QStringLiteral("NoSuchHelper")), QStringLiteral("Missing"), 15);
    LogCapture log;
    EXPECT_TRUE(missing.proxy().isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Missing cannot be started")));
    // A proxy on a task that cannot start may still be made and called. The call answers nil, with
    // the status NotRunning, and is logged under the name of its operation.
    VarnoImExportProxy proxy(&missing, 15);
    EXPECT_FALSE(proxy.metaDataForFile(path(QStringLiteral("x"))).has_value());
    EXPECT_EQ(proxy.lastReply().status, HelperReply::Status::NotRunning);
    EXPECT_TRUE(log.contains(QStringLiteral("metaDataForFile: (VarnoImExportProxy)")));
}

// For tests that start the helper program by hand or prepare its surroundings first. No task is
// held here, so no helper is started behind the test's back.
class HelperProgramTest : public zarotest::ScratchDirTest {
protected:
    // A socket path in a folder closed to others, as the helper requires.
    QString privateSocket()
    {
        const QString folder = path(QStringLiteral("run"));
        QDir().mkpath(folder);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        return folder + QStringLiteral("/h");
    }

    // Starts the helper from a shell that ends when its input closes, and
    // waits for its socket. Answers the helper's process id, 0 on failure.
    qint64 startUnderAShell(QProcess& parent, const QString& socket, const QString& tokenFile)
    {
        // In the script $0 is the helper, $1 the socket and $2 the token file, and $$ names the
        // shell as the parent. The token comes from a file because a shell gives a background
        // command no input of its own. The helper's output goes to /dev/null, so it does not hold
        // the pipe on which the shell reports the id $!. "read x" then keeps the shell alive until
        // its input closes.
        parent.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("\"$0\" --socket \"$1\" --parent $$ < \"$2\" > /dev/null & "
                                     "echo $!; read x"),
                      helperProgram(), socket, tokenFile});
        if (!parent.waitForStarted() || !parent.waitForReadyRead(10000)) return 0;
        const qint64 pid = parent.readAllStandardOutput().trimmed().toLongLong();
        // The id alone does not mean that the helper is ready. Once the socket exists, a client
        // can connect. Text that is no number converts to 0 and counts as a failure.
        if (pid <= 0 || !waitUntil([&] { return QFileInfo::exists(socket); })) return 0;
        return pid;
    }
};

TEST_F(HelperProgramTest, RemovesTheConversionFoldersOfHelpersThatAreGone)
{
    // A process that has ended lends its id to the leftover folder.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(gone.waitForStarted(10000));
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(10000));
    ASSERT_TRUE(processIsGone(deadPid));
    const QDir temp(QDir::tempPath());
    // The folder name carries the id of the process that made it, and that id decides: the one of
    // an ended process marks a leftover, the one of this test, still running, does not.
    const QString stale = temp.filePath(QStringLiteral("zaro-eps-%1-AbC123").arg(deadPid));
    const QString live = temp.filePath(QStringLiteral("zaro-eps-%1-AbC123").arg(::getpid()));
    ASSERT_TRUE(QDir().mkpath(stale + QStringLiteral("/tmp")));
    ASSERT_TRUE(QDir().mkpath(live));
    QFile page(stale + QStringLiteral("/tmp/page.pdf"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("x");
    page.close();

    HelperTask task(helperProgram(), QLatin1String(kZaroHelperRegisteredName), kZaroHelperTimeout);
    ASSERT_FALSE(task.proxy().isNull());
    // There is no waiting here: the cleaning must be done by the time proxy() hands out a
    // connection. The file in the subfolder makes sure that the whole tree is removed.
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(live));
    QDir(live).removeRecursively();
}

TEST_F(HelperProgramTest, RefusesToStartWithoutWhatItNeeds)
{
    const QString open = path(QStringLiteral("open"));
    QDir().mkpath(open);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString closed = path(QStringLiteral("closed"));
    QDir().mkpath(closed);
    ::chmod(QFile::encodeName(closed).constData(), 0700);
    const QString me = QString::number(::getpid());
    const QByteArray token = helper::randomToken().toHex() + '\n';
    // Status 2 stands for a missing argument or token, 3 for a socket that cannot be used and 4
    // for a parent that is gone. Apart from the first case, one thing is wrong at a time. The open
    // folder has mode 0755, which leaves 055 under the mask 077.
    struct Case {
        const char* name;
        QStringList arguments;
        QByteArray input;
        int status;
    } cases[] = {
        {"no arguments", {}, token, 2},
        {"no token", {"--socket", closed + "/s", "--parent", me}, QByteArray(), 2},
        {"open socket folder", {"--socket", open + "/s", "--parent", me}, token, 3},
        {"parent gone", {"--socket", closed + "/s", "--parent", "999999"}, token, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.start(helperProgram(), c.arguments);
        ASSERT_TRUE(process.waitForStarted());
        process.write(c.input);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(15000));
        EXPECT_EQ(process.exitCode(), c.status);
        EXPECT_FALSE(QFileInfo::exists(closed + "/s"));
    }
}

TEST_F(HelperProgramTest, EndsWithItsParent)
{
    const QString socket = privateSocket();
    // The token is written without a line break here; the end of the file ends it just as well.
    const QString tokenFile = writeFixture(QStringLiteral("token"), helper::randomToken().toHex());
    QProcess parent;
    const qint64 pid = startUnderAShell(parent, socket, tokenFile);
    ASSERT_GT(pid, 0);
    // Closing the input ends the shell's "read", and the shell exits. The helper is not told
    // anything and has to notice by itself that its parent is gone.
    parent.closeWriteChannel();
    ASSERT_TRUE(parent.waitForFinished(10000));
    EXPECT_TRUE(waitUntil([&] { return processIsGone(pid); }));
    // It ended the orderly way, taking its socket with it.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(socket); }));
}

TEST_F(HelperProgramTest, EndsWithItsParentWhileARequestHoldsIt)
{
    // An importer of the user's that is stuck reading a FIFO no one writes.
    helpertest::makeImporterBundle(
        pathInLibraryDirectory(QStringLiteral("Spotlight")), QStringLiteral("Text"),
        helpertest::fakeImporterInfo({QStringLiteral("public.plain-text")}));
    const QString fifo = path(QStringLiteral("never.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString note = writeFixture(QStringLiteral("note.txt"), "wait:" + fifo.toUtf8());

    const QString socket = privateSocket();
    // The same token is needed in two forms: as hexadecimal text in the file the helper reads, and
    // as raw bytes in the client's first message.
    const QByteArray token = helper::randomToken();
    const QString tokenFile = writeFixture(QStringLiteral("token"), token.toHex());
    QProcess parent;
    const qint64 pid = startUnderAShell(parent, socket, tokenFile);
    ASSERT_GT(pid, 0);

    // The client speaks the protocol by hand, first the token and then the request. A HelperTask
    // would start a helper of its own under this process, and its call would block until the
    // reply, which never comes here.
    QLocalSocket client;
    client.connectToServer(socket);
    ASSERT_TRUE(client.waitForConnected(5000));
    ASSERT_TRUE(helper::writeAll(
        &client, helper::frame(helper::encodeValue(QVariantMap{{"token", token}})), 5000));
    ASSERT_TRUE(helper::writeAll(&client,
                                 helper::frame(helper::requestMessage(
                                     QLatin1String(imexport::kMetaDataForFileOperation), {note})),
                                 5000));
    // Once the importer has the FIFO open, a writer that writes nothing keeps it waiting.
    int writer = -1;
    // Opening a FIFO for writing without blocking fails as long as nobody has it open for reading.
    // Success therefore proves that the importer is inside the request. The writer stays open
    // until the checks are done, because closing it would give the importer an end of file and
    // release it.
    ASSERT_TRUE(waitUntil([&] {
        writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
    }));

    parent.closeWriteChannel();
    ASSERT_TRUE(parent.waitForFinished(10000));
    // The result is kept so that a helper that stayed behind can be killed at the end and does not
    // outlive the test.
    const bool gone = waitUntil([&] { return processIsGone(pid); });
    EXPECT_TRUE(gone);
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(socket); }));
    ::close(writer);
    if (!gone) ::kill(pid_t(pid), SIGKILL);
}

namespace {

// A record's metadata file.
QString writeRecord(const QString& file)
{
    QByteArray record;
    keyeddata::addString(record, QStringLiteral("A Title"), keyeddata::kMetaDataTitleKey);
    keyeddata::addString(record, QStringLiteral("The record's text"), keyeddata::kMetaDataTextKey);
    return zarotest::writeFile(file, record);
}

} // namespace

// Runs from the build folder, without a bundle made by the test: the importer found here is the
// one built along with the program.
TEST_F(HelperTaskTest, TheHelperFindsTheProgramsOwnImporterAsBuilt)
{
    VarnoImExportProxy proxy(m_task.proxy());
    const auto attributes = proxy.metaDataForFile(writeRecord(path(QStringLiteral("0A1B.zr2"))));
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(attributes->value(QStringLiteral("kMDItemTitle")).toString(), "A Title");
    EXPECT_EQ(attributes->value(QStringLiteral("kMDItemTextContent")).toString(),
              "The record's text");
}

TEST_F(HelperProgramTest, InstalledTheHelperAndTheRunnerFindTheProgramsOwnImporter)
{
    const QString prefix = path(QStringLiteral("prefix"));
    QProcess install;
    // A real installation into the scratch folder. The programs are then run from the prefix, so
    // they must find the importer from their new place.
    install.start(QStringLiteral(ZARO_TEST_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(ZARO_TEST_BUILD_DIR),
                   QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString bundle = prefix + QStringLiteral("/lib/Spotlight/MetadataImporter.mdimporter");
    EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/Info.plist")).isFile());
    EXPECT_TRUE(QFileInfo(bundle + QStringLiteral("/MetadataImporter.so")).isFile());
    const QString record = writeRecord(path(QStringLiteral("0A1B.zr2")));

    QProcess runner;
    runner.start(prefix + QStringLiteral("/bin/zaro-mdimport"), {record});
    ASSERT_TRUE(runner.waitForFinished(30000));
    EXPECT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().toStdString();
    // The runner prints the attributes as text, so the title is looked for together with its key.
    // Finding the title alone could be a match in some other attribute.
    EXPECT_TRUE(runner.readAllStandardOutput().contains("\"kMDItemTitle\": \"A Title\""));

    HelperTask task(prefix + QStringLiteral("/bin/ZaroHelper"),
                    QLatin1String(kZaroHelperRegisteredName), 15);
    VarnoImExportProxy proxy(&task, 15);
    const auto attributes = proxy.metaDataForFile(record);
    ASSERT_TRUE(attributes.has_value()) << proxy.lastReply().exceptionReason.toStdString();
    EXPECT_EQ(attributes->value(QStringLiteral("kMDItemTitle")).toString(), "A Title");
}

TEST_F(HelperTaskTest, AHelperKilledBetweenCallsCostsNoCall)
{
    VarnoImExportProxy proxy(m_task.proxy());
    const qint64 first = m_task.processId();
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    // Without this wait the call could go out to a helper that is dead but not yet noticed, and
    // end as Disconnected like a kill during a call. Once the end is known, the task starts
    // another helper before it sends, and the caller loses nothing.
    ASSERT_TRUE(waitUntil([&] { return !m_task.isRunning(); }));
    LogCapture log;
    const auto result = proxy.searchableTextOfWebArchive(path(QStringLiteral("missing")));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(proxy.lastReply().isOk());
    EXPECT_NE(m_task.processId(), first);
    EXPECT_TRUE(log.contains(QStringLiteral("has ended; it is started again")));
}
