/*
 * Fetches the update list with a blocking GET, shows modal alerts and passes web pages to the
 * browser. A fetch checks the address, runs the request in a local event loop, then turns the
 * reply's state into the body or one reason for failure. An alert goes to the installed answerer
 * if there is one; otherwise it is declined where nothing can be drawn, and shown in a message box
 * elsewhere. The answerer is shared by the whole process and has no lock, so set it and show
 * alerts from one thread.
 */
#include "Classes/urls/UpdateCheckServices.h"

#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <memory>

namespace varno {

namespace {

// A function-local static is built on first use, so code that runs during static initialisation
// can already install an answerer.
AlertAnswerer& installedAnswerer()
{
    static AlertAnswerer answerer;
    return answerer;
}

// Platforms that draw nowhere: a modal panel there would wait for ever.
bool hasScreen()
{
    // The cast also fails for a null instance and for an application without widgets, and a
    // QMessageBox needs a QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

bool isWebPage(const QUrl& url)
{
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") &&
           !url.host().isEmpty();
}

} // namespace

// --- Alert panels -----------------------------------------------------------

AlertAnswerer setAlertAnswerer(AlertAnswerer answerer)
{
    // What the move leaves behind is unspecified until the next line overwrites it. A caller can
    // install the returned answerer again to undo its own change.
    AlertAnswerer previous = std::move(installedAnswerer());
    installedAnswerer() = std::move(answerer);
    return previous;
}

bool runAlertPanel(const AlertPanel& panel)
{
    // This refers to the installed function itself, not to a copy, so an answerer must not call
    // setAlertAnswerer() while it runs.
    if (const AlertAnswerer& answerer = installedAnswerer()) return answerer(panel);
    if (!hasScreen()) {
        platform::log(QStringLiteral("No screen to show the alert \"%1\" on; taken as \"%2\".")
                          .arg(panel.title, panel.alternateButton.isEmpty()
                                                ? panel.defaultButton
                                                : panel.alternateButton));
        return false;
    }
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    box.setText(panel.title);
    box.setInformativeText(panel.message);
    QPushButton* chosen = box.addButton(panel.defaultButton, QMessageBox::AcceptRole);
    QPushButton* other = panel.alternateButton.isEmpty()
                             ? nullptr
                             : box.addButton(panel.alternateButton, QMessageBox::RejectRole);
    box.setDefaultButton(chosen);
    // Escape and the close box count as this button. With two buttons they give false; with one
    // they count as the default button and give true.
    box.setEscapeButton(other ? other : chosen);
    box.exec();
    return box.clickedButton() == chosen;
}

// --- The network services ---------------------------------------------------

NetworkUpdateCheckServices::NetworkUpdateCheckServices(int timeoutMilliseconds, qint64 maximumSize)
    : m_timeout(qMax(1, timeoutMilliseconds)), m_maximumSize(qMax<qint64>(0, maximumSize))
{
}

std::optional<QByteArray> NetworkUpdateCheckServices::fetchUpdateList(const QUrl& url,
                                                                      QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<QByteArray> {
        if (error) *error = reason;
        return std::nullopt;
    };
    if (!isUpdateServerURL(url)) return fail(QStringLiteral("the address is no https address"));
    if (!QCoreApplication::instance())
        return fail(QStringLiteral("there is no event loop to fetch with"));

    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Declared after manager and so destroyed before it. The manager is the reply's parent and,
    // going first, would delete the reply that this pointer still owns.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // Keeps what waits unread small; readyRead drains it.
    reply->setReadBufferSize(64 * 1024);

    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
    QNetworkReply* const r = reply.get();
    // Gives up on a declared length before the body is transferred. An answer without
    // Content-Length gets past this and is caught while reading.
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maximumSize) {
            tooLarge = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&] {
        if (tooLarge) return;
        // Reads at most one byte past the limit, which is enough to tell a full answer from one
        // that is too large. With a limit of 1048576 and 1048000 bytes held, it asks for no more
        // than 577.
        body += r->read(m_maximumSize + 1 - body.size());
        if (body.size() > m_maximumSize) {
            tooLarge = true;
            r->abort();
        }
    });
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    // Aborting makes the reply emit finished(), which ends the loop below, so a time-out needs no
    // second way out.
    QObject::connect(&timer, &QTimer::timeout, r, [&] {
        timedOut = true;
        r->abort();
    });
    // Started once and not restarted by arriving data, so a slow but steady answer is cut off too.
    timer.start(m_timeout);
    // Had the reply finished already, quit() would have come too early and the loop would miss it.
    // Leaving out user input keeps clicks from starting other work in the middle of the fetch.
    if (!r->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    // Checked before r->error(): the abort reports a cancelled operation there, which would hide
    // the real reason. The same holds for the size check below.
    if (timedOut)
        return fail(
            QStringLiteral("no answer within %1 seconds").arg(QString::number(m_timeout / 1000.0)));
    // Bytes that came with the end of the answer may still be buffered; they are read under the
    // same limit.
    if (!tooLarge && r->bytesAvailable() > 0) body += r->read(m_maximumSize + 1 - body.size());
    if (tooLarge || body.size() > m_maximumSize)
        return fail(QStringLiteral("the answer is larger than %1 bytes").arg(m_maximumSize));

    // After a redirect that was not followed, the status is the redirect's.
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool redirected = status.isValid() && status.toInt() / 100 == 3;
    const auto answered = [&] {
        return fail(QStringLiteral("the server answered %1 %2")
                        .arg(status.toInt())
                        .arg(r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
    };
    if (r->error() == QNetworkReply::TooManyRedirectsError)
        return fail(QStringLiteral("the server redirected too often"));
    // The status must be a redirect as well, since ProtocolUnknownError by itself does not say
    // that one took place.
    if ((r->error() == QNetworkReply::InsecureRedirectError ||
         r->error() == QNetworkReply::ProtocolUnknownError) &&
        redirected)
        return fail(QStringLiteral("the server redirected to an address the list may not come "
                                   "from (%1)")
                        .arg(r->errorString()));
    // A 404 is reported by its status and phrase. Without a status, as when no connection was
    // made, or with a 3xx, Qt's own text says more.
    if (r->error() != QNetworkReply::NoError)
        return status.isValid() && !redirected ? answered() : fail(r->errorString());
    // The absence of an error does not prove success: 304 / 100 is 3, so a 304 is refused here.
    if (!status.isValid() || status.toInt() / 100 != 2) return answered();
    // Each redirect stayed on the same scheme, host and port; this guards the
    // answer itself.
    if (!isUpdateServerURL(r->url()))
        return fail(QStringLiteral("the answer came from %1, which the list may not come from")
                        .arg(r->url().toDisplayString()));
    return body;
}

bool NetworkUpdateCheckServices::runAlertPanel(const QString& title, const QString& message,
                                               const QString& defaultButton,
                                               const QString& alternateButton)
{
    // The qualification is needed, because the member's name hides the free function and the call
    // would look among the members.
    return varno::runAlertPanel(AlertPanel{title, message, defaultButton, alternateButton});
}

bool isUpdateServerURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();
    const QString host = url.host().toLower();
    static const QRegularExpression ipv4Loopback(
        QStringLiteral("^127\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$"));
    const bool loopback =
        host == u"localhost" || host == u"::1" || ipv4Loopback.match(host).hasMatch();
    return scheme == u"https" || (scheme == u"http" && loopback);
}

bool UpdateCheckServices::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool NetworkUpdateCheckServices::openURL(const QUrl& url)
{
    // The desktop would pass a file address or another scheme to whatever program handles it, so
    // the check has to come before openUrl.
    if (!isWebPage(url)) {
        platform::log(QStringLiteral("Not opening %1: only http and https addresses are opened.")
                          .arg(url.toDisplayString()));
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        platform::log(
            QStringLiteral("Could not open %1 in the browser.").arg(url.toDisplayString()));
        return false;
    }
    return true;
}

NetworkUpdateCheckServices& defaultUpdateCheckServices()
{
    static NetworkUpdateCheckServices services;
    return services;
}

} // namespace varno
