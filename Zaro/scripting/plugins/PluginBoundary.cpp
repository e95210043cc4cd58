/*
 * Runs the given body and turns whatever it throws into false. Nothing is rolled back, so values
 * the body assigned before the throw stay as they are.
 */
#include "Zaro/scripting/plugins/PluginBoundary.h"

#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"

#include <exception>

namespace pluginboundary {

bool callLogged(const QString& operation, const QString& className,
                const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        // Only this clause can name the exception's class and reason; the catch-all below has no
        // object to ask.
        platform::logException(operation, className, platform::exceptionClassName(e),
                               QString::fromUtf8(e.what()));
    } catch (...) {
        // A plug-in may throw anything; it still must not end the program.
        platform::logException(operation, className, QStringLiteral("unknown exception"),
                               QStringLiteral("not derived from std::exception"));
    }
    return false;
}

bool callSilently(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace pluginboundary
