#pragma once
// Waits for the answer of a web-engine call (a script, the page's text). The
// answer is shared with the engine's callback, so one that comes after the
// wait gave up (a loaded machine) lands in live memory, not in a stack frame
// long gone. Header only: areas without the web engine never include it.

#include <QtCore/QVariant>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>

#include <memory>

namespace zarotest {

// start(callback) makes the call; a default T when no answer came within ms.
template <class T, class Start>
T waitForAnswer(Start&& start, int ms = 15000)
{
    struct Answer {
        bool answered = false;
        T value{};
    };
    const auto answer = std::make_shared<Answer>();
    start([answer](const T& value) {
        answer->value = value;
        answer->answered = true;
    });
    if (!QTest::qWaitFor([&] { return answer->answered; }, ms)) return T{};
    return answer->value;
}

// An invalid QVariant when no answer came within ms.
inline QVariant evaluateScript(QWebEnginePage* page, const QString& script,
                               quint32 world = QWebEngineScript::MainWorld, int ms = 15000)
{
    return waitForAnswer<QVariant>(
        [&](auto callback) { page->runJavaScript(script, world, callback); }, ms);
}

} // namespace zarotest
