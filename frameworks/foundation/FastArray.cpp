#include "frameworks/foundation/FastArray.h"

#include "platform/Log.h"

namespace fastarray_detail {

void logInvalidIndex(const char* operation, qsizetype index, qsizetype count)
{
    platform::log(QStringLiteral("FastArray %1: Invalid index %2 (count %3).")
                      .arg(QLatin1String(operation))
                      .arg(index)
                      .arg(count));
}

void logInvalidOperator(int op, bool negate)
{
    platform::log(QStringLiteral("FastArray joinWithNeuronArray: Invalid operator %1%2.")
                      .arg(op)
                      .arg(negate ? QStringLiteral(" (not)") : QString()));
}

} // namespace fastarray_detail
