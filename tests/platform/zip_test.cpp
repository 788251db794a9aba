/*
 * Tests kv::zip by building archives directly with libzip, so member names can be anything,
 * including names kv::zip must refuse. list, extractAll, extractReplacing and create are then
 * checked for contents, refusals and size limits. After every failure the disk must be left as it
 * was, which filesUnder checks by listing a whole tree for before-and-after comparison.
 * kvtest::Montaggio and AlteraMembroZip supply a small mount and a tampered member.
 */
#include "platform/net/Zip.h"
#include "tests/support/Firma.h"
#include "tests/support/Montaggi.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zip.h>

namespace {

// A name ending in '/' becomes a directory entry and its data is ignored.
struct Member {
    QByteArray name;
    QByteArray data;
};

// Writes an archive with exactly the given member names, hostile ones included.
void makeArchive(const QString& path, const std::vector<Member>& members) {
    int code = 0;
    // ZIP_TRUNCATE makes a reused path start empty; on failure `code` gets libzip's error.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // An ASSERT in this void helper returns only from the helper, and the calling test goes on.
    ASSERT_NE(z, nullptr);
    for (const Member& m : members) {
        if (m.name.endsWith('/')) {
            ASSERT_GE(zip_dir_add(z, m.name.constData(), 0), 0);
            continue;
        }
        // With freep 0 the buffer is neither copied nor freed: zip_close reads it later, so
        // `members` must outlive the close below.
        zip_source_t* src = zip_source_buffer(z, m.data.constData(), static_cast<zip_uint64_t>(m.data.size()), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(z, m.name.constData(), src, 0), 0) << m.name.constData();
    }
    ASSERT_EQ(zip_close(z), 0);
}

// An unreadable or missing file reads as an empty array.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Paths are relative to `root`, and each folder is listed before its contents. Hidden is included
// so leftover dot-files are counted too.
QStringList filesUnder(const QString& root) {
    QStringList out;
    QDir d(root);
    for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        out << fi.fileName();
        if (fi.isDir())
            for (const QString& s : filesUnder(fi.filePath())) out << fi.fileName() + "/" + s;
    }
    return out;
}

} // namespace

TEST(Zip, ExtractsIntoANewFolderWithSubfoldersAndOverwrites) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath("a.zip");
    makeArchive(archive, {{"top.txt", "top"}, {"sub/", {}}, {"sub/inner.txt", "inner"}, {"deep/er/x.bin", QByteArray(100000, 'x')}});
    // Members come back in archive order, directory entries included.
    EXPECT_EQ(kv::zip::list(archive), (QStringList{"top.txt", "sub/", "sub/inner.txt", "deep/er/x.bin"}));

    const QString out = tmp.filePath("existing");
    QDir().mkpath(out);
    QFile old(out + "/top.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and much longer content");
    old.close();

    // top.txt's older, longer content must be fully replaced. Afterwards the tree holds exactly
    // six entries: top.txt, sub, sub/inner.txt, deep, deep/er and deep/er/x.bin, so any temporary
    // file raises the count.
    QString error;
    ASSERT_TRUE(kv::zip::extractAll(archive, out, &error)) << error.toStdString();
    EXPECT_EQ(readAll(out + "/top.txt"), "top");
    EXPECT_EQ(readAll(out + "/sub/inner.txt"), "inner");
    EXPECT_EQ(readAll(out + "/deep/er/x.bin"), QByteArray(100000, 'x'));
    // No temporary files left beside the members.
    EXPECT_EQ(filesUnder(out).size(), 6) << filesUnder(out).join(",").toStdString();

    // Neither level of this target exists yet; extractAll makes both.
    const QString fresh = tmp.filePath("fresh/folder");
    ASSERT_TRUE(kv::zip::extractAll(archive, fresh, &error)) << error.toStdString();
    EXPECT_EQ(readAll(fresh + "/sub/inner.txt"), "inner");
}

TEST(Zip, RefusesHostileArchivesAndWritesNothing) {
    // The bad names cover parent steps, absolute paths, backslashes, drive letters and a trailing
    // "..".
    const std::vector<QByteArray> hostile = {"../x", "/abs", "sub/../../x", "..\\x", "C:/x", "c:x", "ok/..", "\\abs"};
    for (const QByteArray& bad : hostile) {
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("evil.zip");
        // The good member comes first: even it must not be written.
        makeArchive(archive, {{"good.txt", "good"}, {bad, "evil"}});
        // The target is two levels deep, so even a created folder would show up below.
        const QString out = tmp.filePath("out/inner");
        QString error;
        EXPECT_FALSE(kv::zip::extractAll(archive, out, &error)) << bad.constData();
        EXPECT_TRUE(error.contains(QString::fromUtf8(bad))) << error.toStdString();
        // Only the archive may remain: no out folder and no good.txt.
        EXPECT_EQ(filesUnder(tmp.path()), QStringList{"evil.zip"}) << bad.constData();
    }
    // Dots inside a path component are allowed; only a whole ".." component is refused.
    for (const char* fine : {"a..b", "..x/y", "x../y", "dir/file"}) EXPECT_FALSE(kv::zip::isUnsafeMemberName(fine)) << fine;
}

TEST(Zip, SubfolderLinkedOutsideIsNotFollowed) {
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("out"));
    QDir().mkpath(tmp.filePath("elsewhere"));
    // out/sub is a link to a sibling folder; extraction must fail instead of writing through it.
    ASSERT_TRUE(QFile::link(tmp.filePath("elsewhere"), tmp.filePath("out/sub")));
    const QString archive = tmp.filePath("a.zip");
    makeArchive(archive, {{"sub/x.txt", "x"}});
    QString error;
    EXPECT_FALSE(kv::zip::extractAll(archive, tmp.filePath("out"), &error));
    EXPECT_FALSE(QFile::exists(tmp.filePath("elsewhere/x.txt")));
}

// create stores each file under its file name alone, so a/b/one.txt becomes one.txt.
TEST(Zip, CreateStoresByFileNameAndRoundTrips) {
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("a/b"));
    const QString f1 = tmp.filePath("a/b/one.txt"), f2 = tmp.filePath("a/two.dat");
    // The 0xE8 bytes and "\r\n" check that data is stored as binary, with no text conversion.
    for (const auto& [path, data] : {std::pair{f1, QByteArray("1\r\n")}, std::pair{f2, QByteArray(70000, '\xE8')}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    const QString archive = tmp.filePath("made.zip");
    QString error;
    ASSERT_TRUE(kv::zip::create(archive, {f1, f2}, &error)) << error.toStdString();
    EXPECT_EQ(kv::zip::list(archive), (QStringList{"one.txt", "two.dat"}));
    ASSERT_TRUE(kv::zip::extractAll(archive, tmp.filePath("x"), &error));
    EXPECT_EQ(readAll(tmp.filePath("x/two.dat")), QByteArray(70000, '\xE8'));

    // A missing input file fails the call and leaves no partial archive.
    EXPECT_FALSE(kv::zip::create(tmp.filePath("bad.zip"), {tmp.filePath("missing")}, &error));
    EXPECT_FALSE(QFile::exists(tmp.filePath("bad.zip")));
}

TEST(Zip, BrokenArchivesFailCleanly) {
    QTemporaryDir tmp;
    const QString junk = tmp.filePath("junk.zip");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a zip archive at all");
    f.close();
    QString error;
    EXPECT_FALSE(kv::zip::extractAll(junk, tmp.filePath("o"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(kv::zip::list(junk).isEmpty());
    EXPECT_FALSE(kv::zip::extractAll(tmp.filePath("missing.zip"), tmp.filePath("o"), &error));
    // Neither failing call creates the output folder.
    EXPECT_FALSE(QFile::exists(tmp.filePath("o")));
}

TEST(Zip, AnArchiveBeyondTheLimitOrTheFreeSpaceIsRefusedBeforeAnythingIsWritten) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath("bomba.zip");
    // A few kilobytes that expand to 8 MB.
    makeArchive(archive, {{"a.txt", "a"}, {"zero.bin", QByteArray(8 << 20, '\0')}});
    ASSERT_LT(QFileInfo(archive).size(), 200000);
    QString error;
    kv::zip::ExtractOptions limited;
    // 4 << 20 bytes is the limit that the error reports as "4.0 MB".
    limited.maxTotalBytes = 4 << 20;
    EXPECT_FALSE(kv::zip::extractAll(archive, tmp.filePath("out"), limited, &error));
    EXPECT_TRUE(error.contains("4.0 MB")) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("out")));
    // The limit of the settings counts when an extraction names none.
    kv::zip::setExpansionLimit(2 << 20);
    EXPECT_FALSE(kv::zip::extractAll(archive, tmp.filePath("out"), &error));
    kv::zip::setExpansionLimit(0);
    EXPECT_EQ(kv::zip::expansionLimit(), kv::zip::kDefaultExpansionLimit);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("out")));

    // A disk with less room than the archive needs.
    QString perche;
    // Null with the reason in `perche` when the mount cannot be made, and the rest of the test is
    // skipped.
    auto piccolo = kvtest::Montaggio::memoria(tmp.filePath("piccolo"), 1024, &perche);
    if (!piccolo) GTEST_SKIP() << perche.toStdString();
    EXPECT_FALSE(kv::zip::extractAll(archive, tmp.filePath("piccolo/out"), &error));
    EXPECT_TRUE(error.contains("free")) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("piccolo/out")));
}

TEST(Zip, AMemberThatExpandsBeyondWhatItDeclaresEndsTheExtraction) {
    QTemporaryDir tmp;
    const QString archive = tmp.filePath("bugiardo.zip");
    makeArchive(archive, {{"big.bin", QByteArray(300000, 'z')}});
    // Rewrites a field of member 0 to 1000, so the member declares far less than the 300000 bytes
    // it expands to.
    ASSERT_TRUE(kvtest::AlteraMembroZip(archive, 0, kvtest::kZipDimensione, 1000));
    QString error;
    EXPECT_FALSE(kv::zip::extractAll(archive, tmp.filePath("out"), &error));
    EXPECT_FALSE(error.isEmpty());
    // No partial big.bin is left behind.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("out/big.bin")));
}

TEST(Zip, AFolderIsReplacedAllOrNothing) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("importatore");
    QDir().mkpath(folder + "/dati");
    for (const auto& [name, data] : {std::pair{"a.exe", QByteArray("old a")}, std::pair{"impostazioni.ini", QByteArray("mine")},
                                     std::pair{"dati/vecchio.txt", QByteArray("kept")}}) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    const QString good = tmp.filePath("good.zip"), bad = tmp.filePath("bad.zip");
    makeArchive(good, {{"a.exe", "new a"}, {"dati/nuovo.txt", "new"}});
    makeArchive(bad, {{"a.exe", "newer a"}, {"b.dll", QByteArray(5000, 'b')}});
    // Member 1 gets a wrong checksum, so the failure comes only after a.exe has been read.
    ASSERT_TRUE(kvtest::AlteraMembroZip(bad, 1, kvtest::kZipChecksum, 0x12345678)); // a wrong checksum
    const QStringList before = filesUnder(tmp.path());
    QString error;
    EXPECT_FALSE(kv::zip::extractReplacing(bad, folder, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // The whole tree is compared, so a staging or backup folder left beside the target also fails.
    EXPECT_EQ(filesUnder(tmp.path()), before) << "the folder as it was, nothing beside it";
    EXPECT_EQ(readAll(folder + "/a.exe"), "old a");

    // Files named in the archive are overwritten; other files in the folder, impostazioni.ini and
    // dati/vecchio.txt, are kept.
    ASSERT_TRUE(kv::zip::extractReplacing(good, folder, {}, &error)) << error.toStdString();
    EXPECT_EQ(readAll(folder + "/a.exe"), "new a");
    EXPECT_EQ(readAll(folder + "/dati/nuovo.txt"), "new");
    EXPECT_EQ(readAll(folder + "/impostazioni.ini"), "mine");
    EXPECT_EQ(readAll(folder + "/dati/vecchio.txt"), "kept");
    // Only the two archives and the folder remain after the replacement.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"bad.zip", "good.zip", "importatore"}));
    // A folder that is a link is not replaced.
    ASSERT_TRUE(QFile::link(folder, tmp.filePath("collegamento")));
    EXPECT_FALSE(kv::zip::extractReplacing(good, tmp.filePath("collegamento"), {}, &error));
}
