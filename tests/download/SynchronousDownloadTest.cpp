// Synchronous downloads against a loopback server the test starts.

#include "Classes/urls/URLCredentials.h"
#include "downloader/RunLoopExtensions.h"
#include "downloader/SynchronousDownload.h"
#include "tests/download/LoopbackServer.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <thread>
#include <unistd.h>

using downloadtest::HttpConnection;
using downloadtest::HttpRequest;
using downloadtest::LoopbackServer;
using varno::DownloadSynchronousOptions;
using varno::URLError;
using varno::URLValue;
using zarotest::LogCapture;

namespace {

constexpr char kLastModified[] = "Tue, 15 Nov 1994 08:12:31 GMT";

// Everything the full form hands back.
struct Outs {
    QString MIMEType = QStringLiteral("junk");
    QString encodingName = QStringLiteral("junk");
    QString lastModified = QStringLiteral("junk");
    int statusCode = 999;
    URLValue forward = URLValue::URLWithString(QStringLiteral("http://junk/"));
    URLError error{12345, QStringLiteral("junk")};
    qint64 expectedContentLength = 999;

    DownloadSynchronousOptions options()
    {
        DownloadSynchronousOptions o;
        o.MIMEType = &MIMEType;
        o.encodingName = &encodingName;
        o.lastModified = &lastModified;
        o.statusCode = &statusCode;
        o.forward = &forward;
        o.error = &error;
        o.expectedContentLength = &expectedContentLength;
        return o;
    }
};

URLValue url(const QString& text)
{
    return URLValue::URLWithString(text);
}

class SynchronousDownloadTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        m_server.route("/hello", [](const HttpRequest&, HttpConnection& c) {
            c.answer(200, "hello",
                     {{"Content-Type", "text/plain; charset=\"utf-8\""},
                      {"Last-Modified", kLastModified},
                      {"Expires", "Sunday, 06-Nov-94 08:49:37 GMT"},
                      {"Date", "Sun Nov  6 08:49:37 1994"}});
        });
        m_server.route("/echo", [](const HttpRequest& r, HttpConnection& c) {
            QByteArray text = r.method + "\n";
            for (const auto& h : r.headers)
                text += h.first + ": " + h.second + "\n";
            c.answer(200, text + "\n" + r.body, {{"Content-Type", "text/plain"}});
        });
        m_server.route("/missing", [](const HttpRequest&, HttpConnection& c) {
            c.answer(404, "missing", {{"Content-Type", "text/html"}});
        });
    }
    void TearDown() override
    {
        varno::setInactivityTimeout(60.0);
        ScratchDirTest::TearDown();
    }
    void redirect(const QByteArray& path, const QByteArray& location, int status = 302)
    {
        m_server.route(path, [location, status](const HttpRequest&, HttpConnection& c) {
            c.answer(status, QByteArray(), {{"Location", location}});
        });
    }

    LoopbackServer m_server;
};

} // namespace

TEST_F(SynchronousDownloadTest, TheFullFormAnswersTheDataAndEveryOut)
{
    redirect("/moved", "/hello");
    redirect("/twice", "/moved", 301);
    struct Case {
        const char* path;
        const char* data;
        int status;
        const char* forward; // null: none
        const char* mime;
        const char* encoding;
        const char* lastModified;
        qint64 expected;
    } cases[] = {
        {"/hello", "hello", 200, nullptr, "text/plain", "utf-8", kLastModified, 5},
        {"/moved", "hello", 200, "/hello", "text/plain", "utf-8", kLastModified, 5},
        {"/twice", "hello", 200, "/hello", "text/plain", "utf-8", kLastModified, 5},
        // An HTTP error status is an answer like any other, not a failure.
        {"/missing", "missing", 404, nullptr, "text/html", nullptr, nullptr, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outs outs;
        const QByteArray data = varno::downloadSynchronousUsingReferrer(
            url(m_server.url(QLatin1String(c.path))), outs.options());
        EXPECT_EQ(data, QByteArray(c.data));
        EXPECT_EQ(outs.statusCode, c.status);
        EXPECT_EQ(outs.forward.absoluteString(),
                  c.forward ? m_server.url(QLatin1String(c.forward)) : QString());
        EXPECT_EQ(outs.MIMEType, QLatin1String(c.mime));
        EXPECT_EQ(outs.encodingName, c.encoding ? QString::fromLatin1(c.encoding) : QString());
        EXPECT_EQ(outs.lastModified,
                  c.lastModified ? QString::fromLatin1(c.lastModified) : QString());
        EXPECT_EQ(outs.expectedContentLength, c.expected);
        EXPECT_TRUE(outs.error.isNull()) << outs.error.description.toStdString();
    }
    EXPECT_EQ(varno::SynchronousDownload::numberOfDownloads(), 0);
    EXPECT_EQ(varno::SynchronousDownload::numberOfRunningDownloads(), 0);
}

TEST_F(SynchronousDownloadTest, TheResponseAndTheFinalRequestComeBack)
{
    redirect("/moved", "/hello");
    varno::URLResponse response;
    varno::URLRequest finalRequest;
    URLError error;
    const varno::URLRequest request = varno::requestWithURL(url(m_server.url("/moved")));
    EXPECT_EQ(varno::downloadSynchronousResponse(request, &response, &finalRequest, &error,
                                                 nullptr),
              "hello");
    EXPECT_EQ(finalRequest.URL().absoluteString(), m_server.url("/hello"));
    EXPECT_EQ(response.URL.absoluteString(), m_server.url("/hello"));
    EXPECT_EQ(varno::contentType(response), "text/plain; charset=\"utf-8\"");
    EXPECT_EQ(varno::lastModified(response), kLastModified);
    EXPECT_EQ(varno::lastModifiedDate(response),
              QDateTime(QDate(1994, 11, 15), QTime(8, 12, 31), Qt::UTC));
    EXPECT_EQ(varno::expiresDate(response),
              QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    EXPECT_EQ(varno::createdDate(response),
              QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    EXPECT_EQ(varno::expires(response), "Sunday, 06-Nov-94 08:49:37 GMT");
    EXPECT_TRUE(error.isNull());
}

TEST_F(SynchronousDownloadTest, RedirectsLeaveTheWebOnlyUpwards)
{
    struct Case {
        const char* location;
        bool followed;
    } cases[] = {
        {"file:///etc/passwd", false},
        {"gopher://127.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"data:text/plain,owned", false},
        {"/hello", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        redirect("/away", c.location);
        Outs outs;
        LogCapture log;
        const QByteArray data =
            varno::downloadSynchronousUsingReferrer(url(m_server.url("/away")), outs.options());
        if (c.followed) {
            EXPECT_EQ(data, "hello");
            EXPECT_TRUE(outs.error.isNull());
        } else {
            EXPECT_TRUE(data.isNull());
            EXPECT_EQ(outs.error.code, varno::kURLErrorRedirectToNonExistentLocation);
            EXPECT_TRUE(outs.forward.isNull());
            EXPECT_TRUE(log.contains(QStringLiteral("is refused")));
        }
    }
    // A loop ends.
    redirect("/loop", "/loop");
    Outs outs;
    EXPECT_TRUE(
        varno::downloadSynchronousUsingReferrer(url(m_server.url("/loop")), outs.options())
            .isNull());
    EXPECT_EQ(outs.error.code, varno::kURLErrorHTTPTooManyRedirects);
    EXPECT_LE(m_server.hits("/loop"), 25);
}

TEST_F(SynchronousDownloadTest, SilenceEndsTheDownloadWithATimeOutAndTheBytesSoFar)
{
    m_server.route("/stall", [](const HttpRequest&, HttpConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nabc");
        while (c.pause(50)) {
        }
    });
    m_server.route("/trickle", [](const HttpRequest&, HttpConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n");
        for (char ch : QByteArray("abcdef"))
            if (!c.pause(300) || !c.send(QByteArray(1, ch))) return;
    });
    varno::setInactivityTimeout(0.5);
    varno::setInactivityTimeout(0); // ignored
    varno::setInactivityTimeout(-3); // ignored
    EXPECT_EQ(varno::inactivityTimeout(), 0.5);

    Outs outs;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(varno::downloadSynchronousUsingReferrer(url(m_server.url("/stall")), outs.options()),
              "abc");
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(outs.error.code, varno::kURLErrorTimedOut);
    EXPECT_GE(elapsed, 450);
    EXPECT_LT(elapsed, 3000);
    EXPECT_EQ(outs.expectedContentLength, 100);

    // A byte every 0.3 s keeps it alive to its end.
    Outs slow;
    EXPECT_EQ(varno::downloadSynchronousUsingReferrer(url(m_server.url("/trickle")),
                                                      slow.options()),
              "abcdef");
    EXPECT_TRUE(slow.error.isNull()) << slow.error.description.toStdString();

    // The whole-download time-out ends even a trickle.
    Outs bounded;
    DownloadSynchronousOptions options = bounded.options();
    options.timeout = 0.7;
    const QByteArray part =
        varno::downloadSynchronousUsingReferrer(url(m_server.url("/trickle")), options);
    EXPECT_EQ(bounded.error.code, varno::kURLErrorTimedOut);
    EXPECT_LT(part.size(), 6);
}

TEST_F(SynchronousDownloadTest, BrokenServersGiveAnErrorAndWhatArrived)
{
    m_server.route("/truncated", [](const HttpRequest&, HttpConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
    });
    m_server.route("/hangup", [](const HttpRequest&, HttpConnection&) {});
    m_server.route("/garbage", [](const HttpRequest&, HttpConnection& c) {
        c.send("this is no HTTP at all\r\n\r\n");
    });
    struct Case {
        QString url;
        const char* data; // null: none
        int code;
        qint64 expected; // -1: no response
    } cases[] = {
        {m_server.url("/truncated"), "0123456789", varno::kURLErrorNetworkConnectionLost, 1000},
        {m_server.url("/hangup"), nullptr, varno::kURLErrorNetworkConnectionLost, -1},
        {QStringLiteral("http://127.0.0.1:%1/").arg(downloadtest::closedPort()), nullptr,
         varno::kURLErrorCannotConnectToHost, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        Outs outs;
        const QByteArray data = varno::downloadSynchronousUsingReferrer(url(c.url), outs.options());
        EXPECT_EQ(data, c.data ? QByteArray(c.data) : QByteArray());
        EXPECT_EQ(data.isNull(), c.data == nullptr);
        EXPECT_EQ(outs.error.code, c.code) << outs.error.description.toStdString();
        EXPECT_EQ(outs.expectedContentLength, c.expected);
        EXPECT_EQ(outs.statusCode, c.expected == -1 ? 0 : 200);
    }
    Outs outs;
    EXPECT_TRUE(
        varno::downloadSynchronousUsingReferrer(url(m_server.url("/garbage")), outs.options())
            .isNull());
    EXPECT_FALSE(outs.error.isNull());
}

TEST_F(SynchronousDownloadTest, AHugeBodyIsCutOffAtTheLargestLength)
{
    std::atomic<qint64> sent{0};
    m_server.route("/huge", [&sent](const HttpRequest&, HttpConnection& c) {
        const qint64 total = qint64(256) << 20;
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(total) +
                    "\r\nConnection: close\r\n\r\n"))
            return;
        const QByteArray block(65536, 'x');
        while (sent < total && c.send(block))
            sent += block.size();
    });
    Outs outs;
    DownloadSynchronousOptions options = outs.options();
    options.maxLength = 1 << 20;
    const QByteArray data =
        varno::downloadSynchronousUsingReferrer(url(m_server.url("/huge")), options);
    EXPECT_EQ(data.size(), 1 << 20);
    EXPECT_EQ(outs.error.code, varno::kURLErrorDataLengthExceedsMaximum);
    EXPECT_EQ(outs.expectedContentLength, qint64(256) << 20);
    // The server was stopped well before its end.
    EXPECT_LT(sent, qint64(64) << 20);
}

TEST_F(SynchronousDownloadTest, PostsSendTheirBodyAsIs)
{
    struct Case {
        const char* name;
        QVariant post;
        const char* method;
        const char* body;
    } cases[] = {
        {"dictionary", QVariantMap{{"a b", "c d"}, {"k", "v"}}, "POST", "a%20b=c%20d&k=v"},
        {"reserved characters", QVariantMap{{"q", "a&b=c+d?e#f"}}, "POST",
         "q=a%26b%3Dc%2Bd%3Fe%23f"},
        {"string", QStringLiteral("x=1&y=2"), "POST", "x=1&y=2"},
        {"not ASCII", QStringLiteral("caf\u00e9"), "POST", ""},
        {"empty dictionary", QVariantMap(), "GET", ""},
        {"data is no valid post", QVariant(QByteArray("raw")), "GET", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outs outs;
        DownloadSynchronousOptions options = outs.options();
        options.httpPost = c.post;
        LogCapture log;
        const QByteArray echo =
            varno::downloadSynchronousUsingReferrer(url(m_server.url("/echo")), options);
        const HttpRequest seen = m_server.requests().last();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body, c.body);
        EXPECT_TRUE(echo.startsWith(QByteArray(c.method) + "\n"));
        if (QByteArray(c.name) == "not ASCII") {
            EXPECT_TRUE(log.contains(QStringLiteral("is not ASCII")));
        }
    }
}

TEST_F(SynchronousDownloadTest, ReferrerAndUserAgentReachTheServer)
{
    struct Case {
        const char* referrer;
        const char* sent; // null: no "Referer"
    } cases[] = {
        {"http://example.org/page", "http://example.org/page"},
        {"http://printer.local/", nullptr},
        {"HTTP://PRINTER.LOCAL/x", nullptr},
        {"http://example.org/.local/x", "http://example.org/.local/x"},
        {"ftp://example.org/", nullptr},
        {"not a url", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referrer);
        DownloadSynchronousOptions options;
        options.referrer = QString::fromLatin1(c.referrer);
        options.userAgent = QStringLiteral("ZaroTest/1.0");
        varno::downloadSynchronousUsingReferrer(url(m_server.url("/echo")), options);
        const HttpRequest seen = m_server.requests().last();
        EXPECT_EQ(seen.header("Referer"), c.sent ? QByteArray(c.sent) : QByteArray());
        EXPECT_EQ(seen.header("User-Agent"), "ZaroTest/1.0");
    }
    // A referrer given as a URL counts as its text; anything else as none.
    DownloadSynchronousOptions options;
    options.referrer = QVariant::fromValue(url(QStringLiteral("http://example.org/u")));
    varno::downloadSynchronousUsingReferrer(url(m_server.url("/echo")), options);
    EXPECT_EQ(m_server.requests().last().header("Referer"), "http://example.org/u");
    options.referrer = 42;
    varno::downloadSynchronousUsingReferrer(url(m_server.url("/echo")), options);
    EXPECT_TRUE(m_server.requests().last().header("Referer").isNull());
    // The short form sends only the user agent.
    varno::downloadSynchronousUsingUserAgent(url(m_server.url("/echo")),
                                             QStringLiteral("Short/2"));
    EXPECT_EQ(m_server.requests().last().header("User-Agent"), "Short/2");
}

TEST_F(SynchronousDownloadTest, CookiesTravelOnlyWhenAsked)
{
    m_server.route("/set", [](const HttpRequest&, HttpConnection& c) {
        c.answer(200, "set", {{"Set-Cookie", "flavour=oat; Path=/"}});
    });
    auto cookieSent = [&](bool handle) {
        DownloadSynchronousOptions options;
        options.shouldHandleCookies = handle;
        varno::downloadSynchronousUsingReferrer(url(m_server.url("/echo")), options);
        return m_server.requests().last().header("Cookie");
    };
    auto set = [&](bool handle) {
        DownloadSynchronousOptions options;
        options.shouldHandleCookies = handle;
        varno::downloadSynchronousUsingReferrer(url(m_server.url("/set")), options);
    };
    // Without cookie handling nothing is kept.
    set(false);
    EXPECT_TRUE(cookieSent(true).isNull());
    // With it the cookie is kept for the process, and sent only when asked.
    set(true);
    EXPECT_EQ(cookieSent(true), "flavour=oat");
    EXPECT_TRUE(cookieSent(false).isNull());
    // Kept across threads as well.
    QByteArray fromThread;
    std::thread([&] { fromThread = cookieSent(true); }).join();
    EXPECT_EQ(fromThread, "flavour=oat");
}

TEST_F(SynchronousDownloadTest, SitesAskingForCredentialsGetThemOnce)
{
    const QByteArray expected = "Basic " + QByteArray("anna:s3cret").toBase64();
    m_server.route("/private", [expected](const HttpRequest& r, HttpConnection& c) {
        if (r.header("Authorization") == expected)
            c.answer(200, "secret", {{"Content-Type", "text/plain"}});
        else
            c.answer(401, "who are you", {{"WWW-Authenticate", "Basic realm=\"test\""}});
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1/private").arg(m_server.port());
    struct Case {
        const char* name;
        QString url;
        const char* stored; // "user:password" put in the store first, or null
        const char* data;
        int status;
    } cases[] = {
        {"in the address",
         QStringLiteral("http://anna:s3cret@127.0.0.1:%1/private").arg(m_server.port()), nullptr,
         "secret", 200},
        {"in the store", base, "anna:s3cret", "secret", 200},
        {"wrong ones", base, "anna:guess", "who are you", 401},
        {"none", base, nullptr, "who are you", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        varno::removeAllURLCredentials();
        if (c.stored) {
            const QList<QByteArray> parts = QByteArray(c.stored).split(':');
            varno::storeURLCredential(url(base), QString::fromLatin1(parts[0]),
                                      QString::fromLatin1(parts[1]));
        }
        const int before = m_server.hits("/private");
        Outs outs;
        EXPECT_EQ(varno::downloadSynchronousUsingReferrer(url(c.url), outs.options()),
                  QByteArray(c.data));
        EXPECT_EQ(outs.statusCode, c.status);
        // Refused credentials are not tried again and again.
        EXPECT_LE(m_server.hits("/private") - before, 2);
        // The address's credentials never travel in the request line.
        EXPECT_FALSE(m_server.requests().last().path.contains("s3cret"));
    }
    varno::removeAllURLCredentials();
}

TEST_F(SynchronousDownloadTest, UnloadableURLsAnswerNilAndClearEveryOut)
{
    QDir().mkpath(path(QStringLiteral("folder")));
    const QStringList urls{
        QStringLiteral("gopher://x/"),
        URLValue::fileURLWithPath(path(QStringLiteral("folder"))).absoluteString(),
        URLValue::fileURLWithPath(path(QStringLiteral("missing.txt"))).absoluteString(),
        QStringLiteral("mailto:a@example.org"),
    };
    for (const QString& text : urls) {
        SCOPED_TRACE(text.toStdString());
        Outs outs;
        LogCapture log;
        EXPECT_TRUE(varno::downloadSynchronousUsingReferrer(url(text), outs.options()).isNull());
        EXPECT_TRUE(log.contains(QStringLiteral("Invalid download: ") + text));
        EXPECT_TRUE(outs.MIMEType.isNull());
        EXPECT_TRUE(outs.encodingName.isNull());
        EXPECT_TRUE(outs.lastModified.isNull());
        EXPECT_EQ(outs.statusCode, 0);
        EXPECT_TRUE(outs.forward.isNull());
        EXPECT_TRUE(outs.error.isNull());
        EXPECT_EQ(outs.expectedContentLength, -1);
    }
    // A text that is no URL at all.
    LogCapture log;
    EXPECT_TRUE(varno::downloadSynchronousUsingReferrer(url(QStringLiteral("a b"))).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid download: ")));
}

TEST_F(SynchronousDownloadTest, AFileIsReadWithoutHTTPOuts)
{
    const QString file = writeFixture(QStringLiteral("page.html"), "<p>x</p>");
    Outs outs;
    EXPECT_EQ(varno::downloadSynchronousUsingReferrer(URLValue::fileURLWithPath(file),
                                                      outs.options()),
              "<p>x</p>");
    EXPECT_EQ(outs.MIMEType, "text/html");
    EXPECT_EQ(outs.statusCode, 0);
    EXPECT_TRUE(outs.lastModified.isNull());
    EXPECT_TRUE(outs.forward.isNull());
    EXPECT_TRUE(outs.error.isNull());
}

namespace {

// Refuses at one point of the download, with its own error.
class RefusingDelegate : public varno::SynchronousDownloadDelegate {
public:
    enum class At { Response, Redirect, Data, Poll };
    explicit RefusingDelegate(At at) : m_at(at) {}
    bool acceptResponse(varno::SynchronousDownload*, const varno::URLResponse& response,
                        URLError* error) override
    {
        m_responses.append(response.statusCode);
        return refuse(At::Response, error);
    }
    bool acceptRedirectResponse(varno::SynchronousDownload*, const varno::URLResponse& response,
                                const varno::URLRequest& request, URLError* error) override
    {
        m_redirects.append(response.statusCode);
        m_redirectTargets.append(request.URL().absoluteString());
        return refuse(At::Redirect, error);
    }
    bool shouldContinueDownloadingRequest(varno::SynchronousDownload*, const varno::URLRequest&,
                                          const QByteArray& data, URLError* error) override
    {
        m_lastData = data;
        return refuse(At::Data, error);
    }
    bool shouldCancelConnection(varno::SynchronousDownload*, URLError* error) override
    {
        ++m_polls;
        return !refuse(At::Poll, error);
    }

    QList<int> m_responses, m_redirects;
    QStringList m_redirectTargets;
    QByteArray m_lastData;
    int m_polls = 0;

private:
    bool refuse(At at, URLError* error)
    {
        if (at != m_at) return true;
        *error = URLError{-4242, QStringLiteral("refused")};
        return false;
    }
    At m_at;
};

} // namespace

TEST_F(SynchronousDownloadTest, ADelegateMayStopTheDownloadWithItsOwnError)
{
    redirect("/moved", "/slow");
    m_server.route("/slow", [](const HttpRequest&, HttpConnection& c) {
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nabc");
        if (c.pause(300)) c.send("def");
    });
    using At = RefusingDelegate::At;
    struct Case {
        At at;
        const char* data; // null: none
    } cases[] = {
        {At::Response, nullptr},
        {At::Redirect, nullptr},
        {At::Data, "abc"},
        {At::Poll, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.at));
        RefusingDelegate delegate(c.at);
        Outs outs;
        DownloadSynchronousOptions options = outs.options();
        options.delegate = &delegate;
        const QByteArray data =
            varno::downloadSynchronousUsingReferrer(url(m_server.url("/moved")), options);
        if (c.at == At::Poll) {
            // Refused at the first slice, with what had come by then.
            EXPECT_TRUE(QByteArray("abcdef").startsWith(data));
            EXPECT_LT(data.size(), 6);
        } else {
            EXPECT_EQ(data, c.data ? QByteArray(c.data) : QByteArray());
        }
        EXPECT_EQ(outs.error.code, -4242);
        if (c.at != At::Poll) {
            EXPECT_EQ(delegate.m_redirects, QList<int>{302});
            EXPECT_EQ(delegate.m_redirectTargets, QStringList{m_server.url("/slow")});
        }
        if (c.at == At::Data) {
            EXPECT_EQ(delegate.m_lastData, "abc");
        }
    }
    // A delegate that lets everything pass sees the whole download.
    RefusingDelegate passing(static_cast<At>(99));
    DownloadSynchronousOptions options;
    options.delegate = &passing;
    EXPECT_EQ(varno::downloadSynchronousUsingReferrer(url(m_server.url("/moved")), options),
              "abcdef");
    EXPECT_EQ(passing.m_responses, QList<int>{200});
    EXPECT_EQ(passing.m_lastData, "abcdef");
    EXPECT_GT(passing.m_polls, 0);
}

TEST_F(SynchronousDownloadTest, ThreadsDownloadAtOnceAndTheEventLoopRunsMeanwhile)
{
    m_server.route("/n", [](const HttpRequest& r, HttpConnection& c) {
        c.pause(50);
        c.answer(200, r.path.mid(r.path.indexOf('?') + 1));
    });
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const QString id = QStringLiteral("%1-%2").arg(t).arg(i);
                URLError error;
                DownloadSynchronousOptions options;
                options.error = &error;
                const QByteArray data = varno::downloadSynchronousUsingReferrer(
                    url(m_server.url(QStringLiteral("/n?") + id)), options);
                if (data != id.toLatin1() || !error.isNull()) ++wrong;
            }
        });
    // The calling thread's timers fire while it waits for its own download.
    int fired = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start(10);
    EXPECT_EQ(varno::downloadSynchronousUsingReferrer(url(m_server.url("/n?main"))), "main");
    EXPECT_GT(fired, 0);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(varno::SynchronousDownload::numberOfDownloads(), 0);
    EXPECT_EQ(varno::SynchronousDownload::numberOfRunningDownloads(), 0);
}

TEST(RunLoopExtensions, ProcessorCountsAndTimedRuns)
{
    EXPECT_EQ(varno::numberOfCPUs(), int(::sysconf(_SC_NPROCESSORS_CONF)));
    EXPECT_GE(varno::numberOfAvailableCPUs(), 1);
    EXPECT_LE(varno::numberOfAvailableCPUs(), varno::numberOfCPUs());

    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    QElapsedTimer timer;
    timer.start();
    varno::runForTimeInterval(0.1);
    EXPECT_TRUE(fired);
    EXPECT_GE(timer.elapsed(), 95);

    // One run: something to do is done at once; nothing waits for the limit.
    bool called = false;
    QMetaObject::invokeMethod(
        qApp, [&] { called = true; }, Qt::QueuedConnection);
    timer.restart();
    EXPECT_TRUE(varno::runModeForTimeInterval(QEventLoop::AllEvents, 5.0));
    EXPECT_TRUE(called);
    EXPECT_LT(timer.elapsed(), 2000);
    QCoreApplication::processEvents();
    timer.restart();
    EXPECT_FALSE(varno::runModeForTimeInterval(QEventLoop::AllEvents, 0.1));
    EXPECT_GE(timer.elapsed(), 95);
}
