#pragma once
// The answer of a web-engine call that may come after the wait for it gave
// up: the callback holds it too, so a late answer writes into live memory
// rather than into a stack frame long gone.

#include <memory>

namespace webcapture {

template <class T>
struct LateAnswer {
    bool answered = false;
    T value;

    static std::shared_ptr<LateAnswer> make() { return std::make_shared<LateAnswer>(); }
    // The engine's callback: it keeps the answer alive.
    static auto setter(const std::shared_ptr<LateAnswer>& answer)
    {
        return [answer](const T& value) {
            answer->value = value;
            answer->answered = true;
        };
    }
};

} // namespace webcapture
