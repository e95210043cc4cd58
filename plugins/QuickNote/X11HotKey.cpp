/*
 * Grabs a key combination through xcb and turns its events into the pressed() and released()
 * signals. install() opens the connection on first use, maps the stored key code to a keysym and
 * then to the layout's X key code, and grabs that. From then on the socket notifier calls
 * readEvents(), which passes each event through ZRNEventHandlerCallback() to handleEvent(). A
 * nonzero m_keycode marks a held grab; the connection outlives uninstall() and serves later
 * installs.
 */
#include "plugins/QuickNote/X11HotKey.h"

#include "plugins/QuickNote/HotKeyCodes.h"

#include <QtCore/QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// A grab matches one exact modifier state, so each lock state needs its own: modifiers 0x05 are
// grabbed as 0x05, 0x07, 0x15 and 0x17. install() and uninstall() must walk the same table, or
// grabs would be left behind.
constexpr quint16 kLockCombinations[] = {0, hotkeys::kXLockMask, hotkeys::kXMod2Mask,
                                         hotkeys::kXLockMask | hotkeys::kXMod2Mask};

} // namespace

X11HotKey::X11HotKey(QObject* parent) : QObject(parent) {}

X11HotKey::~X11HotKey()
{
    // The ungrab needs the open connection, and the notifier watches its descriptor, so the
    // disconnect comes last.
    uninstall();
    delete m_notifier;
    if (m_connection) xcb_disconnect(m_connection);
}

QString X11HotKey::unavailableReason()
{
    return hotkeys::globalHotKeyUnavailableReason();
}

bool X11HotKey::connectDisplay()
{
    if (m_connection) return true;
    if (!unavailableReason().isNull()) return false;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return false;
    }
    // Members are set only after the checks above have passed, so a failed attempt leaves
    // m_connection null and the next install() tries again.
    m_connection = connection;
    m_root = it.data->root;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11HotKey::readEvents);
    return true;
}

quint8 X11HotKey::keycodeForKeysym(quint32 keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, quint8(first), quint8(count)),
        nullptr);
    if (!reply) return 0;
    // One row of perCode symbols for each key code: with first 8 and perCode 7, key code 38 starts
    // at index 210.
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    quint8 found = 0;
    // The unshifted symbol first; a layout that has it only shifted still serves.
    for (int level = 0; level < perCode && !found; ++level)
        for (int code = 0; code < count && !found; ++code)
            if (syms[code * perCode + level] == keysym) found = quint8(first + code);
    std::free(reply);
    return found;
}

int X11HotKey::install(int keyCode, quint32 modifierMask)
{
    uninstall();
    if (!connectDisplay()) return kNoDisplay;
    const quint32 keysym = hotkeys::keysymForKeyCode(keyCode);
    const quint8 keycode = keysym ? keycodeForKeysym(keysym) : 0;
    if (!keycode) return kUnknownKey;
    const quint16 modifiers = hotkeys::xModifiersForMask(modifierMask);
    xcb_void_cookie_t cookies[std::size(kLockCombinations)];
    for (size_t i = 0; i < std::size(kLockCombinations); ++i)
        cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, modifiers | kLockCombinations[i],
                                          keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    int failure = 0;
    // Every cookie is checked even after a failure, so that each error is freed; the first code is
    // the one reported.
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            if (!failure) failure = error->error_code;
            std::free(error);
        }
    }
    // Set before the failure check: uninstall() returns early on a zero m_keycode and would leave
    // the grabs that did succeed.
    m_keycode = keycode;
    m_modifiers = modifiers;
    if (failure) {
        uninstall(); // none of it, as a failed registration leaves none
        return failure;
    }
    // The round trips may have queued events the socket no longer announces.
    QMetaObject::invokeMethod(this, &X11HotKey::readEvents, Qt::QueuedConnection);
    return 0;
}

void X11HotKey::uninstall()
{
    if (!m_connection || !m_keycode) {
        m_keycode = 0;
        return;
    }
    for (quint16 lock : kLockCombinations)
        xcb_ungrab_key(m_connection, m_keycode, m_root, m_modifiers | lock);
    // A round trip: the key is free for others once this returns.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    m_keycode = 0;
    m_modifiers = 0;
}

void X11HotKey::readEvents()
{
    if (!m_connection) return;
    // One wake-up can bring in several events, so the queue is drained until it is empty.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        ZRNEventHandlerCallback(event, this);
        std::free(event);
    }
}

bool X11HotKey::handleEvent(const void* data)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(data);
    if (!event || !m_keycode) return false;
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    if (key->detail != m_keycode) return false;
    // The locks do not matter; the other modifiers must be the grabbed ones.
    const quint16 state = key->state & ~(hotkeys::kXLockMask | hotkeys::kXMod2Mask) & 0x00ff;
    // With modifiers 0x05 grabbed and Num Lock on, 0x15 arrives and is reduced to 0x05. The 0x00ff
    // mask also drops the pointer button bits.
    if (state != m_modifiers) return false;
    if (type == XCB_KEY_PRESS)
        emit pressed();
    else
        emit released();
    return true;
}

extern "C" int ZRNEventHandlerCallback(const void* event, X11HotKey* hotKey)
{
    return hotKey && hotKey->handleEvent(event) ? 0 : -9874;
}
