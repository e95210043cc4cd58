// The download commands of scripts against a loopback server, and their
// checks of the URL and the arguments.

#include "tests/bridge/BridgeTestSupport.h"

#include "Zaro/scripting/bridge/ScriptBridge.h"

using namespace bridgetest;

namespace {

// Runs download commands as script source and checks the value the script gets, the request that
// went out and the log. Data and markup come from a loopback server whose page and content type a
// test sets beforehand and whose last request it reads afterwards. PDF and web archive commands go
// to the fake fetcher in bridge.fetch instead, which answers with prepared bytes and keeps a list
// of its calls.
class Downloads : public BridgeTest {
protected:
    QJSValue run(const QString& source) { return scripts.evaluate(source, QStringLiteral("d.js")); }
    ScriptBridge scripts;
    LoopbackServer server;
};

TEST_F(Downloads, DataAndMarkupComeFromTheServer)
{
    ASSERT_TRUE(server.isListening());
    // The single byte E9 is é in Latin 1 but not valid UTF-8 at this place, and the content type
    // names no charset. The markup check below therefore fails if the page is read as strict
    // UTF-8.
    server.page = "<html><head><title>T</title></head><body>caf\xe9</body></html>"; // Latin 1 bytes
    server.contentType = "text/html";
    // The script waits for its download; the server answers from this loop.
    const QJSValue data = run(QStringLiteral("new Uint8Array(app.downloadURL('%1', {agent: 'Tester/1', referrer: 'http://r/'})).length")
                                  .arg(server.url(QStringLiteral("/data"))));
    // The array counts raw bytes: é counts once here, while a conversion to UTF-8 on the way would
    // make the data one byte longer.
    EXPECT_EQ(data.toInt(), server.page.size());
    EXPECT_TRUE(server.lastRequest.contains("User-Agent: Tester/1")) << server.lastRequest.toStdString();
    // The script option is spelled "referrer", the HTTP header "Referer".
    EXPECT_TRUE(server.lastRequest.contains("Referer: http://r/"));

    server.lastRequest.clear();
    const QJSValue markup = run(QStringLiteral("app.downloadMarkupFrom('%1')").arg(server.url()));
    EXPECT_TRUE(markup.toString().contains(QStringLiteral("caf\u00e9"))) << markup.toString().toStdString();
}

TEST_F(Downloads, BadURLsAndArgumentsAreLogged)
{
    struct Case {
        const char* source;
        const char* logged;
        bool emptyString; // the markup command answers "" rather than null
    };
    const Case cases[] = {
        {"app.downloadURL('')", "download URL: No URL.", false},
        {"app.downloadURL(12)", "download URL: Invalid argument '12'.", false},
        {"app.downloadURL('::::')", "download URL: Invalid URL '::::'.", false},
        {"app.downloadMarkupFrom('')", "download markup from: No URL.", true},
        {"app.downloadPDFFrom(null)", "download PDF from: No URL.", false},
        {"app.downloadWebArchiveFrom('javascript:alert(1)')", "download web archive from: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        zarotest::LogCapture log;
        const QJSValue answer = run(QString::fromUtf8(c.source));
        // A null answer would turn into the text "null", so comparing with an empty string also
        // tells "" from null.
        if (c.emptyString)
            EXPECT_EQ(answer.toString(), QString());
        else
            EXPECT_TRUE(answer.isNull()) << answer.toString().toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join(u'|').toStdString();
    }
    // A wrong agent is logged and left out; the download still runs.
    server.page = "ok";
    zarotest::LogCapture log;
    const QJSValue data = run(QStringLiteral("app.downloadURL('%1', {agent: 7}) !== null").arg(server.url()));
    EXPECT_TRUE(data.toBool());
    EXPECT_TRUE(log.contains(QStringLiteral("download URL: Invalid argument '7'.")));
    // No data: logged with the status.
    server.page.clear();
    log.clear();
    EXPECT_TRUE(run(QStringLiteral("app.downloadURL('%1')").arg(server.url())).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("download URL: No data (200).")));
}

TEST_F(Downloads, ALoginIsNeverLogged)
{
    struct Case {
        const char* source;
        const char* logged;
    };
    const Case cases[] = {
        {"app.downloadURL('http://ann:secret@[bad')", "download URL: Invalid URL 'http://[bad'."},
        {"app.downloadMarkupFrom('mailto:ann@example.org', {user: 'ann', password: 'secret'})",
         "download markup from: Invalid URL"},
        {"app.downloadURL('%1', {user: 'ann', password: 'secret'})",
         "download URL: No data (200)."},
    };
    // The third case has a valid URL; with an empty page it ends in a log line too, so there is
    // something to search for the password.
    server.page.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        zarotest::LogCapture log;
        QString source = QString::fromUtf8(c.source);
        source.replace(QStringLiteral("%1"), server.url());
        const QJSValue answer = run(source);
        EXPECT_TRUE(answer.isNull() || answer.toString().isEmpty())
            << answer.toString().toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged)))
            << log.lines().join(u'|').toStdString();
        // All captured lines are searched, not just the expected one, so a password in an
        // additional line fails the test as well.
        EXPECT_TRUE(log.lines().filter(QStringLiteral("secret")).isEmpty())
            << log.lines().join(u'|').toStdString();
    }
}

TEST_F(Downloads, PDFAndWebArchivesGoThroughTheDownloader)
{
    bridge.fetch.pdfData = createtest::onePagePDF();
    bridge.fetch.archiveData = "archive bytes";
    const QJSValue pdf = run(QStringLiteral(
        "new Uint8Array(app.downloadPDFFrom('http://e/p', {width: 700, paginated: true, agent: 'A'})).length"));
    EXPECT_EQ(pdf.toInt(), bridge.fetch.pdfData.size());
    const FakeFetcher::Call call = bridge.fetch.calls().last();
    EXPECT_EQ(call.width, 700);
    EXPECT_TRUE(call.paginated);
    EXPECT_EQ(call.userAgent, QStringLiteral("A"));
    EXPECT_FALSE(call.wantTitle);
    // "archive bytes" is 13 bytes long.
    EXPECT_EQ(run(QStringLiteral("new Uint8Array(app.downloadWebArchiveFrom('http://e/w')).length")).toInt(), 13);
    EXPECT_EQ(bridge.fetch.calls().last().kind, QStringLiteral("archive"));
    EXPECT_FALSE(bridge.fetch.calls().last().wantSnapshot);
    // Without "width" the page is 1024 points wide.
    run(QStringLiteral("app.downloadPDFFrom('http://e/p')"));
    EXPECT_EQ(bridge.fetch.calls().last().width, 1024);
}

} // namespace
