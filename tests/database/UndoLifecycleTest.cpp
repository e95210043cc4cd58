// The undo history over a database's life: fresh at every opening, absent
// when read-only, gone after closing and after a repair.

#include "OpenCloseSupport.h"

namespace {

using namespace dbtest;

TEST_F(OpenCloseTest, EveryOpeningStartsAnEmptyHistory)
{
    const QString package = path("History.zrBase2");
    KBase2* kbase = open(package);
    ASSERT_TRUE(kbase->isValid());
    ASSERT_TRUE(kbase->undoBuffer() && kbase->redoBuffer());
    EXPECT_FALSE(kbase->canUndo());
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(kbase->rootGroup(), "Label"));
    ASSERT_TRUE(kbase->canUndo());

    // Set up again on the same brain: the old history is dropped.
    ASSERT_TRUE(kbase->initKBase(false) == false);
    EXPECT_FALSE(kbase->canUndo());
    ASSERT_TRUE(kbase->undoBuffer());

    ASSERT_TRUE(kbase->pushPropertiesOfRecord(kbase->rootGroup(), "Label"));
    kbase->willCloseDatabase(KBase2::kCloseAtQuit);
    kbase->closeAndInvalidateDatabase(false);
    EXPECT_FALSE(kbase->undoBuffer());
    KBase2* again = open(package);
    ASSERT_TRUE(again->isValid());
    EXPECT_FALSE(again->canUndo());
    EXPECT_TRUE(again->undoMenuItemTitle().isNull());

    // Read-only: no lists at all.
    again->willCloseDatabase(KBase2::kCloseAtQuit);
    again->closeAndInvalidateDatabase(false);
    owned.push_back(KBase2::KBase());
    KBase2* readOnly = owned.back().get();
    ASSERT_TRUE(readOnly->setUpWithBrain(openBrain(package, true), package,
                                         package + "/Files.noindex", true));
    readOnly->initKBase(false);
    ASSERT_TRUE(readOnly->isValid() && readOnly->readOnly());
    EXPECT_FALSE(readOnly->undoBuffer());
    EXPECT_FALSE(readOnly->pushPropertiesOfRecord(readOnly->rootGroup(), "Label"));
}

TEST_F(OpenCloseTest, ARepairEmptiesTheHistory)
{
    KBase2* kbase = open(path("Repaired.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(kbase->rootGroup(), "Label"));
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(kbase->rootGroup(), "Locking"));
    ASSERT_TRUE(kbase->undo());
    ASSERT_TRUE(kbase->canUndo() && kbase->canRedo());
    kbase->repairDatabaseAndAddOrphanedFiles({}, nullptr);
    EXPECT_FALSE(kbase->canUndo());
    EXPECT_FALSE(kbase->canRedo());
    // The lists stay, empty: the next change can be undone.
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(kbase->rootGroup(), "Label"));
    EXPECT_TRUE(kbase->canUndo());
}

} // namespace
