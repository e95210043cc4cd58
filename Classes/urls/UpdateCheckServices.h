#pragma once
// The services the update check uses in the program: the update list over
// the network, modal alert panels, and the user's browser for the download
// page. Tests install their own services, or keep these and answer the
// panels through setAlertAnswerer().

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace varno {

// What the check needs from outside: the network, modal alerts and the
// user's browser. The application installs one; tests install fakes.
class UpdateCheckServices {
public:
    virtual ~UpdateCheckServices() = default;
    // Fetches url synchronously; the body, or nothing with *error set.
    virtual std::optional<QByteArray> fetchUpdateList(const QUrl& url, QString* error) = 0;
    // A modal alert panel; true when the user chose defaultButton. An empty
    // alternateButton means a panel with one button.
    virtual bool runAlertPanel(const QString& title, const QString& message,
                               const QString& defaultButton, const QString& alternateButton) = 0;
    // Shows a web page in the user's browser (QDesktopServices).
    virtual bool openURL(const QUrl& url);
};

// Whether url may serve the update list: https, or plain http to this
// machine's loopback address, with a host.
bool isUpdateServerURL(const QUrl& url);

// --- Alert panels ---------------------------------------------------------------

// The texts of a modal alert panel. An empty alternateButton means a panel
// with one button.
struct AlertPanel {
    QString title;
    QString message;
    QString defaultButton;
    QString alternateButton;
};

// Answers panels in place of the user: true for the default button.
using AlertAnswerer = std::function<bool(const AlertPanel&)>;

// Every panel goes to answerer from now on; an empty one shows them to the
// user again. Returns the answerer it replaces.
AlertAnswerer setAlertAnswerer(AlertAnswerer answerer);

// Shows an application-modal panel and waits for the user; true when the
// default button was chosen. The installed answerer answers instead when
// there is one. Without a screen (no QApplication, or a platform that shows
// nothing, such as "offscreen") no one could answer: false and a log line.
bool runAlertPanel(const AlertPanel& panel);

// --- The network services -------------------------------------------------------

class NetworkUpdateCheckServices : public UpdateCheckServices {
public:
    static constexpr int kDefaultTimeoutMilliseconds = 15000;
    static constexpr qint64 kDefaultMaximumSize = 1024 * 1024;
    static constexpr int kMaximumRedirects = 5;

    explicit NetworkUpdateCheckServices(int timeoutMilliseconds = kDefaultTimeoutMilliseconds,
                                        qint64 maximumSize = kDefaultMaximumSize);

    // A GET of url that blocks the calling thread (a local event loop that
    // leaves out user input) until the whole answer is in, for at most the
    // time-out. Only https addresses, or plain http to the loopback address
    // (isUpdateServerURL); redirects only within the same scheme, host and
    // port; only a 2xx answer of at most maximumSize bytes counts.
    std::optional<QByteArray> fetchUpdateList(const QUrl& url, QString* error) override;
    // runAlertPanel() above.
    bool runAlertPanel(const QString& title, const QString& message, const QString& defaultButton,
                       const QString& alternateButton) override;
    // QDesktopServices::openUrl for http and https addresses with a host;
    // anything else is refused with a log line.
    bool openURL(const QUrl& url) override;

    int timeoutMilliseconds() const { return m_timeout; }
    qint64 maximumSize() const { return m_maximumSize; }

private:
    int m_timeout;
    qint64 m_maximumSize;
};

// The services the check uses until others are installed
// (setUpdateCheckServices): a 15-second time-out and a 1 MiB list at most.
NetworkUpdateCheckServices& defaultUpdateCheckServices();

} // namespace varno
