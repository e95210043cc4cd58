#include "ZaroHelper/imexport/RemoteResources.h"

#include "platform/Log.h"

#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <memory>

namespace imexport {

QByteArray fetchRemoteResource(const QUrl& url, QDeadlineTimer deadline,
                               const std::function<bool(const QUrl&)>& allowRedirect)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return QByteArray();
    if (deadline.hasExpired()) return QByteArray();

    QByteArray result;
    QString failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(10);
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        bool tooLarge = false;
        QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
            const QString s = target.scheme().toLower();
            if ((s == QLatin1String("http") || s == QLatin1String("https")) &&
                (!allowRedirect || allowRedirect(target)))
                emit reply->redirectAllowed();
            else {
                failure = QStringLiteral("the redirect to %1 is not followed")
                              .arg(target.toDisplayString());
                reply->abort();
            }
        });
        QObject::connect(
            reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
                if (received > kMaxRemoteResourceSize || total > kMaxRemoteResourceSize) {
                    tooLarge = true;
                    reply->abort();
                }
            });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, reply, [&] {
            failure = QStringLiteral("no answer in time");
            reply->abort();
        });
        if (!deadline.isForever()) timer.start(int(qMax<qint64>(1, deadline.remainingTime())));
        if (!reply->isFinished()) loop.exec();
        if (tooLarge)
            failure = QStringLiteral("it is larger than %1 bytes").arg(kMaxRemoteResourceSize);
        else if (reply->error() == QNetworkReply::NoError)
            result = reply->readAll();
        else if (failure.isEmpty())
            failure = reply->errorString();
        delete reply;
    }));
    thread->start();
    thread->wait();
    if (!failure.isEmpty())
        platform::log(QStringLiteral("%1 was not loaded: %2.").arg(url.toDisplayString(), failure));
    return result;
}

} // namespace imexport
