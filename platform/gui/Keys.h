#pragma once
// Keys, modifiers and drag operations: the one table between the numbers the
// program stores, compares and exchanges (the platform's modifier masks, key
// characters and drag-operation bits) and Qt's.
//
// Modifiers: Command is Ctrl, Option is Alt, Control is Meta (the key
// labelled Super or Windows on most keyboards), Shift is Shift.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtCore/Qt>
#include <QtGui/QKeySequence>

#include <functional>
#include <optional>

class QKeyEvent;
class QInputEvent;

namespace platform {

// --- Modifier masks -----------------------------------------------------------

enum ModifierFlag : quint32 {
    AlphaShiftKeyMask = 0x00010000, // caps lock (never reported by Qt)
    ShiftKeyMask = 0x00020000,
    ControlKeyMask = 0x00040000,
    AlternateKeyMask = 0x00080000, // Option
    CommandKeyMask = 0x00100000,
    NumericPadKeyMask = 0x00200000,
    HelpKeyMask = 0x00400000,
    FunctionKeyMask = 0x00800000,
    DeviceIndependentModifierFlagsMask = 0xFFFF0000,
    // Shift, Control, Option and Command: what key handlers compare.
    StandardModifiersMask = 0x001E0000,
};

// The masks of Qt's modifiers, and back (bits Qt has no modifier for are
// dropped).
quint32 modifierFlags(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers qtModifiers(quint32 flags);

// The modifiers held now: the state Qt last saw in an input event, or the
// source set for tests.
quint32 currentModifierFlags();
void setModifierFlagsSource(std::function<quint32()> source); // empty: Qt's state

// Shift, Command or Control held (Option alone is not a selection or menu
// modifier).
bool selectionOrMenuModifiersPressed(quint32 flags);
bool selectionOrMenuModifiersPressed(); // with currentModifierFlags()

// The event's flags limited to Shift, Control, Option and Command.
quint32 standardModifierFlags(const QInputEvent* event);

// --- Key characters -----------------------------------------------------------

enum KeyCharacter : char16_t {
    EnterCharacter = 3, // the keypad's Enter
    BackspaceCharacter = 8,
    TabCharacter = 9,
    NewlineCharacter = 10,
    CarriageReturnCharacter = 13, // Return
    BackTabCharacter = 25,
    EscapeCharacter = 27,
    SpaceCharacter = 32,
    DeleteCharacter = 127, // the key labelled Backspace
    UpArrowFunctionKey = 0xF700,
    DownArrowFunctionKey = 0xF701,
    LeftArrowFunctionKey = 0xF702,
    RightArrowFunctionKey = 0xF703,
    F1FunctionKey = 0xF704, // F1 to F35 follow one by one
    InsertFunctionKey = 0xF727,
    DeleteFunctionKey = 0xF728, // forward delete, the key labelled Delete
    HomeFunctionKey = 0xF729,
    BeginFunctionKey = 0xF72A,
    EndFunctionKey = 0xF72B,
    PageUpFunctionKey = 0xF72C,
    PageDownFunctionKey = 0xF72D,
    PrintScreenFunctionKey = 0xF72E,
    ScrollLockFunctionKey = 0xF72F,
    PauseFunctionKey = 0xF730,
    MenuFunctionKey = 0xF735,
    HelpFunctionKey = 0xF746,
};

// The key's character as key handlers compare it: the table above for the
// special keys, else the first character the key types ignoring every
// modifier but Shift ("a", "A" with Shift, "1"); 0 for a key that types
// nothing (a modifier alone).
char16_t pressedKey(const QKeyEvent* event);
char16_t pressedKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
// The Qt key of a key character (0 when it has none).
int qtKeyForCharacter(char16_t character);

// A menu item's key equivalent (a character, upper case meaning Shift as
// well) with its modifier mask, as a key sequence; and back. An empty
// equivalent gives an empty sequence.
QKeySequence keySequence(const QString& keyEquivalent, quint32 modifierMask);
QString keyEquivalent(const QKeySequence& sequence, quint32* modifierMask = nullptr);

// --- Drag operations ------------------------------------------------------------

enum DragOperation : quint32 {
    DragOperationNone = 0,
    DragOperationCopy = 1,
    DragOperationLink = 2,
    DragOperationGeneric = 4,
    DragOperationPrivate = 8,
    DragOperationMove = 16,
    DragOperationDelete = 32,
    DragOperationEvery = 0xFFFFFFFF,
};

// Masks (what a source allows): copy and link map one to one; move and
// generic both mean Qt's move; private and delete have no Qt action.
Qt::DropActions dropActionsForDragOperationMask(quint32 mask);
// Qt's move allows move and generic.
quint32 dragOperationMaskForDropActions(Qt::DropActions actions);
// One operation (what a destination chose): of several bits the first of
// move (or generic), copy, link; none for private and delete alone.
Qt::DropAction dropActionForDragOperation(quint32 operation);
quint32 dragOperationForDropAction(Qt::DropAction action);

// --- Mouse and beep ---------------------------------------------------------------

// The mouse pointer in global coordinates, outside the event stream.
QPoint mouseLocation();

// The system beep; counted, so tests can see that a command beeped.
void beep();
quint64 beepCount();

} // namespace platform
