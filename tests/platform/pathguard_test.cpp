// The guard of the program's places on real folders: canonical paths, the folders that are never
// deleted or emptied, the files no export replaces, the guarded removal and the count of what a
// folder holds besides an export's own files.
#include "platform/sys/PathGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program installed at <root>/opt/kelvara with its database in Archivio, registered as the
// data module and its connection register theirs; HOME is <root>/home/utente.
class PathGuard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        root = QFileInfo(root_.path()).canonicalFilePath();
        program = root + "/opt/kelvara";
        database = program + "/Archivio/Quillon.FDB";
        home = root + "/home/utente";
        writeFile(program + "/Kelvara", "program");
        writeFile(program + "/AboutBrenti.so", "library");
        writeFile(program + "/CFGDB.txt", "[Listini]");
        writeFile(database, "database");
        QDir().mkpath(home);
        oldHome_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        kv::setVitalPlaces(&module_, {{program}, {}, {program + "/CFGDB.txt"}});
        kv::setVitalPlaces(&connection_, {{}, {database}, {}});
    }
    void TearDown() override {
        kv::clearVitalPlaces(&module_);
        kv::clearVitalPlaces(&connection_);
        qputenv("HOME", oldHome_);
    }

    QTemporaryDir root_;
    QString root, program, database, home;
    QByteArray oldHome_;
    int module_ = 0, connection_ = 0;
};

} // namespace

TEST_F(PathGuard, CanonicalPathsResolveHomeDotsAndLinksThroughTheExistingPart) {
    ASSERT_TRUE(QFile::link(program, root + "/link"));
    QDir().mkpath(root + "/a/b");
    const struct {
        QString in, out;
    } casi[] = {
        {"~", home},
        {"~/..", root + "/home"},
        {"~/Desktop/../Desktop", home + "/Desktop"},
        {root + "/link", program},
        {root + "/link/..", root + "/opt"}, // ".." above the folder the link leads to
        {root + "/link/Archivio/nuovo/../x", program + "/Archivio/x"},
        {root + "/a/./b//c/", root + "/a/b/c"},
        {"relative/path", QString()},
        {"", QString()},
    };
    for (const auto& c : casi) EXPECT_EQ(kv::canonicalPath(c.in), c.out) << c.in.toStdString();
}

TEST_F(PathGuard, FoldersOfTheProgramTheSystemAndTheUserAreNeverRemoved) {
    ASSERT_TRUE(QFile::link(program, root + "/collegamento"));
    const QString exeFolder = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    const QStringList rifiutate = {
        program, program + "/", program + "/Archivio", root + "/opt", root, // the program, the database, above
        root + "/collegamento", root + "/opt/kelvara/Archivio/../",         // a link to it, dots
        exeFolder, QFileInfo(exeFolder).path(),                             // the running executable's
        "/", "/etc", "/usr", "/usr/lib", "/var/lib", "/home", "/tmp", "/opt", "/var/tmp",
        QDir::tempPath(), "~", "~/..", home, home + "/../..",
        "relative", "",
    };
    for (const QString& c : rifiutate) {
        const QString why = kv::folderRemovalRefusal(c);
        EXPECT_FALSE(why.isEmpty()) << c.toStdString();
        EXPECT_TRUE(why.startsWith("Cartella non ammessa:\r")) << why.toStdString();
    }
    // Every mount point is the root of a drive.
    QFile mounts("/proc/self/mounts");
    ASSERT_TRUE(mounts.open(QIODevice::ReadOnly));
    for (const QByteArray& l : mounts.readAll().split('\n')) {
        const QList<QByteArray> f = l.split(' ');
        if (f.size() > 1 && !f[1].contains('\\'))
            EXPECT_FALSE(kv::folderRemovalRefusal(QString::fromLocal8Bit(f[1])).isEmpty()) << f[1].constData();
    }
    // The removal itself is tried only on this test's own folders: a guard that failed must not
    // take a folder of the machine with it.
    for (const QString& c : {program, program + "/Archivio", root + "/opt", root + "/collegamento", root + "/home"})
        EXPECT_FALSE(kv::removeFolderGuarded(c)) << c.toStdString();
    EXPECT_EQ(readAll(database), "database");
    EXPECT_EQ(readAll(program + "/Kelvara"), "program");

    for (const QString& c : {root + "/export", home + "/Desktop/EXPORT_BRENTI", program + "/Quendar", QString("~/nuova")})
        EXPECT_TRUE(kv::folderRemovalRefusal(c).isEmpty()) << c.toStdString();
}

TEST_F(PathGuard, RemovalTakesTheFolderAndNeverFollowsALinkInside) {
    const QString export_ = root + "/export";
    writeFile(export_ + "/ANAGA00.csv");
    writeFile(export_ + "/sotto/foto.jpg");
    ASSERT_TRUE(QFile::link(program, export_ + "/al programma"));
    ASSERT_TRUE(QFile::link(export_, root + "/al export"));
    QString errore;
    EXPECT_FALSE(kv::removeFolderGuarded(root + "/al export", &errore)); // a link is not the folder
    EXPECT_TRUE(QFileInfo::exists(export_ + "/ANAGA00.csv"));
    EXPECT_TRUE(kv::removeFolderGuarded(export_, &errore)) << errore.toStdString();
    EXPECT_FALSE(QFileInfo::exists(export_));
    EXPECT_EQ(readAll(program + "/Kelvara"), "program");
    EXPECT_EQ(readAll(database), "database");
    EXPECT_FALSE(kv::removeFolderGuarded(root + "/missing", &errore));
}

TEST_F(PathGuard, FilesTheProgramNeedsAreNoExportDestination) {
    ASSERT_TRUE(QFile::link(database, root + "/archivio.txt"));
    const QString exe = QCoreApplication::applicationFilePath();
    // A library this process has loaded.
    QString libreria;
    {
        QFile maps("/proc/self/maps");
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        for (const QByteArray& l : maps.readAll().split('\n'))
            if (l.contains("libQt6Core")) libreria = QString::fromLocal8Bit(l.mid(l.indexOf(" /") + 1)).trimmed();
    }
    ASSERT_FALSE(libreria.isEmpty());
    const QStringList rifiutati = {database,           program + "/Archivio/esportati.csv", // the database's folder
                                   program + "/CFGDB.txt", root + "/archivio.txt",           // a link to the database
                                   exe,                libreria,
                                   program + "/AboutBrenti.so", program + "/Nuova.so.2",     // libraries of the program
                                   root,               "relative.txt",
                                   ""};
    for (const QString& f : rifiutati) {
        const QString why = kv::destinationRefusal(f);
        EXPECT_TRUE(why.startsWith("Destinazione non ammessa:\r")) << f.toStdString() << " " << why.toStdString();
    }
    for (const QString& f : {root + "/export/ART.txt", program + "/esportati.xml", home + "/Desktop/x.csv"})
        EXPECT_TRUE(kv::destinationRefusal(f).isEmpty()) << f.toStdString();

    // Once the connection is closed (its registration gone), its folder is an ordinary one again.
    kv::clearVitalPlaces(&connection_);
    EXPECT_TRUE(kv::destinationRefusal(program + "/Archivio/esportati.csv").isEmpty());
}

TEST_F(PathGuard, ForeignContentCountsWhatTheExportDidNotWrite) {
    const QString f = root + "/export";
    writeFile(f + "/ANAGA00.csv");
    writeFile(f + "/scont00.CSV"); // letter case aside
    EXPECT_TRUE(kv::foreignContent(f, {"ANAGA00.csv", "SCONT00.csv"}).empty());
    writeFile(f + "/tesi.doc");
    writeFile(f + "/foto/mare.jpg");
    writeFile(f + "/foto/ANAGA00.csv"); // the export's name counts only directly inside
    const kv::ForeignContent c = kv::foreignContent(f, {"ANAGA00.csv", "SCONT00.csv"}, 3);
    EXPECT_EQ(c.files, 3);
    EXPECT_EQ(c.folders, 1);
    EXPECT_EQ(c.first, QStringList({"foto", "foto/ANAGA00.csv", "foto/mare.jpg"}));
    EXPECT_TRUE(kv::foreignContent(root + "/none", {}).empty());
}
