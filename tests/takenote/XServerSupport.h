#pragma once
// An X server for the hot-key tests: a private Xvfb on a display it picks
// itself, started once per test process and ended with it; keys pressed on
// it through XTEST, and grabs tried by another client.

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

#include <signal.h>
#include <sys/prctl.h>

namespace takenotetest {

class XServer {
public:
    ~XServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(3000);
        }
    }

    // The display (":N"), or null when no Xvfb could be started.
    static QString display()
    {
        static std::unique_ptr<XServer> server = [] {
            auto made = std::make_unique<XServer>();
            made->start();
            return made;
        }();
        return server->m_display;
    }

    // Points the process at the server (and away from any Wayland session).
    static bool use()
    {
        const QString name = display();
        if (name.isEmpty()) return false;
        qputenv("DISPLAY", name.toLatin1());
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
        return true;
    }

private:
    void start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) return;
        // Never outlives the test, even one that crashes.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                  QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                  QStringLiteral("-noreset"), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("640x480x24")});
        if (!m_process.waitForStarted(5000)) return;
        QByteArray number;
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            m_process.waitForReadyRead(100);
            number += m_process.readAllStandardOutput();
        }
        number = number.trimmed();
        if (number.isEmpty()) return;
        m_display = QStringLiteral(":") + QString::fromLatin1(number);
    }

    QProcess m_process;
    QString m_display;
};

// A second client of the server.
class XClient {
public:
    XClient() : m_connection(xcb_connect(qgetenv("DISPLAY").constData(), nullptr))
    {
        if (xcb_connection_has_error(m_connection)) return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XClient() { xcb_disconnect(m_connection); }
    bool isValid() const { return m_root != 0; }

    quint8 keycodeOf(quint32 keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, quint8(count)),
            nullptr);
        if (!reply) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        quint8 found = 0;
        for (int code = 0; code < count && !found; ++code)
            if (syms[code * reply->keysyms_per_keycode] == keysym)
                found = quint8(setup->min_keycode + code);
        std::free(reply);
        return found;
    }

    // 0 when the combination could be grabbed (it is let go at once), else
    // the X error code (10: another client holds it).
    int tryGrab(quint8 keycode, quint16 modifiers)
    {
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (!error) {
            xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
            xcb_flush(m_connection);
            return 0;
        }
        const int code = error->error_code;
        std::free(error);
        return code;
    }
    // Holds the combination until released.
    int grab(quint8 keycode, quint16 modifiers)
    {
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int code = error ? error->error_code : 0;
        std::free(error);
        return code;
    }
    void ungrab(quint8 keycode, quint16 modifiers)
    {
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
        xcb_aux_sync();
    }

    // Presses or releases a key as the keyboard would.
    void fakeKey(quint8 keycode, bool press)
    {
        xcb_test_fake_input(m_connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_aux_sync();
    }

private:
    void xcb_aux_sync()
    {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

} // namespace takenotetest
