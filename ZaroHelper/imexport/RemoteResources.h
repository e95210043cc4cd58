#pragma once
// Loading a resource that HTML refers to from a web server, for the rich
// text made of the HTML. Only http and https; the transfer runs on a thread
// of its own (so the helper's own event loop never turns inside a request)
// and ends at the deadline.

#include <QtCore/QByteArray>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QUrl>

#include <functional>

namespace imexport {

// Larger resources are not loaded.
inline constexpr qint64 kMaxRemoteResourceSize = qint64(64) << 20;

// The resource's bytes; empty when it could not be loaded in time, the
// server answered an error, or a redirect was refused. allowRedirect is
// asked about every redirect's target (on the transfer's thread); without it
// every redirect is followed. At most 10 redirects.
QByteArray fetchRemoteResource(const QUrl& url, QDeadlineTimer deadline,
                               const std::function<bool(const QUrl&)>& allowRedirect = {});

} // namespace imexport
