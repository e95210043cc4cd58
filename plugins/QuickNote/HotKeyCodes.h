#pragma once
// The stored form of a hot key and its translations. A hot key is kept as
// a virtual key code of a fixed US layout (A = 0, S = 1, ..., N = 45)
// and a modifier mask (command 0x0100, shift 0x0200, option 0x0800,
// control 0x1000), so stored settings keep their meaning. Command is Ctrl,
// Option is Alt and Control is Meta (Super), as everywhere in the program.

#include <QtCore/QString>
#include <QtCore/Qt>
#include <QtCore/QtGlobal>

#include <initializer_list>

namespace hotkeys {

inline constexpr quint32 kCmdKey = 0x0100;
inline constexpr quint32 kShiftKey = 0x0200;
inline constexpr quint32 kAlphaLock = 0x0400;
inline constexpr quint32 kOptionKey = 0x0800;
inline constexpr quint32 kControlKey = 0x1000;

// The X core protocol's modifier bits.
inline constexpr quint16 kXShiftMask = 0x0001;
inline constexpr quint16 kXLockMask = 0x0002;
inline constexpr quint16 kXControlMask = 0x0004;
inline constexpr quint16 kXMod1Mask = 0x0008; // Alt
inline constexpr quint16 kXMod2Mask = 0x0010; // NumLock on nearly every layout
inline constexpr quint16 kXMod4Mask = 0x0040; // Super

struct ModifierRow {
    quint32 mask;
    Qt::KeyboardModifier qt;
    quint16 x;
};
inline constexpr ModifierRow kModifierTable[] = {
    {kCmdKey, Qt::ControlModifier, kXControlMask},
    {kShiftKey, Qt::ShiftModifier, kXShiftMask},
    {kOptionKey, Qt::AltModifier, kXMod1Mask},
    {kControlKey, Qt::MetaModifier, kXMod4Mask},
};

inline Qt::KeyboardModifiers qtModifiersForMask(quint32 mask)
{
    Qt::KeyboardModifiers modifiers;
    for (const ModifierRow& row : kModifierTable)
        if (mask & row.mask) modifiers |= row.qt;
    return modifiers;
}

inline quint32 maskForQtModifiers(Qt::KeyboardModifiers modifiers)
{
    quint32 mask = 0;
    for (const ModifierRow& row : kModifierTable)
        if (modifiers & row.qt) mask |= row.mask;
    return mask;
}

inline quint16 xModifiersForMask(quint32 mask)
{
    quint16 x = 0;
    for (const ModifierRow& row : kModifierTable)
        if (mask & row.mask) x |= row.x;
    return x;
}

struct KeyRow {
    int code;       // virtual key code
    int qt;         // Qt::Key
    quint32 keysym; // X keysym of the unshifted key
};

// The keys a hot key can be made of.
inline constexpr KeyRow kKeyTable[] = {
    {0x00, Qt::Key_A, 'a'},
    {0x01, Qt::Key_S, 's'},
    {0x02, Qt::Key_D, 'd'},
    {0x03, Qt::Key_F, 'f'},
    {0x04, Qt::Key_H, 'h'},
    {0x05, Qt::Key_G, 'g'},
    {0x06, Qt::Key_Z, 'z'},
    {0x07, Qt::Key_X, 'x'},
    {0x08, Qt::Key_C, 'c'},
    {0x09, Qt::Key_V, 'v'},
    {0x0B, Qt::Key_B, 'b'},
    {0x0C, Qt::Key_Q, 'q'},
    {0x0D, Qt::Key_W, 'w'},
    {0x0E, Qt::Key_E, 'e'},
    {0x0F, Qt::Key_R, 'r'},
    {0x10, Qt::Key_Y, 'y'},
    {0x11, Qt::Key_T, 't'},
    {0x12, Qt::Key_1, '1'},
    {0x13, Qt::Key_2, '2'},
    {0x14, Qt::Key_3, '3'},
    {0x15, Qt::Key_4, '4'},
    {0x16, Qt::Key_6, '6'},
    {0x17, Qt::Key_5, '5'},
    {0x18, Qt::Key_Equal, '='},
    {0x19, Qt::Key_9, '9'},
    {0x1A, Qt::Key_7, '7'},
    {0x1B, Qt::Key_Minus, '-'},
    {0x1C, Qt::Key_8, '8'},
    {0x1D, Qt::Key_0, '0'},
    {0x1E, Qt::Key_BracketRight, ']'},
    {0x1F, Qt::Key_O, 'o'},
    {0x20, Qt::Key_U, 'u'},
    {0x21, Qt::Key_BracketLeft, '['},
    {0x22, Qt::Key_I, 'i'},
    {0x23, Qt::Key_P, 'p'},
    {0x24, Qt::Key_Return, 0xff0d},
    {0x25, Qt::Key_L, 'l'},
    {0x26, Qt::Key_J, 'j'},
    {0x27, Qt::Key_Apostrophe, '\''},
    {0x28, Qt::Key_K, 'k'},
    {0x29, Qt::Key_Semicolon, ';'},
    {0x2A, Qt::Key_Backslash, '\\'},
    {0x2B, Qt::Key_Comma, ','},
    {0x2C, Qt::Key_Slash, '/'},
    {0x2D, Qt::Key_N, 'n'},
    {0x2E, Qt::Key_M, 'm'},
    {0x2F, Qt::Key_Period, '.'},
    {0x30, Qt::Key_Tab, 0xff09},
    {0x31, Qt::Key_Space, ' '},
    {0x32, Qt::Key_QuoteLeft, '`'},
    {0x33, Qt::Key_Backspace, 0xff08},
    {0x35, Qt::Key_Escape, 0xff1b},
    {0x60, Qt::Key_F5, 0xffc2},
    {0x61, Qt::Key_F6, 0xffc3},
    {0x62, Qt::Key_F7, 0xffc4},
    {0x63, Qt::Key_F3, 0xffc0},
    {0x64, Qt::Key_F8, 0xffc5},
    {0x65, Qt::Key_F9, 0xffc6},
    {0x67, Qt::Key_F11, 0xffc8},
    {0x69, Qt::Key_F13, 0xffca},
    {0x6B, Qt::Key_F14, 0xffcb},
    {0x6D, Qt::Key_F10, 0xffc7},
    {0x6F, Qt::Key_F12, 0xffc9},
    {0x71, Qt::Key_F15, 0xffcc},
    {0x73, Qt::Key_Home, 0xff50},
    {0x74, Qt::Key_PageUp, 0xff55},
    {0x75, Qt::Key_Delete, 0xffff},
    {0x76, Qt::Key_F4, 0xffc1},
    {0x77, Qt::Key_End, 0xff57},
    {0x78, Qt::Key_F2, 0xffbf},
    {0x79, Qt::Key_PageDown, 0xff56},
    {0x7A, Qt::Key_F1, 0xffbe},
    {0x7B, Qt::Key_Left, 0xff51},
    {0x7C, Qt::Key_Right, 0xff53},
    {0x7D, Qt::Key_Down, 0xff54},
    {0x7E, Qt::Key_Up, 0xff52},
};

inline const KeyRow* keyRowForKeyCode(int code)
{
    for (const KeyRow& row : kKeyTable)
        if (row.code == code) return &row;
    return nullptr;
}

// -1 for a key without a virtual key code.
inline int keyCodeForQtKey(int qtKey)
{
    for (const KeyRow& row : kKeyTable)
        if (row.qt == qtKey) return row.code;
    return -1;
}

// 0 (no key) for an unknown code.
inline int qtKeyForKeyCode(int code)
{
    const KeyRow* row = keyRowForKeyCode(code);
    return row ? row->qt : 0;
}

// 0 (NoSymbol) for an unknown code.
inline quint32 keysymForKeyCode(int code)
{
    const KeyRow* row = keyRowForKeyCode(code);
    return row ? row->keysym : 0;
}

// Why this session can have no system-wide hot key (a Wayland session, no X
// display); null when it can.
inline QString globalHotKeyUnavailableReason()
{
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("Global hot keys are not available in a Wayland session.");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("Global hot keys need an X display.");
    return QString();
}

} // namespace hotkeys
