/*
 * Gives capture tests HTTP routes with known content, answers that a test can hold back, and a
 * reader that turns a captured PDF into text. A test constructs CapturePages, hands its URLs to
 * the code under test, then compares the result with the fixed content or searches the servers'
 * request lists to see what was fetched. The handlers of the held pages poll a set of released
 * numbers under a mutex, so the test decides when such a capture can go on. A page that is not
 * released is still answered after a fixed number of pauses.
 */
#pragma once
// Pages for the capture tests, from a loopback server on 127.0.0.1, and
// waiting with the event loop running.
#include "tests/download/LoopbackServer.h"
#include "tests/support/TestImages.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfSelection>

#include <memory>
#include <mutex>
#include <vector>
#include <set>

namespace capturetest {

using downloadtest::HttpConnection;
using downloadtest::HttpRequest;
using downloadtest::LoopbackServer;

inline bool spinUntil(const std::function<bool()>& condition, int msecs = 20000)
{
    return zarotest::spinUntil(condition, msecs);
}

// The picture's route and the tests' expectations each build these bytes anew, so the encoding has
// to be the same on every call.
inline QByteArray pngPicture()
{
    return zarotest::pngBytes(6, 4, Qt::blue);
}

inline const QList<QPair<QByteArray, QByteArray>> kHtml = {{"Content-Type", "text/html; charset=utf-8"}};

// A page with a title and a picture, a page that writes its width, a login
// page, a page that never ends, and pages held until released.
class CapturePages {
public:
    LoopbackServer server;

    CapturePages()
    {
        server.route("/page", [](const HttpRequest&, HttpConnection& c) {
            c.answer(200,
                     "<html><head><title>Loopback page</title></head><body style='background:"
                     "#00ff00'><p>Hello from the loopback page.</p><img src='/pic.png'></body>"
                     "</html>",
                     kHtml);
        });
        server.route("/pic.png", [](const HttpRequest&, HttpConnection& c) {
            c.answer(200, pngPicture(), {{"Content-Type", "image/png"}});
        });
        // The script writes window.innerWidth into the text, so the text of a captured PDF tells
        // which width the page was laid out at, and whether scripts ran.
        server.route("/width", [](const HttpRequest&, HttpConnection& c) {
            c.answer(200,
                     "<html><body><p id='w'>?</p><script>document.getElementById('w')."
                     "textContent='laid out ' + window.innerWidth + ' wide';</script></body>"
                     "</html>",
                     kHtml);
        });
        server.route("/secret", [](const HttpRequest& r, HttpConnection& c) {
            if (r.header("Authorization") == "Basic " + QByteArray("ann:pw").toBase64()) {
                c.answer(200, "<html><body>Welcome, Ann.</body></html>", kHtml);
                return;
            }
            c.answer(401, "<html><head><title>Refused</title></head><body>No entry.</body></html>",
                     {{"Content-Type", "text/html"}, {"WWW-Authenticate", "Basic realm=\"x\""}});
        });
        server.route("/endless", [](const HttpRequest&, HttpConnection& c) {
            // The header promises 100000 bytes but only a short opening follows, so the client has
            // a title and a paragraph to show while it still waits for the rest.
            c.send("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"
                   "<html><head><title>Endless</title></head><body><p>The start of it.</p>");
            for (int i = 0; i < 600 && c.pause(100);)
                ++i;
        });
        // Held pages each on a server of its own: the engine opens at most six
        // connections to one server at a time.
        for (int n = 0; n < kHeldPages; ++n) {
            held.push_back(std::make_unique<LoopbackServer>());
            // The page number is read back from the query: "/held?n=3" split at '=' gives "3" as
            // its second piece. A path without '=' would count as page 0.
            held.back()->route("/held", [this](const HttpRequest& r, HttpConnection& c) {
                const int n = QByteArray(r.path).split('=').value(1).toInt();
                // The release is tested before the pause, so a page released earlier is answered
                // at once. The answer also goes out when 600 pauses have passed or pause returns
                // false.
                for (int i = 0; i < 600 && !isReleased(n) && c.pause(50);)
                    ++i;
                c.answer(200, "<html><body style='background:#ff0000'>held " +
                                  QByteArray::number(n) + "</body></html>",
                         kHtml);
            });
        }
    }

    // The held pages' servers go first: their workers read the released set
    // until the servers have joined them.
    ~CapturePages() { held.clear(); }

    QString url(const char* path) const { return server.url(QString::fromLatin1(path)); }
    static constexpr int kHeldPages = 12;
    // Indexed by page number, 0 to kHeldPages - 1, with no bounds check in the methods below. It
    // is declared before the mutex and the set, so by default it would be destroyed after them;
    // that is why the destructor empties it explicitly.
    std::vector<std::unique_ptr<LoopbackServer>> held;
    QString heldURL(int n) const { return held[n]->url(QStringLiteral("/held?n=%1").arg(n)); }
    bool heldWasAsked(int n) const
    {
        const QByteArray wanted = "/held?n=" + QByteArray::number(n);
        for (const HttpRequest& r : held[n]->requests())
            if (r.path == wanted) return true;
        return false;
    }
    // A waiting handler sees the release at its next poll. Releasing a number twice changes
    // nothing, and there is no way to hold it again.
    void release(int n)
    {
        std::lock_guard lock(m_mutex);
        m_released.insert(n);
    }
    bool isReleased(int n) const
    {
        std::lock_guard lock(m_mutex);
        return m_released.count(n) > 0;
    }
    bool wasAsked(const QByteArray& pathAndQuery) const
    {
        for (const HttpRequest& r : server.requests())
            if (r.path == pathAndQuery) return true;
        return false;
    }
    // The comparison takes in the query as well, so "/held" does not match a request for
    // "/held?n=0".
    QList<HttpRequest> requestsFor(const QByteArray& path) const
    {
        QList<HttpRequest> found;
        for (const HttpRequest& r : server.requests())
            if (r.path == path) found.append(r);
        return found;
    }

private:
    mutable std::mutex m_mutex;
    std::set<int> m_released;
};

// Joins the text of the pages in order with nothing between them. Data that does not load has no
// pages, which gives an empty text, a count of 0 and an invalid size. The buffer is declared
// before the document so that it outlives the document reading from it.
inline QString pdfText(const QByteArray& pdf, int* pages = nullptr, QSizeF* firstPage = nullptr)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (pages) *pages = document.pageCount();
    if (firstPage) *firstPage = document.pageCount() > 0 ? document.pagePointSize(0) : QSizeF();
    QString text;
    for (int i = 0; i < document.pageCount(); ++i)
        text += document.getAllText(i).text();
    return text;
}

} // namespace capturetest
