#include "platform/net/Zip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <zip.h>

namespace {

struct Member {
    QByteArray name;
    QByteArray data;
};

// Writes an archive with exactly the given member names, hostile ones included.
void makeArchive(const QString& path, const std::vector<Member>& members) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const Member& m : members) {
        if (m.name.endsWith('/')) {
            ASSERT_GE(zip_dir_add(z, m.name.constData(), 0), 0);
            continue;
        }
        zip_source_t* src = zip_source_buffer(z, m.data.constData(), static_cast<zip_uint64_t>(m.data.size()), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(z, m.name.constData(), src, 0), 0) << m.name.constData();
    }
    ASSERT_EQ(zip_close(z), 0);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    EXPECT_EQ(kv::zip::list(archive), (QStringList{"top.txt", "sub/", "sub/inner.txt", "deep/er/x.bin"}));

    const QString out = tmp.filePath("existing");
    QDir().mkpath(out);
    QFile old(out + "/top.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and much longer content");
    old.close();

    QString error;
    ASSERT_TRUE(kv::zip::extractAll(archive, out, &error)) << error.toStdString();
    EXPECT_EQ(readAll(out + "/top.txt"), "top");
    EXPECT_EQ(readAll(out + "/sub/inner.txt"), "inner");
    EXPECT_EQ(readAll(out + "/deep/er/x.bin"), QByteArray(100000, 'x'));
    // No temporary files left beside the members.
    EXPECT_EQ(filesUnder(out).size(), 6) << filesUnder(out).join(",").toStdString();

    const QString fresh = tmp.filePath("fresh/folder");
    ASSERT_TRUE(kv::zip::extractAll(archive, fresh, &error)) << error.toStdString();
    EXPECT_EQ(readAll(fresh + "/sub/inner.txt"), "inner");
}

TEST(Zip, RefusesHostileArchivesAndWritesNothing) {
    const std::vector<QByteArray> hostile = {"../x", "/abs", "sub/../../x", "..\\x", "C:/x", "c:x", "ok/..", "\\abs"};
    for (const QByteArray& bad : hostile) {
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("evil.zip");
        // The good member comes first: even it must not be written.
        makeArchive(archive, {{"good.txt", "good"}, {bad, "evil"}});
        const QString out = tmp.filePath("out/inner");
        QString error;
        EXPECT_FALSE(kv::zip::extractAll(archive, out, &error)) << bad.constData();
        EXPECT_TRUE(error.contains(QString::fromUtf8(bad))) << error.toStdString();
        EXPECT_EQ(filesUnder(tmp.path()), QStringList{"evil.zip"}) << bad.constData();
    }
    for (const char* fine : {"a..b", "..x/y", "x../y", "dir/file"}) EXPECT_FALSE(kv::zip::isUnsafeMemberName(fine)) << fine;
}

TEST(Zip, SubfolderLinkedOutsideIsNotFollowed) {
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("out"));
    QDir().mkpath(tmp.filePath("elsewhere"));
    ASSERT_TRUE(QFile::link(tmp.filePath("elsewhere"), tmp.filePath("out/sub")));
    const QString archive = tmp.filePath("a.zip");
    makeArchive(archive, {{"sub/x.txt", "x"}});
    QString error;
    EXPECT_FALSE(kv::zip::extractAll(archive, tmp.filePath("out"), &error));
    EXPECT_FALSE(QFile::exists(tmp.filePath("elsewhere/x.txt")));
}

TEST(Zip, CreateStoresByFileNameAndRoundTrips) {
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath("a/b"));
    const QString f1 = tmp.filePath("a/b/one.txt"), f2 = tmp.filePath("a/two.dat");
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
    EXPECT_FALSE(QFile::exists(tmp.filePath("o")));
}
