// The one table between Qt's keys, modifiers and drop actions and the
// numbers the program compares and stores.

#include "platform/gui/Keys.h"

#include <QtGui/QKeyEvent>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Holds the translation between Qt's values and the program's numbers to fixed results, for
// modifiers, pressed keys, shortcuts and drop actions. Each table has a struct for one named case,
// a fixture class that carries it as a parameter and a test body that runs once per case.
// Modifiers and shortcuts are translated there and back, so the two directions can't drift apart.
// The source of the current modifiers is shared state, which its test puts back, and the beep
// counter is compared only with its own earlier value.
struct ModifierCase {
    const char* name;
    Qt::KeyboardModifiers qt;
    quint32 flags;
};

void PrintTo(const ModifierCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModifierTable : public ::testing::TestWithParam<ModifierCase> {};

TEST_P(ModifierTable, MapsBothWays)
{
    const ModifierCase& c = GetParam();
    EXPECT_EQ(modifierFlags(c.qt), c.flags);
    EXPECT_EQ(qtModifiers(c.flags), c.qt);
}

// Ctrl goes with Command and Meta with Control, so the names cross over. Flags combine bit by bit:
// 0x00020000 for Shift and 0x00100000 for Ctrl make 0x00120000. The numbers are written out, so a
// changed constant fails here.
INSTANTIATE_TEST_SUITE_P(
    Keys, ModifierTable,
    ::testing::Values(ModifierCase{"none", Qt::NoModifier, 0},
                      ModifierCase{"Ctrl_is_Command", Qt::ControlModifier, 0x00100000},
                      ModifierCase{"Alt_is_Option", Qt::AltModifier, 0x00080000},
                      ModifierCase{"Meta_is_Control", Qt::MetaModifier, 0x00040000},
                      ModifierCase{"Shift", Qt::ShiftModifier, 0x00020000},
                      ModifierCase{"Keypad", Qt::KeypadModifier, 0x00200000},
                      ModifierCase{"Shift_Ctrl", Qt::ShiftModifier | Qt::ControlModifier,
                                   0x00120000},
                      ModifierCase{"all_four",
                                   Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                       Qt::MetaModifier,
                                   0x001E0000}),
    zarotest::ParamName());

TEST(Keys, FlagsQtHasNoModifierForAreDropped)
{
    // Qt has no modifier for these three, so the way from flags to Qt loses them without an error.
    EXPECT_EQ(qtModifiers(AlphaShiftKeyMask | HelpKeyMask | FunctionKeyMask), Qt::NoModifier);
}

struct SelectionCase {
    const char* name;
    quint32 flags;
    bool pressed;
};

void PrintTo(const SelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectionModifiers : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionModifiers, AreShiftCommandAndControl)
{
    EXPECT_EQ(selectionOrMenuModifiersPressed(GetParam().flags), GetParam().pressed);
}

// One of Shift, Command and Control is enough. Option alone does not count, but it does not get in
// the way of Shift either.
INSTANTIATE_TEST_SUITE_P(Keys, SelectionModifiers,
                         ::testing::Values(SelectionCase{"none", 0, false},
                                           SelectionCase{"Shift", ShiftKeyMask, true},
                                           SelectionCase{"Command", CommandKeyMask, true},
                                           SelectionCase{"Control", ControlKeyMask, true},
                                           SelectionCase{"Option", AlternateKeyMask, false},
                                           SelectionCase{"Keypad", NumericPadKeyMask, false},
                                           SelectionCase{"Option_Shift",
                                                         AlternateKeyMask | ShiftKeyMask, true}),
                         zarotest::ParamName());

TEST(Keys, CurrentModifiersComeFromTheSourceSetForTests)
{
    setModifierFlagsSource([] { return quint32(ControlKeyMask); });
    EXPECT_TRUE(selectionOrMenuModifiersPressed());
    EXPECT_EQ(currentModifierFlags(), quint32(ControlKeyMask));
    // Changing the source must take effect at the next call, so the modifiers can't be remembered
    // from the call before.
    setModifierFlagsSource([] { return quint32(AlternateKeyMask); });
    EXPECT_FALSE(selectionOrMenuModifiersPressed());
    // An empty function takes the test source away; left in place, it would report Option as held
    // down to whatever runs next.
    setModifierFlagsSource({});
}

// text is UTF-8, as the key event would carry it, and character the one UTF-16 unit that handlers
// compare, with 0 for none.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    char16_t character;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class PressedKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PressedKey, IsTheCharacterHandlersCompare)
{
    const KeyCase& c = GetParam();
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
    // As integers, control characters and private codes can be read in a failure message.
    EXPECT_EQ(int(pressedKey(&event)), int(c.character));
}

// The key decides before the text where the two disagree: Return and Enter both carry "\r" but
// give 13 and 3, and Delete carries 127 but gives 0xF728, since 127 belongs to Backspace. Function
// keys are numbered in a row, so F12 is 0xF704 + 11 = 0xF70F. Letters follow the text, which turns
// "a" into "A" with Shift, and the two bytes of the umlaut decode to the single unit 0xE4.
INSTANTIATE_TEST_SUITE_P(
    Keys, PressedKey,
    ::testing::Values(KeyCase{"Return", Qt::Key_Return, Qt::NoModifier, "\r", 13},
                      KeyCase{"Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", 3},
                      KeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", 127},
                      KeyCase{"Delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", 0xF728},
                      KeyCase{"Home", Qt::Key_Home, Qt::NoModifier, "", 0xF729},
                      KeyCase{"End", Qt::Key_End, Qt::NoModifier, "", 0xF72B},
                      KeyCase{"PageUp", Qt::Key_PageUp, Qt::NoModifier, "", 0xF72C},
                      KeyCase{"PageDown", Qt::Key_PageDown, Qt::NoModifier, "", 0xF72D},
                      KeyCase{"Up", Qt::Key_Up, Qt::NoModifier, "", 0xF700},
                      KeyCase{"Right", Qt::Key_Right, Qt::NoModifier, "", 0xF703},
                      KeyCase{"F1", Qt::Key_F1, Qt::NoModifier, "", 0xF704},
                      KeyCase{"F12", Qt::Key_F12, Qt::NoModifier, "", 0xF70F},
                      KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", 27},
                      KeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, "\t", 9},
                      KeyCase{"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, "", 25},
                      KeyCase{"space", Qt::Key_Space, Qt::NoModifier, " ", 32},
                      KeyCase{"letter", Qt::Key_A, Qt::NoModifier, "a", 'a'},
                      KeyCase{"letter_with_Shift", Qt::Key_A, Qt::ShiftModifier, "A", 'A'},
                      // Ctrl makes the text a control character; the key stays 'w'.
                      KeyCase{"letter_with_Ctrl", Qt::Key_W, Qt::ControlModifier, "\x17", 'w'},
                      KeyCase{"digit", Qt::Key_1, Qt::NoModifier, "1", '1'},
                      KeyCase{"umlaut", Qt::Key_Adiaeresis, Qt::NoModifier, "\xc3\xa4", 0xE4},
                      KeyCase{"modifier_alone", Qt::Key_Shift, Qt::ShiftModifier, "", 0}),
    zarotest::ParamName());

struct EquivalentCase {
    const char* name;
    const char* equivalent;
    quint32 mask;
    QKeySequence sequence;
};

void PrintTo(const EquivalentCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyEquivalents : public ::testing::TestWithParam<EquivalentCase> {};

TEST_P(KeyEquivalents, BecomeKeySequencesAndBack)
{
    const EquivalentCase& c = GetParam();
    EXPECT_EQ(keySequence(QString::fromUtf8(c.equivalent), c.mask), c.sequence);
    // Starting with all bits set shows whether the mask is really assigned; bits that were only
    // added would leave it full.
    quint32 mask = 0xFFFFFFFF;
    // Text and mask are not compared directly, because "W" with Command and "w" with Command and
    // Shift mean the same shortcut. Only the sequence they lead back to has to agree.
    const QString back = keyEquivalent(c.sequence, &mask);
    // An upper-case letter carries the Shift itself.
    EXPECT_EQ(keySequence(back, mask), c.sequence);
}

// The capital W brings in Shift although its mask names only Command.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEquivalents,
    ::testing::Values(
        EquivalentCase{"Command_w", "w", CommandKeyMask, QKeySequence(Qt::CTRL | Qt::Key_W)},
        EquivalentCase{"upper_W_means_Shift", "W", CommandKeyMask,
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
        EquivalentCase{"Option_Command_f", "f", CommandKeyMask | AlternateKeyMask,
                       QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)},
        EquivalentCase{"Control_key", "k", ControlKeyMask, QKeySequence(Qt::META | Qt::Key_K)},
        EquivalentCase{"Command_Return", "\r", CommandKeyMask,
                       QKeySequence(Qt::CTRL | Qt::Key_Return)},
        EquivalentCase{"Command_plus", "+", CommandKeyMask, QKeySequence(Qt::CTRL | Qt::Key_Plus)}),
    zarotest::ParamName());

TEST(Keys, AnEmptyKeyEquivalentIsNoShortcut)
{
    // A modifier without a key is not enough for a shortcut.
    EXPECT_TRUE(keySequence(QString(), CommandKeyMask).isEmpty());
    // The old value must be overwritten with 0 even when there is no shortcut to describe, so a
    // caller never reads a stale mask.
    quint32 mask = 7;
    EXPECT_TRUE(keyEquivalent(QKeySequence(), &mask).isEmpty());
    EXPECT_EQ(mask, 0u);
}

struct DragCase {
    const char* name;
    quint32 mask;
    Qt::DropActions actions;
};

void PrintTo(const DragCase& c, std::ostream* os)
{
    *os << c.name;
}

class DragMasks : public ::testing::TestWithParam<DragCase> {};

TEST_P(DragMasks, MapToDropActions)
{
    EXPECT_EQ(dropActionsForDragOperationMask(GetParam().mask), GetParam().actions);
}

// Generic and move, 4 and 16, both become Qt's move, so copy and move is 1 + 16 = 17. The bits 8
// and 32 have no counterpart and vanish, which is why the full mask gives just three actions.
INSTANTIATE_TEST_SUITE_P(
    Keys, DragMasks,
    ::testing::Values(DragCase{"none", 0, Qt::IgnoreAction},
                      DragCase{"copy", 1, Qt::CopyAction}, DragCase{"link", 2, Qt::LinkAction},
                      DragCase{"generic_is_move", 4, Qt::MoveAction},
                      DragCase{"private_has_no_action", 8, Qt::IgnoreAction},
                      DragCase{"move", 16, Qt::MoveAction},
                      DragCase{"delete_has_no_action", 32, Qt::IgnoreAction},
                      DragCase{"copy_move", 17, Qt::CopyAction | Qt::MoveAction},
                      DragCase{"every", 0xFFFFFFFF,
                               Qt::CopyAction | Qt::MoveAction | Qt::LinkAction}),
    zarotest::ParamName());

TEST(Keys, DropActionsAllowMoveAndGeneric)
{
    // The way back is wider: move allows both 4 and 16, so a mask of 17 turned into actions and
    // back comes out as 1 + 4 + 16 = 21.
    EXPECT_EQ(dragOperationMaskForDropActions(Qt::CopyAction | Qt::MoveAction), 1u | 4u | 16u);
    EXPECT_EQ(dragOperationMaskForDropActions(Qt::LinkAction), 2u);
    EXPECT_EQ(dragOperationMaskForDropActions(Qt::IgnoreAction), 0u);
}

TEST(Keys, OneChosenOperationPrefersMoveThenCopyThenLink)
{
    // A drop carries out one action, so a mask with several bits needs a fixed order of choice.
    EXPECT_EQ(dropActionForDragOperation(DragOperationCopy | DragOperationMove), Qt::MoveAction);
    EXPECT_EQ(dropActionForDragOperation(DragOperationCopy | DragOperationLink), Qt::CopyAction);
    EXPECT_EQ(dropActionForDragOperation(DragOperationLink), Qt::LinkAction);
    EXPECT_EQ(dropActionForDragOperation(DragOperationGeneric), Qt::MoveAction);
    EXPECT_EQ(dropActionForDragOperation(DragOperationDelete), Qt::IgnoreAction);
    // A single chosen action gives one bit, so move is 16 here without the generic 4 that the mask
    // of allowed actions includes.
    EXPECT_EQ(dragOperationForDropAction(Qt::MoveAction), 16u);
    EXPECT_EQ(dragOperationForDropAction(Qt::TargetMoveAction), 16u);
    EXPECT_EQ(dragOperationForDropAction(Qt::IgnoreAction), 0u);
}

TEST(Keys, BeepsAreCounted)
{
    // The counter runs on through the whole process, so only the difference says anything.
    const quint64 before = beepCount();
    beep();
    beep();
    EXPECT_EQ(beepCount(), before + 2);
}

} // namespace
