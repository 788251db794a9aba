#include "platform/net/HttpClient.h"
#include "tests/support/Attesa.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Rallentamento.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kv::HttpClient;
using kv::HttpOptions;
using kv::test::HttpServer;

namespace {

HttpOptions quick() {
    HttpOptions o;
    o.connectTimeoutMs = 2000;
    o.stallTimeoutMs = 400;
    o.totalTimeoutMs = 20000;
    return o;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(served.filePath("files"));
        writeFile(served.filePath("files/list.txt"), payload);
    }
    QStringList downloadFolder() const { return QDir(out.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir served, out;
    const QByteArray payload = QByteArray("AB\r\nCD\xE8\r\n").repeated(5000);
    HttpServer server{served.path()};
};

} // namespace

TEST_F(HttpClientTest, GetSavesTheBodyAndHeadAnswersWithoutOne) {
    HttpClient c(quick());
    const QString dest = out.filePath("list.txt");
    kv::HttpResult r = c.get(server.url("/files/list.txt"), dest);
    EXPECT_TRUE(r.saved) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(readAll(dest), payload);
    const QByteArray headers = server.lastHeaders("/files/list.txt").toLower();
    EXPECT_TRUE(headers.contains("cache-control: no-store")) << headers.constData();
    EXPECT_TRUE(headers.contains("connection: keep-alive"));

    r = c.head(server.url("/files/list.txt"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(server.lastMethod("/files/list.txt"), "HEAD");
    EXPECT_EQ(server.requestCount("/files/list.txt"), 2);
    EXPECT_EQ(c.head(server.url("/nothing")).status, 404);
    EXPECT_EQ(downloadFolder(), QStringList{"list.txt"});

    // Basic authentication from the address; the password never shows in an error text.
    const QString withUser = QString("http://user:secret@127.0.0.1:%1").arg(server.port());
    EXPECT_TRUE(c.get(withUser + "/files/list.txt", dest).saved);
    EXPECT_TRUE(server.lastHeaders("/files/list.txt").toLower().contains("authorization: basic"));
    r = c.get(withUser + "/missing.txt", out.filePath("m"));
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(r.error.contains("secret")) << r.error.toStdString();
}

TEST_F(HttpClientTest, ErrorAnswersLeaveNothingAndKeepAnExistingFile) {
    server.setStatus("/e403", 403, "forbidden page");
    server.setStatus("/e500", 500, "server error page");
    server.setRedirect("/loop", "/loop");
    server.setStatus("/moved-nowhere", 302, "no location");
    struct Case {
        const char* path;
        long status;
    };
    for (const Case& c : {Case{"/missing.txt", 404}, Case{"/e403", 403}, Case{"/e500", 500}, Case{"/loop", 302},
                          Case{"/moved-nowhere", 302}}) {
        const QString fresh = out.filePath("fresh.txt"), kept = out.filePath("kept.txt");
        writeFile(kept, "the old list");
        HttpClient client(quick());
        kv::HttpResult r = client.get(server.url(c.path), fresh);
        EXPECT_FALSE(r.saved) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_FALSE(r.error.isEmpty()) << c.path;
        EXPECT_FALSE(QFile::exists(fresh)) << c.path;
        r = client.get(server.url(c.path), kept);
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(readAll(kept), "the old list") << c.path;
        EXPECT_EQ(downloadFolder(), QStringList{"kept.txt"}) << c.path;
    }
    EXPECT_LE(server.requestCount("/loop"), 2 * 11 + 2); // the redirect limit holds
}

TEST_F(HttpClientTest, RedirectsAreFollowed) {
    server.setRedirect("/r301", "/files/list.txt", 301);
    server.setRedirect("/r302", "/r303", 302);
    server.setRedirect("/r303", "/files/list.txt", 303);
    for (const char* path : {"/r301", "/r302"}) {
        HttpClient c(quick());
        const QString dest = out.filePath(QString(path).mid(1));
        kv::HttpResult r = c.get(server.url(path), dest);
        EXPECT_TRUE(r.saved) << path << r.error.toStdString();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(readAll(dest), payload) << path;
        EXPECT_TRUE(r.finalUrl.endsWith("/files/list.txt"));
    }
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreSpoken) {
    server.setRedirect("/to-ftp", QString("ftp://127.0.0.1:%1/files/list.txt").arg(server.port()));
    server.setRedirect("/to-file", "file:///etc/hostname");
    HttpClient c(quick());
    for (const QString& url : {QString("ftp://127.0.0.1:%1/files/list.txt").arg(server.port()), QString("file:///etc/hostname"),
                               server.url("/to-ftp"), server.url("/to-file")}) {
        const QString dest = out.filePath("x");
        kv::HttpResult r = c.get(url, dest);
        EXPECT_FALSE(r.saved) << url.toStdString();
        EXPECT_FALSE(r.completed) << url.toStdString();
        EXPECT_FALSE(QFile::exists(dest));
    }
    // An address without scheme is http.
    const QString bare = server.url("/files/list.txt").mid(7);
    EXPECT_TRUE(c.get(bare, out.filePath("bare")).saved);
}

TEST_F(HttpClientTest, StallsTimeOutAndDropsLeaveNoPartialFile) {
    server.setStallAfterHeaders("/files/list.txt", 5000);
    server.setBody("/silent", "never sent");
    server.setStallSilent("/silent", 5000);
    server.setBody("/dropped", QByteArray(100000, 'd'));
    server.setDropAfter("/dropped", 30000);
    for (const char* path : {"/files/list.txt", "/silent", "/dropped"}) {
        HttpClient c(quick());
        QElapsedTimer timer;
        timer.start();
        const QString dest = out.filePath("partial");
        kv::HttpResult r = c.get(server.url(path), dest);
        EXPECT_LT(timer.elapsed(), 3000) << path;
        EXPECT_FALSE(r.completed) << path;
        EXPECT_FALSE(r.saved) << path;
        EXPECT_FALSE(r.error.isEmpty()) << path;
        EXPECT_TRUE(downloadFolder().isEmpty()) << path << downloadFolder().join(",").toStdString();
    }
}

TEST_F(HttpClientTest, ProgressReportsEachPieceOfTheFinalAnswer) {
    server.setBody("/chunks", QByteArray(2000, 'c'));
    server.setChunks("/chunks", 500, 60);
    server.setRedirect("/via", "/chunks");
    HttpClient c(quick());
    std::vector<qint64> seen;
    qint64 expected = 0;
    int ends = 0;
    c.onBegin = [&](qint64 e) { expected = e; };
    c.onProgress = [&](qint64 now, qint64 total) {
        seen.push_back(now);
        EXPECT_EQ(total, 2000);
    };
    c.onEnd = [&] { ++ends; };
    kv::HttpResult r = c.get(server.url("/via"), out.filePath("c"));
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(expected, 2000);
    EXPECT_EQ(seen, (std::vector<qint64>{500, 1000, 1500, 2000}));
    EXPECT_EQ(ends, 1);
}

TEST_F(HttpClientTest, ASecondRequestIsRefusedWhileOneRunsAndCancelStops) {
    server.setStallAfterHeaders("/files/list.txt", 5000);
    HttpClient first(quick());
    first.options().stallTimeoutMs = 10000;
    kv::HttpResult second;
    first.onBegin = [&](qint64) {
        EXPECT_TRUE(HttpClient::busy());
        HttpClient other(quick());
        second = other.get(server.url("/files/list.txt"), out.filePath("second"));
        first.cancel();
    };
    QElapsedTimer timer;
    timer.start();
    kv::HttpResult r = first.get(server.url("/files/list.txt"), out.filePath("first"));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(second.refused);
    EXPECT_FALSE(second.saved);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(server.requestCount("/files/list.txt"), 1);
    EXPECT_FALSE(HttpClient::busy());
    EXPECT_TRUE(downloadFolder().isEmpty());
}

namespace {

// The options the program's downloads run with: a server may pause for a minute.
HttpOptions asTheProgram() {
    HttpOptions o;
    o.stallTimeoutMs = 60000;
    return o;
}

} // namespace

// A click pumped while the body stalls or drips ends the transfer at once, long before the
// stall limit or the body's end; the partial body goes and an earlier file stays.
TEST_F(HttpClientTest, AnInterruptionEndsAStalledOrDrippingBodyAndKeepsTheEarlierFile) {
    server.setBody("/stalled.zip", QByteArray(70000, 's'));
    kvtest::BloccaDopo(server, "/stalled.zip", 1024);
    server.setBody("/dripping.zip", QByteArray(70000, 'd'));
    kvtest::Gocciola(server, "/dripping.zip", 4, 250);
    struct Case {
        const char* path;
        bool byScopeFlag; // HttpCancelScope::cancel() rather than the window's flag
    };
    for (const Case& c : {Case{"/stalled.zip", false}, Case{"/dripping.zip", false}, Case{"/dripping.zip", true}}) {
        SCOPED_TRACE(c.path);
        const QString dest = out.filePath("list.zip");
        writeFile(dest, "the old list");
        bool interrompi = false; // the window's flag
        kv::HttpCancelScope finestra([&] { return interrompi; });
        kv::HttpResult r;
        {
            kv::HttpCancelScope interna; // scopes nest: the outer one stops the transfer too
            kvtest::ClicADownloadIniziato clic(server, c.path, [&] {
                if (c.byScopeFlag) interna.cancel();
                else interrompi = true;
            });
            HttpClient client(asTheProgram());
            r = client.get(server.url(c.path), dest);
            ASSERT_TRUE(clic.cliccato);
            // Generous: the stall would last minutes and the client's stall limit is a minute.
            EXPECT_LT(clic.dalClic.elapsed(), 10000);
        }
        EXPECT_TRUE(r.cancelled);
        EXPECT_FALSE(r.saved);
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(r.error, "Download interrotto");
        EXPECT_EQ(readAll(dest), "the old list");
        EXPECT_EQ(downloadFolder(), QStringList{"list.zip"});
        EXPECT_FALSE(HttpClient::busy());
    }
    // The server saw each connection closed, and nothing of the scopes outlives them.
    EXPECT_TRUE(kvtest::AttendiFinche([&] { return server.abandoned("/stalled.zip") == 1 && server.abandoned("/dripping.zip") == 2; }));
    EXPECT_FALSE(kv::HttpCancelScope::anyCancelled());
    HttpClient c(quick());
    EXPECT_TRUE(c.get(server.url("/files/list.txt"), out.filePath("list.txt")).saved);
    EXPECT_EQ(readAll(out.filePath("list.txt")), payload);
}

// Fewer bytes per second than the limit over its stretch end the transfer with a message that
// names the server; a transfer above the limit, or a short one, completes.
TEST_F(HttpClientTest, TheLowSpeedLimitEndsADripOnItsOwnAndNamesTheServer) {
    server.setBody("/drip", QByteArray(70000, 'd'));
    kvtest::Gocciola(server, "/drip", 4, 100); // 40 bytes per second
    server.setBody("/steady", QByteArray(90000, 's'));
    server.setChunks("/steady", 3000, 100); // 30,000 bytes per second, for three seconds
    const QString server127 = QString("127.0.0.1:%1").arg(server.port());

    HttpOptions o = asTheProgram();
    o.lowSpeedBytesPerSecond = 1000;
    o.lowSpeedSeconds = 2;
    HttpClient client(o);
    kv::HttpResult r = client.get(server.url("/drip"), out.filePath("drip"));
    EXPECT_TRUE(r.tooSlow);
    EXPECT_FALSE(r.cancelled);
    EXPECT_FALSE(r.saved);
    EXPECT_GT(r.bytes, 0);
    EXPECT_EQ(r.error, "Il server " + server127 + " trasmette troppo lentamente: meno di 1000 byte al secondo per 2 secondi.");
    EXPECT_TRUE(downloadFolder().isEmpty());

    r = client.get(server.url("/steady"), out.filePath("steady"));
    EXPECT_TRUE(r.saved) << r.error.toStdString();
    EXPECT_EQ(readAll(out.filePath("steady")), QByteArray(90000, 's'));

    // Without a limit of their own, clients take the process default; 0 turns the limit off.
    const kv::LowSpeedLimit before = kv::lowSpeedDefaults();
    kv::setLowSpeedDefaults({1000, 1});
    HttpClient byDefault(asTheProgram());
    r = byDefault.get(server.url("/drip"), out.filePath("drip"));
    EXPECT_TRUE(r.tooSlow);
    EXPECT_TRUE(r.error.contains(server127)) << r.error.toStdString();
    server.setBody("/short", QByteArray(80, 'x'));
    kvtest::Gocciola(server, "/short", 4, 100); // two seconds at 40 bytes per second
    HttpOptions off = asTheProgram();
    off.lowSpeedBytesPerSecond = 0;
    HttpClient unlimited(off);
    r = unlimited.get(server.url("/short"), out.filePath("short"));
    EXPECT_TRUE(r.saved) << r.error.toStdString();
    kv::setLowSpeedDefaults(before);
    EXPECT_EQ(kv::lowSpeedDefaults().bytesPerSecond, before.bytesPerSecond);
}

// A body stalled after its first bytes ends at the stall limit with a message naming the server.
TEST_F(HttpClientTest, AStalledBodyEndsAtTheStallLimitNamingTheServer) {
    server.setBody("/stalled", QByteArray(70000, 's'));
    kvtest::BloccaDopo(server, "/stalled", 100);
    HttpOptions o = quick();
    o.stallTimeoutMs = 1000;
    o.lowSpeedBytesPerSecond = 0;
    HttpClient client(o);
    const kv::HttpResult r = client.get(server.url("/stalled"), out.filePath("stalled"));
    EXPECT_TRUE(r.stalled);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.error, QString("Il server 127.0.0.1:%1 non ha trasmesso nulla per 1 secondo.").arg(server.port()));
    EXPECT_TRUE(downloadFolder().isEmpty());
}
