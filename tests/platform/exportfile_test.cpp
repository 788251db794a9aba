// The one way an export reaches the disk, on real folders: the file really written is judged
// (a link by what it points to), the temporary file beside it is made exclusively and never
// through a link of its name, devices and FIFOs are refused, and the destination is judged
// again just before the rename. The XLS writer goes the same way.
#include "platform/sys/ExportFile.h"
#include "platform/sys/PathGuard.h"
#include "platform/xls/XlsWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Parent folders are created first. An ASSERT inside a void helper returns only from the helper,
// not from the test.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// symlink stores the target text as given, unresolved, so targets with ".." or missing folders
// stay as written. The dangling-link cases rely on this.
void link(const QString& target, const QString& name) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0)
        << name.toStdString();
}

// open, write and commit are chained with &&, so a failed step skips the rest. The error text is
// copied even on success; the cases expect it to be non-empty only on failure.
bool export_(const QString& path, const QByteArray& data, QString* error = nullptr) {
    kv::ExportFile f(path);
    const bool ok = f.open() && f.write(data) && f.commit();
    if (error) *error = f.error();
    return ok;
}

class Export : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // The canonical path is used so that comparisons with resolved link targets are not thrown
        // off by a temporary folder reached through a link.
        root = QFileInfo(root_.path()).canonicalFilePath();
        program = root + "/kelvara";
        database = program + "/Archivio/Quillon.FDB";
        out = root + "/export";
        writeFile(program + "/CFGDB.txt", "settings");
        writeFile(database, "database");
        QDir().mkpath(out);
        // The program folder, the database and the settings file are registered under the address
        // of owner_, and TearDown clears them with the same key. owner_ serves only as that key.
        kv::setVitalPlaces(&owner_, {{program}, {database}, {program + "/CFGDB.txt"}});
    }
    void TearDown() override { kv::clearVitalPlaces(&owner_); }
    // The listing includes hidden entries, so a temporary file left behind in either program
    // folder changes it.
    QStringList programListing() const {
        return QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) +
               QDir(program + "/Archivio").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root_;
    QString root, program, database, out;
    int owner_ = 0;
};

} // namespace

TEST_F(Export, TheFileReallyWrittenIsJudged) {
    writeFile(out + "/mio.csv", "mine");
    ::chmod(QFile::encodeName(out + "/mio.csv").constData(), 0640);
    link(out + "/mio.csv", out + "/al mio.csv");
    // The target passes through "mancante", which does not exist, so the link dangles even though
    // the ".." would lead back to the database.
    link(program + "/mancante/../Archivio/Quillon.FDB", out + "/listino.csv");
    link(program + "/Archivio/nuovo.csv", out + "/nuovo.csv");
    // catena1 points to catena2, which points to the settings file: a chain of two hops.
    link(out + "/catena2", out + "/catena1");
    link(program + "/CFGDB.txt", out + "/catena2");
    link(program, out + "/cartella");
    ASSERT_EQ(::mkfifo(QFile::encodeName(out + "/coda").constData(), 0644), 0);
    struct Caso {
        const char* nome;
        QString path;
        bool written;
        QString where; // the file that holds the export afterwards
    };
    std::vector<Caso> casi = {
        {"a new file", out + "/ART.txt", true, out + "/ART.txt"},
        {"an existing file", out + "/mio.csv", true, out + "/mio.csv"},
        {"a link to an ordinary file writes that file", out + "/al mio.csv", true, out + "/mio.csv"},
        {"a dangling link through a missing folder", out + "/listino.csv", false, {}},
        {"a dangling link into the database's folder", out + "/nuovo.csv", false, {}},
        {"a chain of links to the settings", out + "/catena1", false, {}},
        {"a link to a folder", out + "/cartella", false, {}},
        {"a FIFO", out + "/coda", false, {}},
        {"the null device", "/dev/null", false, {}},
        {"a file in a folder that does not exist", out + "/manca/x.csv", false, {}},
        {"a path through a missing folder", out + "/manca/../ART2.txt", false, {}},
    };
    // Making a character device usually needs privileges, so this case is added only when mknod
    // succeeds.
    if (::mknod(QFile::encodeName(out + "/pieno").constData(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        casi.push_back({"a copy of /dev/full", out + "/pieno", false, {}});
    // The program folders are listed before any export, so the listing can be compared afterwards.
    const QStringList prima = programListing();
    for (const Caso& c : casi) {
        QString error;
        EXPECT_EQ(export_(c.path, "export", &error), c.written) << c.nome << ": " << error.toStdString();
        // where differs from path in the link case: the export must land in the file the link
        // points to.
        if (c.written) EXPECT_EQ(readAll(c.where), "export") << c.nome;
        else EXPECT_FALSE(error.isEmpty()) << c.nome;
    }
    // The link stays a link, the file it points to keeps its permissions.
    EXPECT_TRUE(QFileInfo(out + "/al mio.csv").isSymLink());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(out + "/mio.csv").constData(), &st), 0);
    // The mode 0640 set before the exports must survive, so the written file is not swapped for
    // one with other permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (QFileInfo::exists(out + "/pieno")) {
        ASSERT_EQ(::lstat(QFile::encodeName(out + "/pieno").constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is still a device";
    }
    EXPECT_EQ(readAll(database), "database");
    EXPECT_EQ(readAll(program + "/CFGDB.txt"), "settings");
    // No file appeared in, or vanished from, the program folders.
    EXPECT_EQ(programListing(), prima);
    // No temporary file stays anywhere.
    EXPECT_TRUE(QDir(out).entryList({"*.part"}, QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}

TEST_F(Export, ALinkNamedLikeTheTemporaryFileIsNeverOpened) {
    // Text and workbook exports alike: the name "<file>.part" taken by a link to the database.
    struct Caso {
        const char* nome;
        std::function<bool(const QString&)> esporta;
    } casi[] = {
        {"text", [](const QString& f) { return export_(f, "export"); }},
        {"workbook", [](const QString& f) {
             kv::XlsWriter w;
             // create and close return an error text that is empty on success. addSheet returns a
             // negative index on failure.
             if (!w.create(f).isEmpty() || w.addSheet("Foglio1") < 0 || !w.setText(0, 0, "x")) return false;
             return w.close().isEmpty();
         }},
    };
    for (const Caso& c : casi) {
        const QString f = out + "/" + c.nome + ".xls";
        link(database, f + ".part");
        EXPECT_TRUE(c.esporta(f)) << c.nome;
        // The export still succeeds. Afterwards the destination exists, the ".part" name is still
        // a link, and the database is untouched.
        EXPECT_NE(readAll(f), "<none>") << c.nome;
        EXPECT_TRUE(QFileInfo(f + ".part").isSymLink()) << c.nome;
        EXPECT_EQ(readAll(database), "database") << c.nome;
    }
}

TEST_F(Export, TheDestinationIsJudgedAgainBeforeTheRename) {
    // Between open() and commit() the destination becomes another name of a program file.
    struct Caso {
        const char* nome;
        std::function<void(const QString&)> cambia;
    } casi[] = {
        {"a link to the database", [&](const QString& f) { link(database, f); }},
        {"a hard name of the settings",
         [&](const QString& f) {
             // ::link gives the settings file a second hard name at the destination, so the
             // destination is an ordinary file, not a link.
             ASSERT_EQ(::link(QFile::encodeName(program + "/CFGDB.txt").constData(), QFile::encodeName(f).constData()), 0);
         }},
        {"a folder", [](const QString& f) { QDir().mkpath(f); }},
    };
    for (const Caso& c : casi) {
        const QString f = out + "/" + c.nome;
        kv::ExportFile e(f);
        // open must succeed while the destination is still harmless. The change comes only after
        // write, just before commit.
        ASSERT_TRUE(e.open()) << c.nome << e.error().toStdString();
        ASSERT_TRUE(e.write("export"));
        c.cambia(f);
        EXPECT_FALSE(e.commit()) << c.nome;
        // The refusal is recognised by the fixed prefix of its error text.
        EXPECT_TRUE(e.error().startsWith("Destinazione non ammessa: ")) << e.error().toStdString();
    }
    EXPECT_EQ(readAll(database), "database");
    EXPECT_EQ(readAll(program + "/CFGDB.txt"), "settings");
    // A refused commit leaves no ".part" file in the export folder.
    EXPECT_TRUE(QDir(out).entryList({"*.part"}, QDir::Files | QDir::Hidden | QDir::System).isEmpty());
}
