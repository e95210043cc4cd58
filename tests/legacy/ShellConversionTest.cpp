// The start-up offer of the shell with the real conversion behind it: an
// old default database "Zaro" in the data folder becomes the new default
// database, and a conversion that fails leaves the offer for the next start.

#include "tests/legacy/LegacySupport.h"
#include "tests/shell/ShellFixtures.h"

#include "Classes/text/StandardDirectories.h"
#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/exchange/legacy/KBase1.h"
#include "Zaro/app/shell/LegacyShellHooks.h"
#include "Zaro/exchange/maintenance/MaintenanceServices.h"
#include "Zaro/exchange/wiring/ExchangeServices.h"
#include "Zaro/record/KRecord.h"

#include <gtest/gtest.h>

using namespace legacytest;

namespace {

// Puts the real exchange services and legacy hooks behind the shell's delegate, so that a launch
// runs the actual conversion on a package written to disk. The test goes through write, launch and
// check twice, first with a damaged package and then with an intact one. The delegate is replaced
// for each round, so its hooks have to be installed again each time. In TearDown the databases
// close before the shared services are taken away.
class ShellConversion : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        installExchangeServices();
        installLegacyHooks(delegate->hooks());
        delegate->hooks().isApplicationHidden = [] { return true; };
    }
    void TearDown() override
    {
        KBase2::closeDatabases();
        ImportServices::setShared(nullptr);
        MaintenanceServices::setShared(nullptr);
        ShellTest::TearDown();
    }
    ScriptedInteraction interaction;
};

TEST_F(ShellConversion, TheOldDefaultDatabaseBecomesTheNewOneOrIsOfferedAgain)
{
    struct Case {
        const char* name;
        bool damaged;
    };
    for (const Case c : {Case{"damaged", true}, Case{"converted", false}}) {
        SCOPED_TRACE(c.name);
        const QString old = pathInApplicationSupportDirectory(QStringLiteral("Zaro"));
        QDir(old).removeRecursively();
        OldPackageWriter w;
        const quint32 note =
            w.document(QStringLiteral("Old note"), 0, w.text(QStringLiteral("kept")));
        w.finish({note}, {QString(), QString(), QString(), QStringLiteral("My old database")});
        ASSERT_TRUE(w.write(old));
        if (c.damaged) zarotest::writeFile(old + QStringLiteral("/Zaro-4.database"), "ZRN1");
        // Taken after the damage, so the comparison below asks in both rounds whether the launch
        // left the old folder alone.
        const auto before = snapshot(old);

        // The flag lives in the settings and not in the delegate, so a new delegate alone would
        // not give a fresh start.
        defaults->removeObjectForKey(QStringLiteral("DidUpgradeOldDatabase"));
        KBase2::closeDatabases();
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        installLegacyHooks(delegate->hooks());
        delegate->hooks().isApplicationHidden = [] { return true; };
        interaction.alerts.clear();
        interaction.answers = {0}; // "OK"
        delegate->applicationDidFinishLaunching();

        ASSERT_FALSE(interaction.alerts.empty());
        EXPECT_EQ(interaction.alerts[0].title, QStringLiteral("Zaro"));
        EXPECT_EQ(defaults->boolForKey(QStringLiteral("DidUpgradeOldDatabase")), !c.damaged);
        EXPECT_EQ(snapshot(old), before);
        KBase2* current = KBase2::currentKBase();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->path(), ZaroDelegate::defaultDatabasePath());
        const QList<KRecord*> found =
            current->rootGroup()->childrenWhoseTitleIsEqualToString(QStringLiteral("Old note"));
        // A failed conversion still leaves a current database at the default path, but the old
        // note is not in it.
        EXPECT_EQ(found.size(), c.damaged ? 0 : 1);
        if (!c.damaged) {
            EXPECT_EQ(current->name(), QStringLiteral("My old database"));
            // value(0) answers null for an empty list, so a missing note fails the comparison
            // instead of being dereferenced.
            EXPECT_EQ(found.value(0) ? found.value(0)->plainText() : QString(),
                      QStringLiteral("kept"));
        }
        KBase2::closeDatabases();
        delegate.reset();
        // The default database of the failed round is removed, so that the converted round does
        // not find one at that path.
        if (c.damaged) QDir(ZaroDelegate::defaultDatabasePath()).removeRecursively();
    }
}

} // namespace
