// The guard of the program's places on real folders: paths resolved as the kernel resolves them,
// the folders that are never deleted or emptied, the files no export replaces under any of their
// names (links dangling, chained or through missing folders, hard links, a bind mount, another
// letter case), the guarded removal that never follows a link nor enters a file system mounted
// inside, and the count of a folder's foreign content.
#include "platform/sys/PathGuard.h"
#include "tests/support/Montaggi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

void link(const QString& target, const QString& name) {
    QDir().mkpath(QFileInfo(name).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0)
        << name.toStdString();
}

void hardLink(const QString& file, const QString& name) {
    QDir().mkpath(QFileInfo(name).absolutePath());
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()), 0) << name.toStdString();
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
    // The program's files as they are now.
    QList<QByteArray> programFiles() const {
        return {readAll(program + "/Kelvara"), readAll(program + "/AboutBrenti.so"), readAll(program + "/CFGDB.txt"),
                readAll(database)};
    }
    const QList<QByteArray> intact{"program", "library", "[Listini]", "database"};

    QTemporaryDir root_;
    QString root, program, database, home;
    QByteArray oldHome_;
    int module_ = 0, connection_ = 0;
};

} // namespace

TEST_F(PathGuard, CanonicalPathsResolveAsTheKernelDoes) {
    link(program, root + "/link");
    QDir().mkpath(root + "/a/b");
    QDir().mkpath(home + "/Desktop");
    const struct {
        QString in, out;
    } casi[] = {
        {"~", home},
        {"~/..", root + "/home"},
        {"~/Desktop/../Desktop", home + "/Desktop"},
        {root + "/link", program},
        {root + "/link/..", root + "/opt"}, // ".." above the folder the link leads to
        {root + "/link/Archivio/nuovo/x", program + "/Archivio/nuovo/x"},
        {root + "/link/Archivio/nuovo/../x", QString()}, // through a folder that does not exist
        {"~/mancante/../Desktop", QString()},
        {root + "/a/./b//c/", root + "/a/b/c"},
        {"relative/path", QString()},
        {"", QString()},
    };
    for (const auto& c : casi) EXPECT_EQ(kv::canonicalPath(c.in), c.out) << c.in.toStdString();
}

TEST_F(PathGuard, FoldersOfTheProgramTheSystemAndTheUserAreNeverRemoved) {
    link(program, root + "/collegamento");
    const QString exeFolder = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    const QStringList rifiutate = {
        program, program + "/", program + "/Archivio", root + "/opt", root, // the program, the database, above
        root + "/collegamento", root + "/opt/kelvara/Archivio/../",         // a link to it, dots
        root + "/opt/mancante/../kelvara",                                  // through a missing folder
        exeFolder, QFileInfo(exeFolder).path(),                             // the running executable's
        "/", "/etc", "/usr", "/usr/lib", "/var/lib", "/home", "/tmp", "/opt", "/var/tmp", "/nuova",
        QDir::tempPath(), "~", "~/..", home, home + "/../..",
        "relative", "",
    };
    for (const QString& c : rifiutate) {
        const QString why = kv::folderRemovalRefusal(c);
        EXPECT_FALSE(why.isEmpty()) << c.toStdString();
        EXPECT_TRUE(why.startsWith("Cartella non ammessa: ")) << why.toStdString();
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
    EXPECT_EQ(programFiles(), intact);

    for (const QString& c : {root + "/export", home + "/Desktop/EXPORT_BRENTI", program + "/Quendar", QString("~/nuova")})
        EXPECT_TRUE(kv::folderRemovalRefusal(c).isEmpty()) << c.toStdString();
}

TEST_F(PathGuard, RemovalTakesTheFolderAndNeverFollowsALinkInside) {
    const QString export_ = root + "/export";
    writeFile(export_ + "/ANAGA00.csv");
    writeFile(export_ + "/sotto/foto.jpg");
    link(program, export_ + "/al programma");
    link(database, export_ + "/archivio.fdb");
    link(program + "/mancante/../CFGDB.txt", export_ + "/penzolante");
    link(export_, root + "/al export");
    QString errore;
    EXPECT_FALSE(kv::removeFolderGuarded(root + "/al export", &errore)); // a link is not the folder
    EXPECT_TRUE(QFileInfo::exists(export_ + "/ANAGA00.csv"));
    EXPECT_TRUE(kv::removeFolderGuarded(export_, &errore)) << errore.toStdString();
    EXPECT_FALSE(QFileInfo::exists(export_));
    EXPECT_EQ(programFiles(), intact);
    EXPECT_FALSE(kv::removeFolderGuarded(root + "/missing", &errore));
}

TEST_F(PathGuard, AFolderHoldingAFileOfTheProgramUnderAnyNameIsNotEmptied) {
    // A second name of the settings file, and of the database, inside the chosen folder.
    const QString export_ = root + "/export";
    writeFile(export_ + "/ANAGA00.csv", "old");
    struct Caso {
        const char* nome;
        QString file, nome2;
    } casi[] = {{"settings", program + "/CFGDB.txt", export_ + "/sotto/impostazioni.txt"},
                {"database", database, export_ + "/QUILLON.FDB"}};
    for (const Caso& c : casi) {
        hardLink(c.file, c.nome2);
        QString errore;
        EXPECT_FALSE(kv::folderRemovalRefusal(export_).isEmpty()) << c.nome;
        EXPECT_FALSE(kv::removeFolderGuarded(export_, &errore)) << c.nome;
        EXPECT_TRUE(errore.contains(QFileInfo(c.nome2).fileName())) << errore.toStdString();
        EXPECT_EQ(readAll(export_ + "/ANAGA00.csv"), "old") << c.nome; // nothing at all was deleted
        EXPECT_FALSE(kv::removeFileGuarded(c.nome2)) << c.nome;
        ASSERT_TRUE(QFile::remove(c.nome2));
    }
    EXPECT_EQ(programFiles(), intact);
    EXPECT_TRUE(kv::removeFolderGuarded(export_));
}

TEST_F(PathGuard, FilesTheProgramNeedsAreNoExportDestinationUnderAnyName) {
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
    const QString e = root + "/export";
    QDir().mkpath(e);
    link(database, e + "/archivio.txt");
    link(program + "/mancante/../Archivio/Quillon.FDB", e + "/listino.csv");   // dangling: a missing folder, then ".."
    link(program + "/Archivio/nuovo.csv", e + "/nuovo.csv");                  // would create in the database's folder
    link(e + "/catena2", e + "/catena1");
    link(program + "/CFGDB.txt", e + "/catena2");                             // a chain of links to the settings
    link(exe, e + "/programma");
    link(program, e + "/cartella");
    hardLink(database, e + "/copia/QUILLON.FDB");                            // the database by another name
    ASSERT_EQ(::mkfifo(QFile::encodeName(e + "/coda").constData(), 0644), 0);
    QStringList rifiutati = {database,           program + "/Archivio/esportati.csv", // the database's folder
                             program + "/CFGDB.txt", e + "/archivio.txt",           // a link to the database
                             e + "/listino.csv", e + "/nuovo.csv", e + "/catena1", e + "/programma",
                             e + "/cartella",    e + "/copia/QUILLON.FDB",           e + "/coda", "/dev/null",
                             exe,                libreria,
                             program + "/AboutBrenti.so", program + "/Nuova.so.2", // libraries of the program
                             root,               "relative.txt",
                             ""};
    // A copy of /dev/full, where a device can be made.
    if (::mknod(QFile::encodeName(e + "/pieno").constData(), S_IFCHR | 0666, makedev(1, 7)) == 0) rifiutati << e + "/pieno";
    for (const QString& f : rifiutati) {
        const QString why = kv::destinationRefusal(f);
        EXPECT_TRUE(why.startsWith("Destinazione non ammessa: ")) << f.toStdString() << " " << why.toStdString();
    }
    EXPECT_EQ(programFiles(), intact);
    EXPECT_FALSE(QFileInfo::exists(program + "/Archivio/nuovo.csv"));
    writeFile(e + "/mio.csv", "mine");
    link(e + "/mio.csv", e + "/al mio.csv");
    for (const QString& f : {e + "/ART.txt", program + "/esportati.xml", home + "/Desktop/x.csv", e + "/al mio.csv"})
        EXPECT_TRUE(kv::destinationRefusal(f).isEmpty()) << f.toStdString();

    // Once the connection is closed (its registration gone), its folder is an ordinary one again.
    kv::clearVitalPlaces(&connection_);
    EXPECT_TRUE(kv::destinationRefusal(program + "/Archivio/esportati.csv").isEmpty());
}

TEST_F(PathGuard, TheProgramIsKnownThroughABindMountAndAnotherLetterCase) {
    QString perche;
    auto vista = kvtest::Montaggio::bind(program, root + "/vista", &perche);
    if (!vista) GTEST_SKIP() << perche.toStdString();
    auto sopra = kvtest::Montaggio::bind(root + "/opt", root + "/sopra", &perche);
    ASSERT_TRUE(sopra) << perche.toStdString();
    const QString v = root + "/vista";
    for (const QString& f : {v + "/Archivio/Quillon.FDB", v + "/CFGDB.txt", v + "/AboutBrenti.so",
                             v + "/Archivio/nuovo.csv", root + "/sopra/kelvara/CFGDB.txt"})
        EXPECT_FALSE(kv::destinationRefusal(f).isEmpty()) << f.toStdString();
    for (const QString& c : {v, v + "/Archivio", root + "/sopra", root + "/sopra/kelvara/Archivio"}) {
        EXPECT_FALSE(kv::folderRemovalRefusal(c).isEmpty()) << c.toStdString();
        EXPECT_FALSE(kv::removeFolderGuarded(c)) << c.toStdString();
    }
    EXPECT_EQ(programFiles(), intact);

    // Names found whatever their letter case: a program folder on a FAT disk; where none can be
    // mounted, the database's second hard name (another letter case in another folder) stands in
    // for it.
    auto fat = kvtest::Montaggio::fat(root + "/fat.img", root + "/fat", 2048, &perche);
    if (!fat) {
        std::printf("[ NOTE     ] no case-insensitive folder here (%s): a second hard name is used instead\n",
                    perche.toUtf8().constData());
        hardLink(database, root + "/altro/QUILLON.fdb");
        EXPECT_FALSE(kv::destinationRefusal(root + "/altro/QUILLON.fdb").isEmpty());
        EXPECT_EQ(programFiles(), intact);
        return;
    }
    const QString p = root + "/fat/Kelvara";
    writeFile(p + "/Archivio/Quillon.FDB", "fat database");
    writeFile(p + "/CFGDB.txt", "fat settings");
    int fatOwner = 0;
    kv::setVitalPlaces(&fatOwner, {{p}, {p + "/Archivio/Quillon.FDB"}, {p + "/CFGDB.txt"}});
    for (const QString& f : {root + "/fat/KELVARA/archivio/QUILLON.fdb", root + "/fat/kelvara/cfgdb.TXT",
                             root + "/fat/KELVARA/ARCHIVIO/nuovo.csv"})
        EXPECT_FALSE(kv::destinationRefusal(f).isEmpty()) << f.toStdString();
    EXPECT_FALSE(kv::removeFolderGuarded(root + "/fat/KELVARA"));
    EXPECT_EQ(readAll(p + "/Archivio/Quillon.FDB"), "fat database");
    EXPECT_EQ(readAll(p + "/CFGDB.txt"), "fat settings");
    kv::clearVitalPlaces(&fatOwner);
}

TEST_F(PathGuard, EmptyingAFolderNeverEntersAFileSystemMountedInside) {
    QString perche;
    const QString e = root + "/export";
    writeFile(e + "/ANAGA00.csv");
    writeFile(e + "/vecchio/foto.jpg");
    auto chiavetta = kvtest::Montaggio::memoria(e + "/chiavetta", 256, &perche);
    if (!chiavetta) GTEST_SKIP() << perche.toStdString();
    writeFile(e + "/chiavetta/tesi.doc", "thesis");
    auto programma = kvtest::Montaggio::bind(program, e + "/sotto/programma", &perche);
    ASSERT_TRUE(programma) << perche.toStdString();

    const kv::ForeignContent c = kv::foreignContent(e, {"ANAGA00.csv"});
    EXPECT_EQ(c.mounted, QStringList({"chiavetta", "sotto/programma"}));
    EXPECT_EQ(c.files, 1);   // vecchio/foto.jpg
    EXPECT_EQ(c.folders, 2); // vecchio, sotto
    QString errore;
    EXPECT_TRUE(kv::removeFolderGuarded(e, &errore)) << errore.toStdString();
    EXPECT_FALSE(QFileInfo::exists(e + "/ANAGA00.csv"));
    EXPECT_FALSE(QFileInfo::exists(e + "/vecchio"));
    EXPECT_EQ(readAll(e + "/chiavetta/tesi.doc"), "thesis");
    EXPECT_EQ(programFiles(), intact);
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
