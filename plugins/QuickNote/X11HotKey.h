#pragma once
// X11HotKey: one system-wide hot key as a passive key grab on the X
// server's root window, on a connection of its own (so it works whatever
// platform plug-in Qt runs on). The grab is made with and without Caps
// Lock and Num Lock, so that neither lock stops the key. Wayland has no
// global grabs: there install() fails and unavailableReason() says why.

#include <QtCore/QObject>
#include <QtCore/QString>

class QSocketNotifier;
class X11HotKey;

// The event callback: hands an event of the connection to the hot key;
// 0 when it was the hot key's press or release, else -9874 (not handled).
extern "C" int ZRNEventHandlerCallback(const void* event, X11HotKey* hotKey);
struct xcb_connection_t;

class X11HotKey : public QObject {
    Q_OBJECT
public:
    // install()'s failures besides the X error codes (BadAccess 10: another
    // program holds the combination).
    static constexpr int kNoDisplay = -1;
    static constexpr int kUnknownKey = -2;

    explicit X11HotKey(QObject* parent = nullptr);
    ~X11HotKey() override;

    // Why this session can have no global hot key; null when it can.
    static QString unavailableReason();

    // Grabs the key (a stored virtual key code and modifier mask), replacing
    // the grab made before; 0 on success, else the error code, and no grab.
    int install(int keyCode, quint32 modifierMask);
    void uninstall();
    bool isInstalled() const { return m_keycode != 0; }
    // The X key code grabbed (0: none).
    quint8 keycode() const { return m_keycode; }

    // One event of the connection (an xcb_generic_event_t); YES when it
    // was the hot key's.
    bool handleEvent(const void* event);

signals:
    void pressed();
    void released();

private:
    bool connectDisplay();
    void readEvents();
    quint8 keycodeForKeysym(quint32 keysym);

    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    quint32 m_root = 0;
    quint8 m_keycode = 0;
    quint16 m_modifiers = 0;
};
