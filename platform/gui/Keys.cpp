/*
 * Translates modifiers, key codes, menu key equivalents and drag operations between Qt's values
 * and the program's masks and characters, in both directions. Two constant tables cover modifiers
 * and special keys; letters, function keys and other characters are worked out from their codes.
 * Key equivalents are built on the same conversions, with Shift folded into the case of a letter.
 * The only changing state is the replaceable source of modifier flags and the beep counter.
 */
#include "platform/gui/Keys.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <atomic>

namespace platform {
namespace {

struct ModifierPair {
    Qt::KeyboardModifier qt;
    quint32 flag;
};

// The one modifier table.
constexpr ModifierPair kModifiers[] = {
    {Qt::ShiftModifier, ShiftKeyMask},
    {Qt::ControlModifier, CommandKeyMask},
    {Qt::AltModifier, AlternateKeyMask},
    {Qt::MetaModifier, ControlKeyMask},
    {Qt::KeypadModifier, NumericPadKeyMask},
};

// Both look-ups stop at the first match, so each key and each character may appear in one row
// only.
struct KeyPair {
    int qt;
    char16_t character;
};

// The one key table: special keys and their characters.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Return, CarriageReturnCharacter},
    {Qt::Key_Enter, EnterCharacter},
    {Qt::Key_Tab, TabCharacter},
    {Qt::Key_Backtab, BackTabCharacter},
    {Qt::Key_Escape, EscapeCharacter},
    {Qt::Key_Space, SpaceCharacter},
    {Qt::Key_Backspace, DeleteCharacter},
    {Qt::Key_Delete, DeleteFunctionKey},
    {Qt::Key_Insert, InsertFunctionKey},
    {Qt::Key_Up, UpArrowFunctionKey},
    {Qt::Key_Down, DownArrowFunctionKey},
    {Qt::Key_Left, LeftArrowFunctionKey},
    {Qt::Key_Right, RightArrowFunctionKey},
    {Qt::Key_Home, HomeFunctionKey},
    {Qt::Key_End, EndFunctionKey},
    {Qt::Key_PageUp, PageUpFunctionKey},
    {Qt::Key_PageDown, PageDownFunctionKey},
    {Qt::Key_Print, PrintScreenFunctionKey},
    {Qt::Key_ScrollLock, ScrollLockFunctionKey},
    {Qt::Key_Pause, PauseFunctionKey},
    {Qt::Key_Menu, MenuFunctionKey},
    {Qt::Key_Help, HelpFunctionKey},
    {Qt::Key_Clear, BeginFunctionKey}, // keypad 5 without Num Lock
};

// Kept inside a function so that it is constructed on first use, whatever the order of static
// initialisation. An empty function means no replacement.
std::function<quint32()>& modifierSource()
{
    static std::function<quint32()> source;
    return source;
}

std::atomic<quint64> g_beeps{0};

} // namespace

// Ctrl with Shift gives 0x00100000 | 0x00020000 = 0x00120000.
quint32 modifierFlags(Qt::KeyboardModifiers modifiers)
{
    quint32 flags = 0;
    for (const ModifierPair& m : kModifiers)
        if (modifiers & m.qt) flags |= m.flag;
    return flags;
}

Qt::KeyboardModifiers qtModifiers(quint32 flags)
{
    Qt::KeyboardModifiers modifiers;
    for (const ModifierPair& m : kModifiers)
        if (flags & m.flag) modifiers |= m.qt;
    return modifiers;
}

quint32 currentModifierFlags()
{
    // The replacement wins over Qt's state for as long as it is set.
    if (modifierSource()) return modifierSource()();
    return modifierFlags(QGuiApplication::keyboardModifiers());
}

void setModifierFlagsSource(std::function<quint32()> source)
{
    modifierSource() = std::move(source);
}

bool selectionOrMenuModifiersPressed(quint32 flags)
{
    return (flags & (ShiftKeyMask | CommandKeyMask | ControlKeyMask)) != 0;
}

bool selectionOrMenuModifiersPressed()
{
    return selectionOrMenuModifiersPressed(currentModifierFlags());
}

quint32 standardModifierFlags(const QInputEvent* event)
{
    if (!event) return 0;
    // The mask also drops the keypad bit, so Shift on a keypad key, 0x00220000, compares equal to
    // plain Shift, 0x00020000.
    return modifierFlags(event->modifiers()) & StandardModifiersMask;
}

// The order of the tests matters: table and function keys come first, so that the text Qt reports
// for Return or Tab is not consulted, then letters by key code, and only then the typed text.
char16_t pressedKey(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    for (const KeyPair& k : kKeys)
        if (k.qt == qtKey) return k.character;
    // F5 becomes 0xF704 + 4 = 0xF708; F35 ends at 0xF726, just below InsertFunctionKey.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F35)
        return char16_t(F1FunctionKey + (qtKey - Qt::Key_F1));
    const bool shift = modifiers & Qt::ShiftModifier;
    // Letters ignore the text, because Ctrl+A types the control character 1 and Caps Lock changes
    // the case; here both still give "a".
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        const char16_t lower = char16_t('a' + (qtKey - Qt::Key_A));
        return shift ? char16_t(lower - 'a' + 'A') : lower;
    }
    // What the key types, unless the modifiers turned it into a control
    // character.
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F)
        return text.at(0).unicode();
    // Qt's codes in this range equal the ASCII characters, so a digit is still found when Ctrl
    // leaves the text empty.
    if (qtKey >= 0x20 && qtKey < 0x7F) return char16_t(qtKey);
    // Qt names Latin-1 letters by their upper-case code: 0xC4 without Shift gives 0xE4.
    if (qtKey >= 0xA0 && qtKey <= 0xFF) {
        const QChar c{char16_t(qtKey)};
        return shift ? c.toUpper().unicode() : c.toLower().unicode();
    }
    return 0;
}

char16_t pressedKey(const QKeyEvent* event)
{
    if (!event) return 0;
    return pressedKey(event->key(), event->modifiers(), event->text());
}

int qtKeyForCharacter(char16_t character)
{
    for (const KeyPair& k : kKeys)
        if (k.character == character) return k.qt;
    if (character >= F1FunctionKey && character < F1FunctionKey + 35)
        return Qt::Key_F1 + (character - F1FunctionKey);
    // Newline and character 8 are accepted in this direction only; pressedKey gives 13 and 127 for
    // the keys returned here.
    if (character == NewlineCharacter) return Qt::Key_Return;
    if (character == BackspaceCharacter) return Qt::Key_Backspace;
    if (character >= 'a' && character <= 'z') return Qt::Key_A + (character - 'a');
    if (character > 0x20 && character < 0x7F) return character;
    if (character >= 0xA0) return QChar(character).toUpper().unicode();
    return 0;
}

// Uses the first character only. "A" with the Command mask becomes Ctrl+Shift+A, the same as "a"
// with Command and Shift.
QKeySequence keySequence(const QString& keyEquivalent, quint32 modifierMask)
{
    if (keyEquivalent.isEmpty()) return QKeySequence();
    const char16_t c = keyEquivalent.at(0).unicode();
    int key = qtKeyForCharacter(c);
    if (!key) return QKeySequence();
    quint32 flags = modifierMask;
    // An upper-case letter is typed with Shift.
    if (QChar(c).isLetter() && QChar(c).isUpper()) {
        flags |= ShiftKeyMask;
        key = qtKeyForCharacter(QChar(c).toLower().unicode());
    }
    return QKeySequence(QKeyCombination(qtModifiers(flags & StandardModifiersMask), Qt::Key(key)));
}

// The reverse of keySequence, for the first combination of the sequence. Ctrl+Shift+A gives "A"
// and 0x00100000, Shift having moved into the case; Shift+F5 keeps its Shift bit, as a function
// key has no case.
QString keyEquivalent(const QKeySequence& sequence, quint32* modifierMask)
{
    // Cleared first, so the early returns leave the caller a defined mask.
    if (modifierMask) *modifierMask = 0;
    if (sequence.isEmpty()) return QString();
    const QKeyCombination combination = sequence[0];
    quint32 flags = modifierFlags(combination.keyboardModifiers()) & StandardModifiersMask;
    char16_t c = pressedKey(int(combination.key()), Qt::NoModifier, QString());
    if (!c) return QString();
    if (QChar(c).isLetter() && (flags & ShiftKeyMask)) {
        c = QChar(c).toUpper().unicode();
        flags &= ~quint32(ShiftKeyMask);
    }
    if (modifierMask) *modifierMask = flags;
    return QString(QChar(c));
}

Qt::DropActions dropActionsForDragOperationMask(quint32 mask)
{
    Qt::DropActions actions;
    if (mask & DragOperationCopy) actions |= Qt::CopyAction;
    if (mask & DragOperationLink) actions |= Qt::LinkAction;
    if (mask & (DragOperationMove | DragOperationGeneric)) actions |= Qt::MoveAction;
    return actions;
}

// Not an exact inverse: a mask of copy and move, 17, becomes Qt's copy and move and returns as 21,
// with generic added.
quint32 dragOperationMaskForDropActions(Qt::DropActions actions)
{
    quint32 mask = 0;
    if (actions & Qt::CopyAction) mask |= DragOperationCopy;
    if (actions & Qt::LinkAction) mask |= DragOperationLink;
    if (actions & (Qt::MoveAction | Qt::TargetMoveAction))
        mask |= DragOperationMove | DragOperationGeneric;
    return mask;
}

Qt::DropAction dropActionForDragOperation(quint32 operation)
{
    // A mask of 19 (copy, link and move) gives move, because this test comes first.
    if (operation & (DragOperationMove | DragOperationGeneric)) return Qt::MoveAction;
    if (operation & DragOperationCopy) return Qt::CopyAction;
    if (operation & DragOperationLink) return Qt::LinkAction;
    return Qt::IgnoreAction;
}

quint32 dragOperationForDropAction(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return DragOperationCopy;
    case Qt::LinkAction:
        return DragOperationLink;
    case Qt::MoveAction:
    case Qt::TargetMoveAction:
        // A single operation is wanted here, so move is returned without the generic bit.
        return DragOperationMove;
    default:
        return DragOperationNone;
    }
}

QPoint mouseLocation()
{
    return QCursor::pos();
}

void beep()
{
    ++g_beeps;
    QApplication::beep();
}

quint64 beepCount()
{
    return g_beeps.load();
}

} // namespace platform
