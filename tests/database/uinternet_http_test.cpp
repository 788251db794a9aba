/*
 * Exercises the download layer against a local HttpServer that serves files from the temporary
 * folder `served`: TDownload::DoDownload with its progress targets, then VerificaUrl,
 * ScaricaFileUrl and ScaricaEScompattaZip, plus a few path and URL helpers. The Internet fixture
 * swaps the connectivity probe for its own `online` flag and shortens the process-wide HTTP
 * options and the downloader's own options, restoring both in TearDown. Recorder stands in for
 * every progress target and keeps each call it gets. Each test arranges routes on the server,
 * checks the return value and the error text, and checks what is left on disk, often down to an
 * empty folder.
 */
#include "database/UDownload.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UInternet.h"
#include "platform/net/Zip.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HttpServer.h"
#include "tests/support/Montaggi.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <zip.h>

using kv::test::HttpServer;

namespace {

using kvtest::LeggiFile;
using kvtest::ScriviFileConCartelle;

// Hidden entries are listed too and only "." and ".." are left out, so the emptiness checks below
// fail on any leftover entry in the folder, dot-files included.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Writes an archive with exactly these member names (hostile ones included).
void makeZip(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& members) {
    int code = 0;
    // ZIP_TRUNCATE replaces any archive already at the path; on failure libzip puts its error in
    // `code` and returns null, which stops the helper.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : members) {
        // With freep 0 libzip does not own `data`; the bytes are read at zip_close, so `members`
        // must outlive that call, which it does as the caller's argument.
        zip_source_t* src = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        ASSERT_GE(zip_file_add(z, name.constData(), src, 0), 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// Records what each kind of target was told.
struct Recorder : DownloadTarget {
    // -1 in max, row, column and showText means the downloader never set them, so a check on these
    // fields also tells whether the call happened at all.
    qint64 max = -1;
    std::vector<qint64> positions;
    std::vector<int> cells;
    int row = -1, column = -1;
    QString caption;
    int showText = -1;
    // Runs inside setCellPercent, so a test can act while a download is still under way, as the
    // second-download test does.
    std::function<void()> onCell;
    void setMaximum(qint64 m) override { max = m; }
    // Reports what setMaximum stored, so the downloader can read back the maximum it set.
    qint64 maximum() const override { return max; }
    void setPosition(qint64 p) override { positions.push_back(p); }
    void setShowText(bool s) override { showText = s; }
    void setCellPercent(int r, int c, int p) override {
        row = r, column = c;
        cells.push_back(p);
        if (onCell) onCell();
    }
    void setCaption(const QString& c) override { caption = c; }
};

class Internet : public ::testing::Test {
protected:
    void SetUp() override {
        // The downloader asks this probe whether the machine is online; tests flip `online` to go
        // offline without touching the network. The old probe is kept for TearDown.
        oldProbe = SetConnessioneInternetProbe([this] { return online; });
        oldOptions = OpzioniInternet();
        // A 400 ms stall limit is far shorter than the 5000 on the silent route, so that case
        // fails by the stall limit. The same values go into the downloader's own options as well.
        OpzioniInternet().connectTimeoutMs = 2000;
        OpzioniInternet().stallTimeoutMs = 400;
        dl.options().connectTimeoutMs = 2000;
        dl.options().stallTimeoutMs = 400;
        // The payload is 6 bytes × 3000 = 18000 bytes, with CRLF line ends, so a byte-for-byte
        // comparison shows that the body is saved unchanged.
        ScriviFileConCartelle(served.filePath("files/list.txt"), payload);
        server.setBody("/chunks", QByteArray(2000, 'c'));
        // 2000 bytes in 500-byte chunks gives four steps; the progress tests expect exactly
        // 500/1000/1500/2000 and 25/50/75/100 %.
        server.setChunks("/chunks", 500, 60);
    }
    void TearDown() override {
        SetConnessioneInternetProbe(oldProbe);
        // Restores the global options so later tests do not inherit the short timeouts.
        OpzioniInternet() = oldOptions;
    }

    bool online = true;
    std::function<bool()> oldProbe;
    kv::HttpOptions oldOptions;
    QTemporaryDir served, out;
    const QByteArray payload = QByteArray("riga\r\n").repeated(3000);
    // Members are built in declaration order, so `served` exists before the server takes its path.
    HttpServer server{served.path()};
    TDownload dl;
};

} // namespace

TEST_F(Internet, DoDownloadSavesFollowsRedirectsAndLeavesNothingOnErrors) {
    server.setRedirect("/r301", "/files/list.txt", 301);
    server.setRedirect("/r302", "/files/list.txt", 302);
    server.setStatus("/e500", 500, "error page");
    server.setBody("/dropped", QByteArray(50000, 'd'));
    server.setDropAfter("/dropped", 20000);
    server.setStallSilent("/silent", 5000);
    struct Case {
        const char* path;
        bool saved;
    };
    for (const Case& c : {Case{"/files/list.txt", true}, Case{"/r301", true}, Case{"/r302", true}, Case{"/missing", false},
                          Case{"/e500", false}, Case{"/dropped", false}, Case{"/silent", false}}) {
        const QString dest = out.filePath("dest.txt");
        // Old content is written first: a success must replace it with the payload, and a failure
        // must remove it instead of keeping it.
        ScriviFileConCartelle(dest, "previous download");
        EXPECT_EQ(dl.DoDownload(server.url(c.path), dest), c.saved) << c.path;
        EXPECT_EQ(QFile::exists(dest), c.saved) << c.path;
        if (c.saved) EXPECT_EQ(LeggiFile(dest), payload) << c.path;
        else EXPECT_FALSE(dl.lastError().isEmpty()) << c.path;
        // Beyond `dest`, nothing else may remain in the folder, so a failed or dropped transfer
        // leaves no partial or temporary file.
        EXPECT_EQ(entries(out.path()), c.saved ? QStringList{"dest.txt"} : QStringList{}) << c.path;
        // Whatever the outcome, the progress kind goes back to pbNessuno after each call.
        EXPECT_EQ(dl._PBType, TDownload::pbNessuno);
    }
}

TEST_F(Internet, DoDownloadTouchesNothingOfflineOrWhenTheDestinationCannotGo) {
    const QString dest = out.filePath("dest.txt");
    ScriviFileConCartelle(dest, "kept");
    online = false;
    EXPECT_FALSE(dl.DoDownload(server.url("/files/list.txt"), dest));
    EXPECT_EQ(LeggiFile(dest), "kept");
    online = true;
    // A destination that cannot be deleted (here a folder with something in it).
    ScriviFileConCartelle(out.filePath("busy/inside.txt"), "x");
    // The destination is a non-empty folder, which cannot be removed; the zero request count shows
    // that the destination is checked before the server is contacted.
    EXPECT_FALSE(dl.DoDownload(server.url("/files/list.txt"), out.filePath("busy")));
    EXPECT_EQ(server.requestCount("/files/list.txt"), 0);
}

// A download folder on a read-only disk (a read-only home): the server is not blamed, the
// folder and the reason are named, and nothing is asked of the server.
TEST_F(Internet, AFolderThatCannotBeWrittenIsNotAnUnreachableServer) {
    QDir().mkpath(out.filePath("casa"));
    QString perche;
    auto sola = kvtest::Montaggio::bindSolaLettura(out.filePath("casa"), out.filePath("vista"), &perche);
    // Binding a folder read-only needs privileges the machine may lack; the test then skips and
    // gives the reason.
    if (!sola) GTEST_SKIP() << perche.toStdString();
    EXPECT_FALSE(dl.DoDownload(server.url("/files/list.txt"), out.filePath("vista/dest.txt")));
    EXPECT_FALSE(dl.lastUnreachable());
    EXPECT_TRUE(dl.lastError().contains(QStringLiteral("\"%1\"").arg(out.filePath("vista")))) << dl.lastError().toStdString();
    EXPECT_TRUE(dl.lastError().contains(QStringLiteral("il file system è in sola lettura"))) << dl.lastError().toStdString();
    EXPECT_EQ(server.requestCount("/files/list.txt"), 0);
}

// The progress a chunked body reports: it begins with `start`, rises through chunk boundaries
// only (two chunks arriving together under load give one step), and ends with the whole size
// twice (the last chunk, then the end of the work).
template <typename T>
static void expectChunkProgress(const std::vector<T>& seen, const std::vector<T>& start, const std::vector<T>& boundaries) {
    ASSERT_GE(seen.size(), start.size() + 2);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), seen.begin()));
    // The two final values must both be the full size, as the comment above describes.
    EXPECT_EQ(seen[seen.size() - 2], boundaries.back());
    EXPECT_EQ(seen.back(), boundaries.back());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // Every value after the starting ones must be a chunk boundary, so an intermediate byte count
    // fails the test.
    for (size_t i = start.size(); i < seen.size(); ++i)
        EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), seen[i]), boundaries.end()) << seen[i];
}

TEST_F(Internet, ProgressOnEachKindOfTarget) {
    Recorder cell;
    // Grid progress goes to cell (3, 7). The percentages come from 500/2000 = 25 % and so on.
    ASSERT_TRUE(dl.DoDownload(server.url("/chunks"), out.filePath("c1"), &cell, TDownload::pbGriglia, {}, 3, 7));
    expectChunkProgress(cell.cells, {0}, {25, 50, 75, 100});
    EXPECT_EQ(cell.row, 3);
    EXPECT_EQ(cell.column, 7);
    // _PBMax holds the body size the server announced.
    EXPECT_EQ(dl._PBMax, 2000);

    Recorder bar;
    ASSERT_TRUE(dl.DoDownload(server.url("/chunks"), out.filePath("c2"), &bar, TDownload::pbBarra));
    EXPECT_EQ(bar.showText, 0);
    EXPECT_EQ(bar.max, 2000);
    expectChunkProgress<qint64>(bar.positions, {0}, {500, 1000, 1500, 2000});

    Recorder status;
    ASSERT_TRUE(dl.DoDownload(server.url("/chunks"), out.filePath("c3"), &status, TDownload::pbBarraStato, "Scarico listino"));
    EXPECT_EQ(status.caption, "Scarico listino");
    // The status-bar kind reports 0 twice before the first chunk.
    expectChunkProgress<qint64>(status.positions, {0, 0}, {500, 1000, 1500, 2000});

    // An error answer starts no work events.
    Recorder none;
    EXPECT_FALSE(dl.DoDownload(server.url("/missing"), out.filePath("c4"), &none, TDownload::pbGriglia));
    EXPECT_TRUE(none.cells.empty());

    struct Case {
        qint64 bytes, max;
        int percent;
    };
    // Halves go to the even neighbour: 1/8 = 12.5 gives 12, 3/8 = 37.5 gives 38, 1/200 = 0.5 gives
    // 0 and 3/200 = 1.5 gives 2. A zero or negative maximum gives 0, and 3e9/6e9 checks that the
    // arithmetic is 64-bit.
    for (const Case& c : {Case{1, 8, 12}, Case{3, 8, 38}, Case{5, 8, 62}, Case{1, 200, 0}, Case{3, 200, 2}, Case{1, 3, 33},
                          Case{2, 3, 67}, Case{10, 0, 0}, Case{10, -1, 0}, Case{3000000000LL, 6000000000LL, 50}})
        EXPECT_EQ(TDownload::percentuale(c.bytes, c.max), c.percent) << c.bytes << "/" << c.max;
}

TEST_F(Internet, ASecondDownloadIsRefusedWhileOneRuns) {
    const QString second = out.filePath("second.txt");
    ScriviFileConCartelle(second, "must stay");
    bool answer = true;
    int tries = 0;
    Recorder cell;
    // The events let the user interface run; a timer there asks for another download.
    cell.onCell = [&] {
        // Only the first cell event schedules the timer. The timer fires while the first download
        // is still pumping events, so the nested DoDownload meets a running download.
        if (tries++ == 0) QTimer::singleShot(0, [&] { answer = dl.DoDownload(server.url("/files/list.txt"), second); });
    };
    EXPECT_TRUE(dl.DoDownload(server.url("/chunks"), out.filePath("first"), &cell, TDownload::pbGriglia, {}, 1, 2));
    EXPECT_GT(tries, 0);
    EXPECT_FALSE(answer);
    EXPECT_EQ(LeggiFile(second), "must stay");
    // The refused call never reaches the server, and the first download still completes to 100 %.
    EXPECT_EQ(server.requestCount("/files/list.txt"), 0);
    EXPECT_EQ(cell.cells.back(), 100);
    EXPECT_FALSE(dl.running());
}

TEST(UInternet, PathsAndTheMissingDesktopServices) {
    struct Join {
        const char *folder, *name, *out;
    };
    // Only the junction is reduced to one '/', and either separator is accepted there; separators
    // already inside the folder stay, so "/a//" + "c" gives "/a//c".
    for (const Join& j : {Join{"/a/b", "c.txt", "/a/b/c.txt"}, Join{"/a/b/", "/c.txt", "/a/b/c.txt"},
                          Join{"/a/b\\", "\\c.txt", "/a/b/c.txt"}, Join{"/a//", "c", "/a//c"}})
        EXPECT_EQ(AccodaPercorso(j.folder, j.name), j.out) << j.folder << " + " << j.name;
    EXPECT_EQ(UltimoElemento("C:\\dir\\file.zip"), "file.zip");
    EXPECT_EQ(UltimoElemento("/dir/file.zip"), "file.zip");
    EXPECT_EQ(UltimoElemento("http://h/a/b.zip", "/"), "b.zip");
    EXPECT_EQ(UltimoElemento("plain", "/"), "plain");
    // A trailing separator leaves an empty last element.
    EXPECT_EQ(UltimoElemento("ends/", "/"), "");
    for (const auto& [in, outUrl] : {std::pair{"www.example.it/x", "http://www.example.it/x"},
                                     std::pair{"https://h/x", "https://h/x"}, std::pair{"HTTP://h/x", "HTTP://h/x"},
                                     std::pair{"ftp://h/x", "ftp://h/x"}, std::pair{"127.0.0.1:80/x", "http://127.0.0.1:80/x"}})
        EXPECT_EQ(UrlConSchema(in), outUrl) << in;
    QString local = "something";
    EXPECT_FALSE(CercaInCacheUrl("http://127.0.0.1/x", local));
    EXPECT_TRUE(local.isEmpty());
    ImpostaModoNonConnesso(true);
    EXPECT_FALSE(ModoNonConnesso());
}

TEST_F(Internet, VerificaUrlAndScaricaFileUrl) {
    server.setStatus("/found", 302, "no location");
    const QString bare = server.url("/files/list.txt").mid(7);
    EXPECT_TRUE(VerificaUrl(server.url("/files/list.txt")));
    EXPECT_TRUE(VerificaUrl(bare));
    // A 302 without a Location header still counts as reachable.
    EXPECT_TRUE(VerificaUrl(server.url("/found")));
    EXPECT_FALSE(VerificaUrl(server.url("/missing")));
    EXPECT_FALSE(VerificaUrl(QString("ftp://127.0.0.1:%1/files/list.txt").arg(server.port())));
    // https to a server that only speaks plain http: the handshake fails, nothing is asked.
    EXPECT_FALSE(VerificaUrl(QString("https://127.0.0.1:%1/files/list.txt").arg(server.port())));
    EXPECT_EQ(server.lastMethod("/files/list.txt"), "HEAD");
    const int before = server.requestCount("/files/list.txt");

    const QString dest = out.filePath("got.txt");
    EXPECT_TRUE(ScaricaFileUrl(bare, dest));
    EXPECT_EQ(LeggiFile(dest), payload);
    // ScaricaFileUrl checks first and then downloads, which makes two requests for one call.
    EXPECT_EQ(server.requestCount("/files/list.txt"), before + 2); // the check, then the download
    EXPECT_FALSE(ScaricaFileUrl(server.url("/missing"), out.filePath("none.txt")));
    EXPECT_FALSE(QFile::exists(out.filePath("none.txt")));
}

// A server that refuses HEAD but serves GET: the check asks again with a GET whose body it
// does not keep, and every download that relies on the check goes through.
TEST_F(Internet, AServerRefusingHeadIsCheckedWithAGet) {
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // TMPDIR points at a private folder so the test can assert that nothing is left in it.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    ScriviFileConCartelle(out.filePath(kQuendarExe), "importer");
    QDir().mkpath(served.filePath("Downloads/orviklis/Quendar"));
    // The ScaricaEScompattaZip call below fetches server.url(zipPath), so kQuendarZipPath must be
    // this archive's served path.
    ASSERT_TRUE(kv::zip::create(served.filePath("Downloads/orviklis/Quendar/Quendar.zip"), {out.filePath(kQuendarExe)}));
    const QString zipPath = kQuendarZipPath;
    for (int rifiuto : {405, 501}) {
        SCOPED_TRACE(rifiuto);
        // Only HEAD is refused on these paths; a GET is still served.
        for (const QString& p : {QString("/files/list.txt"), zipPath, QString("/missing")}) server.setHeadStatus(p, rifiuto);
        EXPECT_TRUE(VerificaUrl(server.url("/files/list.txt")));
        EXPECT_EQ(server.lastMethod("/files/list.txt"), "GET");
        EXPECT_FALSE(VerificaUrl(server.url("/missing")));

        const QString dest = out.filePath(QString("head%1.txt").arg(rifiuto));
        EXPECT_TRUE(ScaricaFileUrl(server.url("/files/list.txt"), dest));
        EXPECT_EQ(LeggiFile(dest), payload);
        EXPECT_FALSE(ScaricaFileUrl(server.url("/missing"), out.filePath("none.txt")));
        EXPECT_FALSE(QFile::exists(out.filePath("none.txt")));

        const QString program = out.filePath(QString("program%1").arg(rifiuto));
        EXPECT_TRUE(ScaricaEScompattaZip(server.url(zipPath), program));
        EXPECT_EQ(LeggiFile(program + "/" + kQuendarExe), "importer");
    }
    // A large body does not stand in the way of the check.
    server.setBody("/big", QByteArray(8 * 1024 * 1024, 'b'));
    server.setHeadStatus("/big", 405);
    EXPECT_TRUE(VerificaUrl(server.url("/big")));
    // The 8 MiB (8388608-byte) body checked through a GET must leave no file in the temporary
    // folder.
    EXPECT_TRUE(entries(tmp.path()).isEmpty()) << entries(tmp.path()).join(",").toStdString();
    qputenv("TMPDIR", oldTmp);
}

TEST_F(Internet, ScaricaEScompattaZip) {
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));

    ScriviFileConCartelle(out.filePath("a.txt"), "A new");
    ScriviFileConCartelle(out.filePath("b.txt"), "B new");
    QDir().mkpath(served.filePath("pack"));
    ASSERT_TRUE(kv::zip::create(served.filePath("pack/lists.zip"), {out.filePath("a.txt"), out.filePath("b.txt")}));
    // None of these folders exist yet; the extraction has to create the whole chain.
    const QString target = out.filePath("not/there/yet");
    EXPECT_TRUE(ScaricaEScompattaZip(server.url("/pack/lists.zip"), target));
    EXPECT_EQ(LeggiFile(target + "/b.txt"), "B new");
    // A longer old file is overwritten by "A new" (5 bytes against 16), so the next check also
    // catches a stale tail.
    ScriviFileConCartelle(target + "/a.txt", "A old and longer");
    EXPECT_TRUE(ScaricaEScompattaZip(server.url("/pack/lists.zip"), target));
    EXPECT_EQ(LeggiFile(target + "/a.txt"), "A new");
    EXPECT_TRUE(entries(tmp.path()).isEmpty()) << entries(tmp.path()).join(",").toStdString();

    makeZip(served.filePath("pack/evil.zip"), {{"fine.txt", "fine"}, {"../escaped.txt", "evil"}});
    const QString evilTarget = out.filePath("evil/inner");
    // A member that climbs out with "../" makes the whole extraction fail: the harmless fine.txt
    // is not written either.
    EXPECT_FALSE(ScaricaEScompattaZip(server.url("/pack/evil.zip"), evilTarget));
    EXPECT_FALSE(QFile::exists(out.filePath("evil/escaped.txt")));
    EXPECT_FALSE(QFile::exists(evilTarget + "/fine.txt"));
    QString perche;
    EXPECT_FALSE(ScaricaEScompattaZip(server.url("/pack/missing.zip"), out.filePath("m"), &perche));
    EXPECT_TRUE(perche.contains("404")) << perche.toStdString();
    EXPECT_TRUE(entries(tmp.path()).isEmpty());

    // An interruption while the archive drips: the reason says so, the folder keeps its files
    // and nothing of the archive is left in the temporary folder.
    server.setBody("/pack/slow.zip", QByteArray(70000, 'z'));
    // 70000 bytes in 4-byte chunks is 17500 chunks, long enough for the cancel to land
    // mid-transfer.
    server.setChunks("/pack/slow.zip", 4, 1000);
    bool interrompi = false;
    kv::HttpCancelScope finestra([&] { return interrompi; });
    QTimer clic;
    // The cancel flag is raised only once the server has sent bytes, so the interruption hits a
    // transfer in progress, not the connection.
    QObject::connect(&clic, &QTimer::timeout, [&] { interrompi = interrompi || server.bytesSent("/pack/slow.zip") > 0; });
    clic.start(10);
    EXPECT_FALSE(ScaricaEScompattaZip(server.url("/pack/slow.zip"), target, &perche));
    EXPECT_EQ(perche, "Download interrotto");
    // The folder keeps the a.txt extracted earlier, so an interrupted archive does not touch
    // existing files.
    EXPECT_EQ(LeggiFile(target + "/a.txt"), "A new");
    EXPECT_TRUE(entries(tmp.path()).isEmpty()) << entries(tmp.path()).join(",").toStdString();
    qputenv("TMPDIR", oldTmp);
}
