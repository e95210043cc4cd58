#pragma once
// Credentials of pages, kept out of URL texts.
//
// A page opened as "http://user:password@host/…" hands its credentials to the
// links resolved on it through this store instead of writing them into the
// links' texts (which are stored, shown and logged). The loader asks the
// store for the URL it fetches. Entries live in memory only, for the life of
// the process, keyed by scheme, host and port (both lower-cased; a missing
// port is the scheme's default). The store is safe to use from any thread.

#include "Classes/urls/URL.h"

#include <QtCore/QString>

#include <optional>

namespace varno {

struct URLCredential {
    QString user;
    QString password;
    friend bool operator==(const URLCredential&, const URLCredential&) = default;
};

// Keeps user and password for url's scheme, host and port; an empty user
// removes the entry. False (and nothing kept) for a URL without scheme or
// host.
bool storeURLCredential(const URLValue& url, const QString& user, const QString& password);
// The credential kept for url's scheme, host and port, if any.
std::optional<URLCredential> URLCredentialForURL(const URLValue& url);
void removeURLCredential(const URLValue& url);
void removeAllURLCredentials();

// 80 for http and feed, 443 for https, 21 for ftp, 0 otherwise; the URL's own
// port when it has one.
int effectivePortOfURL(const URLValue& url);

} // namespace varno
