#pragma once
// The boundary of every call into a plug-in: whatever the plug-in throws is
// caught here. With a log line in the program's one format
// ("%@ (%@):\n%@\n%@": operation, class, exception name, reason) or, where
// the callers discard failures silently, without one.

#include <QtCore/QString>

#include <functional>

namespace pluginboundary {

// true when body returned; false, with one log line, when it threw.
bool callLogged(const QString& operation, const QString& className,
                const std::function<void()>& body);
// The same without a log line.
bool callSilently(const std::function<void()>& body);

} // namespace pluginboundary
