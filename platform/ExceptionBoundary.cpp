#include "platform/ExceptionBoundary.h"

#include <cxxabi.h>

#include <cstdlib>

namespace platform {

QString exceptionClassName(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

} // namespace platform
