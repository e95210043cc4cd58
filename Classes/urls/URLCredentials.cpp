#include "Classes/urls/URLCredentials.h"

#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

namespace varno {

namespace {

struct Store {
    QMutex mutex;
    QHash<QString, URLCredential> entries;
};

Store& store()
{
    static Store s;
    return s;
}

// scheme "\n" host "\n" port; null when the URL cannot carry credentials.
QString keyOf(const URLValue& url)
{
    const QString scheme = url.scheme();
    const QString host = url.host();
    if (scheme.isEmpty() || host.isEmpty()) return QString();
    return scheme.toLower() + QLatin1Char('\n') + host.toLower() + QLatin1Char('\n') +
           QString::number(effectivePortOfURL(url));
}

} // namespace

int effectivePortOfURL(const URLValue& url)
{
    if (url.hasPort()) return url.port();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("feed")) return 80;
    if (scheme == QLatin1String("https")) return 443;
    if (scheme == QLatin1String("ftp")) return 21;
    return 0;
}

bool storeURLCredential(const URLValue& url, const QString& user, const QString& password)
{
    const QString key = keyOf(url);
    if (key.isNull()) return false;
    Store& s = store();
    QMutexLocker locker(&s.mutex);
    if (user.isEmpty())
        s.entries.remove(key);
    else
        s.entries.insert(key, URLCredential{user, password});
    return true;
}

std::optional<URLCredential> URLCredentialForURL(const URLValue& url)
{
    const QString key = keyOf(url);
    if (key.isNull()) return std::nullopt;
    Store& s = store();
    QMutexLocker locker(&s.mutex);
    const auto it = s.entries.constFind(key);
    if (it == s.entries.constEnd()) return std::nullopt;
    return *it;
}

void removeURLCredential(const URLValue& url)
{
    const QString key = keyOf(url);
    if (key.isNull()) return;
    Store& s = store();
    QMutexLocker locker(&s.mutex);
    s.entries.remove(key);
}

void removeAllURLCredentials()
{
    Store& s = store();
    QMutexLocker locker(&s.mutex);
    s.entries.clear();
}

} // namespace varno
