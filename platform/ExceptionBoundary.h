#pragma once
// The boundary of an operation that catches what the code it calls throws
// and logs it in the one format (see logException):
//
//     const bool ok = platform::catchAndLog("reloadViewsAfterOperation:", "ZaroWindow",
//                                           [&] { ... });
//
// Only std::exception and what derives from it is caught; the name logged is
// the exception's demangled class name.

#include "platform/Log.h"

#include <QtCore/QString>

#include <exception>
#include <typeinfo>

namespace platform {

// The demangled name of the exception's dynamic class.
QString exceptionClassName(const std::exception& e);

// Runs body; true when it returned, false (with one log line) when it threw.
template <class Body>
bool catchAndLog(const QString& operation, const QString& className, Body&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        logException(operation, className, exceptionClassName(e), QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace platform
