// Scripts in QJSEngine over a real database: the application object's
// handlers, the proxies' properties, and how wrong values are answered.

#include "tests/scripting/ScriptingTestSupport.h"

#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/exchange/maintenance/MaintenanceServices.h"
#include "Zaro/exchange/wiring/ExchangeServices.h"
#include "Zaro/scripting/bridge/ScriptBridge.h"
#include "Zaro/scripting/bridge/ScriptsMenu.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>

#include "tests/support/TestImages.h"

using namespace scripttest;

namespace {

// Evaluates scripts in a ScriptBridge over the test database and checks the answers, the changed
// records and the log. Records are read back with childrenOf() or from KRecord pointers, not
// through the bridge, so a mistake in a proxy can't hide itself. The tests separate two kinds of
// failure: a wrong value passed to a handler is logged and the script goes on, while a script
// error sets the failed flag. Further tests cover the conversion of values, the scripts menu and
// the synchronisation of two databases.
QList<KRecord*> childrenOf(KRecord* group)
{
    QList<KRecord*> records;
    // The cast is unchecked and relies on the children of a group being records.
    for (kernel::Node* node : group->tableChildren()) records << static_cast<KRecord*>(node);
    return records;
}

// Each test gets its own fixture and bridge. Within a test the variables of one run stay visible
// to the next, which the test of a deleted record depends on.
class Scripts : public ScriptingTest {
protected:
    // Pass failed to tell a script error from a handler that answered null; without it the two are
    // harder to tell apart.
    QJSValue run(const QString& source, bool* failed = nullptr)
    {
        return bridge.evaluate(source, QStringLiteral("test.js"), failed);
    }
    ScriptBridge bridge;
};

TEST_F(Scripts, CreatingALinkAnswersARecordObject)
{
    // Starts as true, so the check below passes only if evaluate() really wrote false.
    bool failed = true;
    // The value of a script is that of its last expression, here an array whose elements are read
    // by index below. The null destination makes the link land in the incoming group.
    const QJSValue made = run(QStringLiteral(
        "var r = app.createLinkCmdNameURLInGroup('x', 'http://e/', null); "
        "[r.type, r.name, r.url, r.kind.length > 0]"), &failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(made.property(0).toUInt(), fourCharCode("ZRnx"));
    EXPECT_EQ(made.property(1).toString(), QStringLiteral("x"));
    EXPECT_EQ(made.property(2).toString(), QStringLiteral("http://e/"));
    EXPECT_TRUE(made.property(3).toBool());
    // The record is really in the database's incoming group.
    const QList<KRecord*> children = childrenOf(kbase->incomingGroup());
    ASSERT_FALSE(children.isEmpty());
    EXPECT_EQ(children.last()->title(), QStringLiteral("x"));
}

TEST_F(Scripts, RecordsAndGroupsTravelBackIntoHandlers)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    const QString uuid = folder->UUID();
    bool failed = true;
    // The group g answered by one handler is passed as an argument to three others, so the bridge
    // has to turn the script object back into its record. The first child is compared with n by
    // UUID, which holds whether or not both are the same script object.
    const QJSValue result = run(QStringLiteral(
        "var g = app.getRecordWithUUIDCmd('%1', false); "
        "var n = app.createRecordWithInGroup({type: 'txt ', name: 'Note', content: 'hello'}, g); "
        "var kids = app.childrenOf(g); "
        "[g.name, n.name, n.plaintext, kids.length, kids[0].UUID == n.UUID, app.parentsOf(n)[0].name]")
                                    .arg(uuid),
                                &failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(result.property(0).toString(), QStringLiteral("Folder"));
    EXPECT_EQ(result.property(1).toString(), QStringLiteral("Note"));
    EXPECT_EQ(result.property(2).toString(), QStringLiteral("hello"));
    EXPECT_EQ(result.property(3).toInt(), 1);
    EXPECT_TRUE(result.property(4).toBool());
    EXPECT_EQ(result.property(5).toString(), QStringLiteral("Folder"));
    // Counts in the database itself that exactly one record was made in the folder.
    ASSERT_EQ(childrenOf(folder).size(), 1);
    EXPECT_EQ(childrenOf(folder).first()->title(), QStringLiteral("Note"));
}

TEST_F(Scripts, SettersChangeTheRecord)
{
    KRecord* doc = note(QStringLiteral("Old"));
    const QString uuid = doc->UUID();
    bool failed = true;
    // The setters work on the proxy r; the results are read from doc, which was fetched before the
    // script ran, so the change has to reach that very record.
    run(QStringLiteral("var r = app.getRecordWithUUIDCmd('%1', false); r.setName('New'); "
                       "r.setComment('said'); r.setLabel(3);")
            .arg(uuid),
        &failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(doc->title(), QStringLiteral("New"));
    EXPECT_EQ(doc->comment(), QStringLiteral("said"));
    EXPECT_EQ(doc->label(), 3u);
}

TEST_F(Scripts, ADeletedRecordAnswersTheGoneValues)
{
    KRecord* doc = note(QStringLiteral("Doomed"));
    const QString uuid = doc->UUID();
    bool failed = true;
    // kept is a global of the engine and outlives both this run and the record it stands for.
    run(QStringLiteral("var kept = app.getRecordWithUUIDCmd('%1', false);").arg(uuid), &failed);
    ASSERT_FALSE(failed);
    // From here on the record is reached through kept alone; doc is not used again.
    ASSERT_TRUE(run(QStringLiteral("app.deleteRecordCmdInGroup(kept, null)")).toBool());
    // Reading properties of a deleted record must not raise a script error: each property answers
    // a fixed value instead.
    const QJSValue gone = run(QStringLiteral("[kept.name, kept.type, kept.url, kept.tags]"), &failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(gone.property(0).toString(), QString());
    EXPECT_EQ(gone.property(1).toUInt(), ZRRecord::kUnknownTypeCode);
    EXPECT_EQ(gone.property(2).toString(), QString());
    // Either form of "no value" is accepted for the tags.
    EXPECT_TRUE(gone.property(3).isNull() || gone.property(3).isUndefined());
}

TEST_F(Scripts, WrongArgumentTypesLogAndAnswerNull)
{
    struct Case {
        const char* source;
        const char* logged; // empty: nothing is logged
    };
    // A wrong group is reported as "Invalid destination", other wrong values as "Invalid
    // argument". An ID has to be a number that is not negative, so both 'seven' and -1 are
    // refused. For the function only the start of the message is compared, as its text form is not
    // what matters.
    const Case cases[] = {
        {"app.createLinkCmdNameURLInGroup('x', 'http://e/', 12)", "Invalid destination '12'."},
        {"app.getRecordWithUUIDCmd(42, false)", "Invalid argument '42'."},
        {"app.getRecordWithIDCmdInDatabase('seven', null)", "Invalid argument 'seven'."},
        {"app.getRecordWithIDCmdInDatabase(-1, null)", "Invalid argument '-1'."},
        {"app.createRecordWithInGroup('not a dictionary', null)", "Invalid argument 'not a dictionary'."},
        {"app.childrenOf(function() {})", "children: Invalid argument"},
        {"app.createGroupCmdNameInGroup('G', 'Somewhere')", "Invalid destination 'Somewhere'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Made anew in each round, so a line logged by an earlier case can't satisfy this one.
        zarotest::LogCapture log;
        bool failed = true;
        const QJSValue answer = run(QString::fromUtf8(c.source), &failed);
        EXPECT_FALSE(failed); // a wrong value is no script error
        EXPECT_TRUE(answer.isNull()) << answer.toString().toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join(u'\n').toStdString();
    }
    // A wrong value where the handler goes on treats it as null, as from C++.
    {
        zarotest::LogCapture log;
        const QJSValue link = run(QStringLiteral("app.createLinkCmdNameURLInGroup('x', 12, null)"));
        // Unlike a wrong destination, a wrong URL doesn't stop the command: a link is still made,
        // and its URL reads as empty.
        ASSERT_TRUE(link.isQObject());
        EXPECT_EQ(link.property(QStringLiteral("url")).toString(), QString());
        EXPECT_TRUE(log.contains(QStringLiteral("Invalid argument '12'.")));
    }
    // A wrong value set through a proxy is logged and changes nothing.
    KRecord* doc = note(QStringLiteral("Kept"));
    zarotest::LogCapture log;
    run(QStringLiteral("app.getRecordWithUUIDCmd('%1', false).setName(12)").arg(doc->UUID()));
    EXPECT_EQ(doc->title(), QStringLiteral("Kept"));
    // The first colon belongs to the name "setName:", the second separates the name from the
    // message. The line for childrenOf has one colon because its name "children" has none.
    EXPECT_TRUE(log.contains(QStringLiteral("setName:: Invalid argument '12'.")));
}

TEST_F(Scripts, ValuesCrossBothWays)
{
    const QDateTime when = QDateTime::fromString(QStringLiteral("2024-05-06T07:08:09Z"), Qt::ISODate);
    struct Case {
        QVariant value;
    };
    // The byte array is given its length 3 because its first byte is zero; without the length it
    // would end there and be empty.
    const Case cases[] = {
        {QVariant()},
        {QVariant(QStringLiteral("text"))},
        {QVariant(2.5)},
        {QVariant(true)},
        {QVariant(when)},
        {QVariant(QByteArray("\x00\x01\xff", 3))},
        {QVariant(QVariantList{QStringLiteral("a"), 1.0, QVariantList{QStringLiteral("b")}})},
        {QVariant(QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}, {QStringLiteral("n"), 3.0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zrscript::describe(c.value).toStdString());
        // fromScriptValue() turns a C++ value into one for the engine and toScriptValue() turns an
        // engine value into a QVariant, so this line is the full way there and back.
        const QVariant back = bridge.toScriptValue(bridge.fromScriptValue(c.value));
        // Null may come back as another kind of null than the invalid QVariant that went in, so
        // equality would ask too much.
        if (zrscript::isNull(c.value)) {
            EXPECT_TRUE(zrscript::isNull(back));
        } else if (c.value.typeId() == QMetaType::QDateTime) {
            // Compares the moment in milliseconds, whatever time zone the returned QDateTime is
            // expressed in.
            EXPECT_EQ(back.toDateTime().toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
        } else {
            EXPECT_EQ(back, c.value);
        }
    }
    // Proxies come back as proxies of the same record.
    KRecord* doc = note(QStringLiteral("P"));
    const QVariant back = bridge.toScriptValue(bridge.fromScriptValue(proxy(doc)));
    ASSERT_TRUE(zrscript::isRecordProxy(back));
    EXPECT_EQ(back.value<ZRRecordPtr>()->krecord(), doc);
}

TEST_F(Scripts, DatabasesTheirGroupsAndLookUps)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KRecord* doc = note(QStringLiteral("Inside"), folder);
    bool failed = true;
    // db travels back into handlers as an argument, like records do. A search without a match
    // answers an empty list, whose length is 0, and not null, on which reading the length would
    // raise a script error.
    const QJSValue result = run(QStringLiteral(
        "var db = app.currentDatabase; "
        "var tree = app.treeOfGroupsOf(db); "
        "var found = app.getRecordWithUUIDCmdInDatabase('%1', db); "
        "[db.name.length > 0, app.rootOf(db).name, typeof tree.DB, found.name, "
        " app.parentsOf(found)[0].name, app.databases.length, "
        " app.lookupRecordsCmdWithInDatabase('comment', 'nothing has this', db).length]")
                                    .arg(doc->UUID()),
                                &failed);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(result.property(0).toBool());
    EXPECT_EQ(result.property(1).toString(), kbase->rootGroup()->title());
    EXPECT_EQ(result.property(2).toString(), QStringLiteral("string"));
    EXPECT_EQ(result.property(3).toString(), QStringLiteral("Inside"));
    EXPECT_EQ(result.property(4).toString(), QStringLiteral("Folder"));
    EXPECT_EQ(result.property(5).toInt(), 1);
    EXPECT_EQ(result.property(6).toInt(), 0);

    struct Case {
        const char* source;
        const char* logged;
    };
    // The log uses the handler's own name, "lookupRecordsWith:in:", and not the longer one that
    // the script calls. In the first case 'title' is what gets refused; the null database is not
    // reported.
    const Case cases[] = {
        {"app.lookupRecordsCmdWithInDatabase('title', 'x', null)", "lookupRecordsWith:in:: Invalid argument 'title'."},
        {"app.rootOf('not a database')", "root: Invalid argument 'not a database'."},
        {"app.contentsOf(42)", "contents: Invalid argument '42'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        zarotest::LogCapture log;
        EXPECT_TRUE(run(QString::fromUtf8(c.source)).isNull());
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join(u'\n').toStdString();
    }
}

TEST_F(Scripts, CyclicAndHugeValuesAreRefusedNotFollowed)
{
    struct Case {
        const char* source;
        const char* logged;
    };
    // An object that contains itself looks endlessly deep to the conversion, which is stopped by a
    // limit on depth, 64 levels. The large array costs the script little, as its slots are never
    // filled, but copying it would mean 100000000 elements, so it is refused by its length.
    const Case cases[] = {
        {"var a = {}; a.self = a; app.createRecordWithInGroup(a, null)", "nested deeper than 64 levels"},
        {"var l = []; l.push(l); app.mergeRecordsCmdInGroup(l, null)", "nested deeper than 64 levels"},
        {"app.mergeRecordsCmdInGroup(new Array(100000000), null)", "array of 100000000 elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        zarotest::LogCapture log;
        bool failed = true;
        const QJSValue answer = run(QString::fromUtf8(c.source), &failed);
        EXPECT_FALSE(failed);
        EXPECT_TRUE(answer.isNull()) << answer.toString().toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join(u'\n').toStdString();
    }
    // Nesting within the bound is kept.
    const QVariant nested = bridge.toScriptValue(run(QStringLiteral("[[[[1]]]]")));
    // Four lists around one number are far below 64 levels and arrive complete; the script's 1
    // comes back as the double 1.0.
    EXPECT_EQ(nested, QVariant(QVariantList{QVariantList{QVariantList{QVariantList{1.0}}}}));
}

TEST_F(Scripts, ScriptErrorsAreLoggedWithFileAndLine)
{
    zarotest::LogCapture log;
    // Starts as false this time, so the check proves that the error set it.
    bool failed = false;
    // The call to the unknown function stands after the line break, on the second line, which
    // gives "broken.js:2" in the log.
    const QJSValue result = bridge.evaluate(QStringLiteral("var a = 1;\nnoSuchFunction();"),
                                            QStringLiteral("broken.js"), &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(result.isUndefined());
    EXPECT_TRUE(log.contains(QStringLiteral("broken.js:2: ReferenceError"))) << log.lines().join(u'\n').toStdString();
    // The engine goes on working after an error.
    EXPECT_EQ(run(QStringLiteral("1 + 1")).toInt(), 2);
}

TEST_F(Scripts, ScriptFilesRunFromTheScriptsMenu)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("Scripts"));
    // The folder has a fixed path, so files left by an earlier run would add items and upset the
    // count of five below.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/More")));
    // ASSERT_TRUE returns from the function it stands in, here the lambda, which therefore returns
    // nothing; a failure is recorded, but the test itself goes on.
    auto write = [](const QString& path, const QByteArray& text) {
        // The file is closed when this object goes out of scope, so its text is on disk before the
        // menu reads the folder.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(folder + QStringLiteral("/Make Link.js"),
          "app.createLinkCmdNameURLInGroup('From menu', 'http://m/', null);");
    write(folder + QStringLiteral("/More/B.js"), "app.createGroupCmdNameInGroup('From sub', null);");
    // Must not show up in the menu: the five items expected below leave no room for it.
    write(folder + QStringLiteral("/notes.txt"), "not a script");

    ScriptsMenu scripts(bridge, folder);
    QStringList opened;
    // Collects the paths handed to it, so the first menu item can be triggered and checked.
    scripts.openFolder = [&opened](const QString& path) { opened << path; };
    QMenu* menu = scripts.menu();
    // Opening rebuilds it (new files show); the items are read afterwards.
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    zarotest::keepScreenshot(QStringLiteral("bridge-scripts-menu"), menu->grab().toImage());
    menu->hide();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 5); // open, update, separator, "Make Link", "More"
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("openScriptsFolder:"));
    EXPECT_EQ(items[1]->objectName(), QStringLiteral("updateScriptsMenu:"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), QStringLiteral("Make Link"));
    ASSERT_TRUE(items[4]->menu());
    EXPECT_EQ(items[4]->text(), QStringLiteral("More"));

    items[0]->trigger();
    EXPECT_EQ(opened, QStringList{folder});
    items[3]->trigger();
    // The submenu mirrors the folder More, whose one script, B.js, is its first action.
    items[4]->menu()->actions().value(0)->trigger();
    QStringList titles;
    // Both scripts pass null as their destination, so their records are expected in the incoming
    // group.
    for (KRecord* child : childrenOf(kbase->incomingGroup())) titles << child->title();
    EXPECT_TRUE(titles.contains(QStringLiteral("From menu")));
    EXPECT_TRUE(titles.contains(QStringLiteral("From sub")));

    // A file added later shows after an update.
    write(folder + QStringLiteral("/A.js"), "1;");
    scripts.update();
    // The actions are fetched again because the update rebuilds the menu and the old list is out
    // of date. Index 3 is the first place after the separator, and "A" sorts before "Make Link".
    EXPECT_EQ(menu->actions().value(3)->text(), QStringLiteral("A"));

    zarotest::LogCapture log;
    EXPECT_FALSE(bridge.runScriptFile(folder + QStringLiteral("/missing.js")));
    EXPECT_TRUE(log.contains(QStringLiteral("cannot be read")));
}

// A script mirrors one open database into another; a wrong argument is
// refused with nothing changed.
TEST_F(Scripts, ScriptsSynchroniseOneDatabaseIntoAnother)
{
    // The shared import and maintenance services are taken away again at the end of the test, so
    // later tests don't find them.
    installExchangeServices();
    KBase2* other = openCreateDatabase(QStringLiteral("Mirror.zrBase2"));
    ASSERT_NE(other, nullptr);
    kbase->rootGroup()->setUUID();
    other->rootGroup()->setUUID();
    // Adds the second database to the open ones, so that the script can find it in app.databases;
    // it is removed again below.
    KBase2::addKBase(other);
    KBase2::CreateOptions o;
    o.type = PlainTextType;
    o.name = QStringLiteral("Carried");
    o.text = QStringLiteral("carried words");
    o.group = kbase->rootGroup();
    KRecord* carried = kbase->createTextOfType(o);
    ASSERT_NE(carried, nullptr);
    // Picks an open database by the end of its path, such as 'Mirror.zrBase2'. The text is put in
    // front of both scripts, so each defines the function for itself.
    const QString find = QStringLiteral(
        "function db(p) { return app.databases.filter(function (d) { return d.path.endsWith(p); })[0]; } ");

    bool failed = true;
    EXPECT_FALSE(run(find + QStringLiteral("app.synchronizeFromDatabaseToDatabase(db('Work.zrBase2'), 'nothing')"),
                     &failed).toBool());
    // The refused call must not have copied anything, and this has to be checked before the valid
    // call makes the copy.
    EXPECT_EQ(other->recordWithUUID(carried->UUID()), nullptr);
    const QJSValue done =
        run(find + QStringLiteral("app.synchronizeFromDatabaseToDatabase(db('Work.zrBase2'), db('Mirror.zrBase2'))"),
            &failed);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(done.toBool());
    // The copy keeps the UUID of its original, which is how it is found in the other database.
    KRecord* copy = other->recordWithUUID(carried->UUID());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->title(), QStringLiteral("Carried"));
    KBase2::removeKBase(other);
    ImportServices::setShared(nullptr);
    MaintenanceServices::setShared(nullptr);
}

} // namespace
