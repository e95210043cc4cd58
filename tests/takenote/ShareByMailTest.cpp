// The share-by-mail command: loaded from its bundle, placed in the
// contextual menus and the toolbar, and handing the selection's files to a
// stand-in xdg-email that records its arguments.

#include "tests/takenote/TakeNoteTestSupport.h"

#include "Zaro/scripting/plugins/MenuCommandPlugins.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>

using namespace takenotetest;

namespace {

// Answers "nothing selected, no database". It is enough for the toolbar tests, which only list the
// plugins and make an item.
class NoContext : public CommandPluginContext {
public:
    QList<KRecord*> selectedFocusedRecordsForSender(QObject*) override { return {}; }
    KBase2* getKBaseOfSender(QObject*) override { return nullptr; }
};

// Puts a script named xdg-email at the front of PATH. A test runs the command on some records and
// then reads from a file the arguments the script was given.
class ShareByMail : public scripttest::ScriptingTest {
protected:
    void SetUp() override
    {
        scripttest::ScriptingTest::SetUp();
        plugin = pluginNamed(builtHost().commandPlugins(), "ZRShareByMail");
        ASSERT_TRUE(plugin);
        command = qobject_cast<ZaroMenuCommandPlugin*>(plugin);
        ASSERT_TRUE(command);
        savedPath = qgetenv("PATH");
        bin = QDir::temp().filePath(QStringLiteral("fake-bin"));
        QDir().mkpath(bin);
        output = QDir::temp().filePath(QStringLiteral("xdg-email.args"));
        // The file's existence is the sign that the script has run, so one from an earlier test
        // must not remain.
        QFile::remove(output);
        const QString script = bin + QStringLiteral("/xdg-email");
        // Each argument is written with a NUL after it, the one byte an argument cannot contain,
        // so spaces, quotes and line breaks come through intact. "--attach" and "/a b.pdf" become
        // "--attach\0/a b.pdf\0". The text goes to a .tmp file that is renamed at the end, so a
        // reader never sees half of it.
        zarotest::writeFile(script,
                            QStringLiteral("#!/bin/sh\n"
                                           "for a in \"$@\"; do printf '%s\\0' \"$a\"; done "
                                           "> '%1.tmp' && mv '%1.tmp' '%1'\n")
                                .arg(output)
                                .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old PATH stays behind the new directory because the script itself needs mv.
        qputenv("PATH", bin.toUtf8() + ':' + savedPath);
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        scripttest::ScriptingTest::TearDown();
    }

    // The arguments the stand-in received, once it has written them.
    std::optional<QStringList> receivedArguments(int waitMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        // The script is another process and may finish after the command has returned, hence the
        // polling.
        while (!QFileInfo::exists(output) && timer.elapsed() < waitMs)
            QThread::msleep(10);
        QFile file(output);
        // No file within the time means that nothing was started; this differs from a start
        // without arguments.
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        QStringList arguments;
        for (const QByteArray& part : file.readAll().split('\0'))
            arguments << QString::fromUtf8(part);
        arguments.removeLast(); // after the last terminator
        return arguments;
    }

    KRecord* pdf(const QString& title)
    {
        const KBase2::PDFDocument document{createtest::onePagePDF(), {}};
        return kbase->createPDFNamed(title, &document, kbase->rootGroup());
    }
    static ZRRecordPtr proxyOf(KRecord* record) { return ZRRecord::recordWithKRecord(record); }

    QObject* plugin = nullptr;
    ZaroMenuCommandPlugin* command = nullptr;
    QByteArray savedPath;
    QString bin;
    QString output;
};

TEST_F(ShareByMail, CommandAnswers)
{
    EXPECT_EQ(command->preferredMenu(), 256u);
    EXPECT_TRUE(command->requiresSelection());
    EXPECT_TRUE(command->supportsMultipleSelection());
    EXPECT_EQ(command->commandDescription(), QStringLiteral("Share by Mail"));
    EXPECT_EQ(command->identifier(), QStringLiteral("ZRShareByMailButtonToolbarIdentifier"));
    EXPECT_EQ(
        command->toolTip(),
        QStringLiteral("Creates a new message window in Mail with the selection as attachments"));
    EXPECT_FALSE(command->image().isNull());
    // No label and no validators: the host labels and enables it itself.
    EXPECT_FALSE(pluginAnswers(plugin, PluginOperation::PaletteLabel));
    EXPECT_FALSE(pluginAnswers(plugin, PluginOperation::ValidateMenuItem));
    EXPECT_FALSE(pluginAnswers(plugin, PluginOperation::AcceptsRecordType));
}

TEST_F(ShareByMail, FilesAreAttachedInSelectionOrderAndGroupsLeftOut)
{
    // Made before "First" but placed after it in the selection, so a command that followed the
    // order of creation would fail.
    KRecord* second = pdf(QStringLiteral("Second"));
    KRecord* first = pdf(QStringLiteral("First"));
    KRecord* folder = group(QStringLiteral("Folder"));
    ASSERT_TRUE(first && second && folder);
    // With an empty path the comparison below would prove nothing about attached files.
    ASSERT_FALSE(first->path().isEmpty());
    EXPECT_TRUE(command->performCommandOnRecords({proxyOf(first), proxyOf(folder), proxyOf(second)},
                                                 nullptr));
    const std::optional<QStringList> arguments = receivedArguments();
    ASSERT_TRUE(arguments);
    // Each file has its own --attach, and the folder between them leaves no trace.
    EXPECT_EQ(*arguments, (QStringList{QStringLiteral("--attach"), first->path(),
                                       QStringLiteral("--attach"), second->path()}));
}

TEST_F(ShareByMail, HostileTitlesArriveAsSingleArguments)
{
    // Quotes, command substitution, a pipe, something that looks like an option, and characters
    // special in a mailto address. If a shell took part, the second title would create a file
    // named pwned.
    const QString titles[] = {
        QStringLiteral("Q3 \"final\"; draft"),
        QStringLiteral("it's $(touch pwned) & `id` | more"),
        QStringLiteral("--subject=spoofed"),
        QStringLiteral("a,b?c=d&e#f"),
    };
    ZRRecordList records;
    QStringList expected;
    for (const QString& title : titles) {
        KRecord* record = pdf(title);
        ASSERT_TRUE(record) << title.toStdString();
        records << proxyOf(record);
        // The expected path is asked from the record, so the test does not depend on how a title
        // becomes a file name.
        expected << QStringLiteral("--attach") << record->path();
    }
    ASSERT_TRUE(command->performCommandOnRecords(records, nullptr));
    const std::optional<QStringList> arguments = receivedArguments();
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments, expected);
    // The list alternates, so the paths are at the odd places. An absolute path begins with a
    // slash and never with a dash.
    for (int i = 1; i < expected.size(); i += 2)
        EXPECT_TRUE(QDir::isAbsolutePath(expected[i])); // never read as an option
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::temp().filePath(QStringLiteral("pwned"))));
}

TEST_F(ShareByMail, NothingToAttachAnswersNoAndStartsNothing)
{
    struct Case {
        const char* name;
        // A function and not a list, so that the groups are created only when their row runs.
        std::function<ZRRecordList()> records;
    };
    const Case cases[] = {
        {"groups only",
         [&] {
             return ZRRecordList{proxyOf(group(QStringLiteral("A"))),
                                 proxyOf(group(QStringLiteral("B")))};
         }},
        {"no records", [] { return ZRRecordList{}; }},
        {"a record gone", [] { return ZRRecordList{std::make_shared<ZRRecord>(987654u, 4242u)}; }},
        {"a null proxy", [] { return ZRRecordList{nullptr}; }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(command->performCommandOnRecords(c.records(), nullptr)) << c.name;
        // That nothing starts can only be seen by waiting; the short limit keeps the four rows
        // quick.
        EXPECT_FALSE(receivedArguments(200)) << c.name;
    }
}

TEST_F(ShareByMail, WithoutTheComposerAnswersNoWithALogLine)
{
    KRecord* record = pdf(QStringLiteral("Report"));
    ASSERT_TRUE(record);
    // Replaces PATH completely with a directory the test does not create, so an xdg-email
    // installed on the machine is not found either. TearDown puts the old value back.
    qputenv("PATH", QDir::temp().filePath(QStringLiteral("empty-bin")).toUtf8());
    zarotest::LogCapture log;
    EXPECT_FALSE(command->performCommandOnRecords({proxyOf(record)}, nullptr));
    EXPECT_TRUE(log.contains(QStringLiteral("xdg-email was not found")));
}

// In the record views' contextual menus by its preferred menu (the browser
// window's tests open them); here its toolbar item.
TEST_F(ShareByMail, InTheToolbar)
{
    NoContext context;
    MenuCommandPlugins commands(builtHost(), context);
    EXPECT_TRUE(commands.toolbarPlugins().contains(plugin));
    // The caller owns the new item. Its object name has to be the command's identifier.
    std::unique_ptr<platform::ActionItem> item(commands.makeToolbarItem(plugin, nullptr));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->objectName(), QStringLiteral("ZRShareByMailButtonToolbarIdentifier"));
}

TEST_F(ShareByMail, AnotherSenderPresentAtLoadTimeKeepsTheCommandOut)
{
    builtHost(); // loaded before the other sender appears
    // The registration is not tied to one host, which is why the shared host had to load its
    // bundles before it. The second host below loads the same bundles with the name already known.
    KBase2Plugins::registerClassName(QStringLiteral("ZRMISendController"));
    KBase2Plugins host;
    // An empty directory, so only the built-in bundles are loaded.
    const QString user = QDir::temp().filePath(QStringLiteral("other-user-plugins"));
    QDir().mkpath(user);
    host.setUserPluginsPath(user);
    host.setBuiltInPluginsPath(QStringLiteral(TAKENOTE_PLUGINS_DIR));
    host.loadPlugins();
    EXPECT_EQ(pluginNamed(host.commandPlugins(), "ZRShareByMail"), nullptr);
    NoContext context;
    MenuCommandPlugins commands(host, context);
    // Compared by class name, because this host would have its own object and the shared plugin
    // pointer would never match.
    for (QObject* toolbarPlugin : commands.toolbarPlugins())
        EXPECT_NE(qstrcmp(toolbarPlugin->metaObject()->className(), "ZRShareByMail"), 0);
    // The other bundles still load.
    EXPECT_TRUE(pluginNamed(host.importMultipleDataPlugins(), "ImportBookmarksPlugin"));
}

} // namespace
