#pragma once
// What the search and analysis benchmarks share: the size of their corpus
// (100,000 texts unless ZARO_BENCH_SEARCH_RECORDS says otherwise) and their
// clock.

#include <QtCore/QtGlobal>

#include <chrono>

namespace benchtexts {

using Clock = std::chrono::steady_clock;

inline int searchRecordCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ZARO_BENCH_SEARCH_RECORDS", &ok);
    return ok && n > 0 ? n : 100000;
}

inline double milliseconds(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace benchtexts
