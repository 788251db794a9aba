// The companion importer's installation from the loopback server: the archive is unpacked only
// when its detached signature verifies with the update key, only into the importer's own
// folder, never with a member that stands for a program file, and the importer keeps the
// execute bit of its Unix mode, so that it starts.
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UInternet.h"
#include "platform/net/Signature.h"
#include "platform/net/Zip.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Firma.h"
#include "tests/support/HttpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using kv::test::HttpServer;
using kvtest::Chiave;
using kvtest::Membro;

namespace {

using kvtest::LeggiFile;
using kvtest::ScriviFileConCartelle;

// Every file under a folder with its content (links by their target).
std::map<QString, QByteArray> snapshot(const QString& folder) {
    // Directories map to "<dir>" and links to "-> target" without being followed. A link that is
    // added or redirected therefore shows up as a change. Hidden and system entries are included
    // as well.
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::AllDirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QFileInfo fi(p);
        out[QDir(folder).relativeFilePath(p)] =
            fi.isSymLink() ? ("-> " + fi.symLinkTarget().toUtf8()) : fi.isDir() ? QByteArray("<dir>") : LeggiFile(p);
    }
    return out;
}

// A shell script that echoes its first argument. Its output proves it was installed whole and with
// its execute bit.
const QByteArray kImportatore = "#!/bin/sh\necho \"importatore avviato $1\"\n";

class Quendar : public ::testing::Test {
protected:
    // TMPDIR points at tmp_ so that the installer's download lands there and the tests can check
    // the folder is empty afterwards. The short timeouts keep failing cases quick.
    void SetUp() override {
        ASSERT_TRUE(program_.isValid() && served_.isValid() && tmp_.isValid());
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp_.path()));
        OpzioniInternet().connectTimeoutMs = 2000;
        OpzioniInternet().stallTimeoutMs = 2000;
        // A program folder as installed: the program, a library, the settings and the key.
        ScriviFileConCartelle(prg("Kelvara"), "the program");
        ScriviFileConCartelle(prg("AboutBrenti.so"), "the about library");
        ScriviFileConCartelle(prg("CFGDB.txt"), "[Listini]\r\n");
        ScriviFileConCartelle(prg("Aggiornamento.pem"), chiave_.pubblica());
        // This folder mirrors the path under the server root from which the installer fetches the
        // archive.
        QDir().mkpath(served_.filePath("Downloads/orviklis/Quendar"));
    }
    // Puts back the TMPDIR that SetUp replaced.
    void TearDown() override { qputenv("TMPDIR", oldTmp_); }

    QString prg(const QString& name) const { return QDir(program_.path()).filePath(name); }
    QString archivio() const { return served_.filePath("Downloads/orviklis/Quendar/Quendar.zip"); }
    // Publishes an archive of these members, with a signature of `firmati` bytes by `chi` (no
    // signature when chi is null).
    void pubblica(const std::vector<Membro>& membri, const Chiave* chi, bool alterato = false) {
        // Each call overwrites the archive and removes any earlier signature first, so a case
        // never sees the signature of the case before. With alterato, the signature covers the
        // archive bytes plus one extra '!', so it cannot match.
        ASSERT_TRUE(kvtest::ScriviZip(archivio(), membri));
        QFile::remove(archivio() + ".sig");
        if (!chi) return;
        QByteArray dati = LeggiFile(archivio());
        if (alterato) dati.append('!');
        ScriviFileConCartelle(archivio() + ".sig", chi->firma(dati));
    }
    // The callback answering 0 lets the download go ahead (see the test with 1). The result is
    // "OK", "ERR" or an empty string.
    QString installa(QString* errore = nullptr) {
        return ScaricaQuendar(server_.url("/"), program_.path(), [](const QString&) { return 0; },
                              prg("Aggiornamento.pem"), errore);
    }

    // Only chiave_'s public key is written into the program folder, so estranea_ stands for a key
    // the installer must refuse.
    Chiave chiave_, estranea_;
    QTemporaryDir program_, served_, tmp_;
    // Members are built in declaration order, so served_ exists before the server is given its
    // path.
    HttpServer server_{served_.path()};
    QByteArray oldTmp_;
};

} // namespace

TEST_F(Quendar, UnsignedTamperedOrForeignArchivesAndProgramFileMembersWriteNothing) {
    const std::vector<Membro> buono{{kQuendarExe, kImportatore, 0755}};
    struct Caso {
        const char* nome;
        std::vector<Membro> membri;
        const Chiave* firma;
        bool alterato;
    };
    const Caso casi[] = {
        {"no signature", buono, nullptr, false},
        {"signature of other bytes", buono, &chiave_, true},
        {"signed by another key", buono, &estranea_, false},
        {"a member named like the update key", {{kQuendarExe, kImportatore, 0755}, {"Aggiornamento.pem", "forged"}},
         &chiave_, false},
        {"a member named like a library of the program", {{kQuendarExe, kImportatore, 0755}, {"AboutBrenti.so", "x"}},
         &chiave_, false},
        {"a member named like the settings, in a subfolder", {{kQuendarExe, kImportatore, 0755}, {"cfg/cfgdb.TXT", "x"}},
         &chiave_, false},
        {"a member named like the program", {{"Kelvara", "x"}}, &chiave_, false},
        {"a member outside the folder", {{kQuendarExe, kImportatore, 0755}, {"../Kelvara2", "x"}}, &chiave_, false},
    };
    // A single snapshot taken before all cases. Anything a case leaves behind makes it and every
    // later case fail.
    const auto prima = snapshot(program_.path());
    for (const Caso& c : casi) {
        pubblica(c.membri, c.firma, c.alterato);
        QString errore;
        EXPECT_EQ(installa(&errore), "ERR") << c.nome;
        EXPECT_FALSE(errore.isEmpty()) << c.nome;
        EXPECT_EQ(snapshot(program_.path()), prima) << c.nome; // no importer folder, no file changed
        EXPECT_TRUE(QDir(tmp_.path()).isEmpty()) << c.nome;    // the download is gone as well
    }
    // No case may create the importer's folder, not even an empty one.
    EXPECT_FALSE(QFileInfo::exists(CartellaImportatore(program_.path())));
}

TEST_F(Quendar, SignedArchiveGoesIntoItsOwnFolderWithItsExecuteBitAndStarts) {
    // The three members have mode 0755, mode 0644 and no mode at all (0). Only the first may end
    // up executable.
    pubblica({{kQuendarExe, kImportatore, 0755}, {"dati/leggimi.txt", "istruzioni", 0644}, {"vecchio.cfg", "w", 0}},
             &chiave_);
    QString errore;
    ASSERT_EQ(installa(&errore), "OK") << errore.toStdString();
    const QString exe = FileImportatore(program_.path());
    // The importer lives in a Quendar folder under the program folder.
    EXPECT_EQ(exe, prg("Quendar/") + kQuendarExe);
    EXPECT_EQ(LeggiFile(exe), kImportatore);
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    EXPECT_FALSE(QFileInfo(prg("Quendar/dati/leggimi.txt")).isExecutable());
    EXPECT_FALSE(QFileInfo(prg("Quendar/vecchio.cfg")).isExecutable()); // no Unix mode: no execute bit
    EXPECT_FALSE(QFileInfo::exists(prg(kQuendarExe)));                  // nothing beside the program
    EXPECT_EQ(LeggiFile(prg("Aggiornamento.pem")), chiave_.pubblica());

    // Running it with an argument proves both the content and the execute bit.
    QProcess p;
    p.start(exe, {QStringLiteral("listino.xls")});
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("importatore avviato listino.xls\n"));

    // A new signed version replaces the importer's own files.
    const QByteArray nuovo = "#!/bin/sh\necho nuovo\n";
    // A second signed archive with new content overwrites the installed importer and keeps it
    // executable.
    pubblica({{kQuendarExe, nuovo, 0755}}, &chiave_);
    ASSERT_EQ(installa(&errore), "OK") << errore.toStdString();
    EXPECT_EQ(LeggiFile(exe), nuovo);
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
}

TEST_F(Quendar, AFileOfTheImportersFolderLinkedToAProgramFileIsNotWrittenThrough) {
    QDir().mkpath(CartellaImportatore(program_.path()));
    // The importer's file is a link to a program library. Installing must fail rather than write
    // through the link, and the library's content must stay as it was.
    ASSERT_TRUE(QFile::link(prg("AboutBrenti.so"), FileImportatore(program_.path())));
    pubblica({{kQuendarExe, kImportatore, 0755}}, &chiave_);
    EXPECT_EQ(installa(), "ERR");
    EXPECT_EQ(LeggiFile(prg("AboutBrenti.so")), "the about library");
}

TEST_F(Quendar, NothingIsDownloadedWhileTheImporterRunsAndAMissingArchiveFails) {
    pubblica({{kQuendarExe, kImportatore, 0755}}, &chiave_);
    QString asked;
    // The callback is asked about the importer's file name and answers 1. The installer then
    // answers an empty string and never requests the archive.
    EXPECT_EQ(ScaricaQuendar(server_.url("/"), program_.path(),
                             [&asked](const QString& e) {
                                 asked = e;
                                 return 1;
                             },
                             prg("Aggiornamento.pem")),
              "");
    EXPECT_EQ(asked, kQuendarExe);
    EXPECT_EQ(server_.requestCount(kQuendarZipPath), 0);
    // A base URL under which nothing is served fails, and the importer's folder is not created.
    EXPECT_EQ(ScaricaQuendar(server_.url("/nowhere"), program_.path(), [](const QString&) { return 0; },
                             prg("Aggiornamento.pem")),
              "ERR");
    EXPECT_FALSE(QFileInfo::exists(CartellaImportatore(program_.path())));
}

TEST_F(Quendar, AnArchiveOverTheLimitAHugeSignatureOrAFailingMemberLeaveTheInstalledImporter) {
    // The importer of an earlier install, with a file of its own.
    ScriviFileConCartelle(FileImportatore(program_.path()), "the earlier importer");
    ScriviFileConCartelle(prg("Quendar/impostazioni.ini"), "its settings");
    const auto prima = snapshot(program_.path());
    const std::vector<Membro> buono{{kQuendarExe, kImportatore, 0755}};
    // The expansion limit is lowered to 1 MiB for these cases and reset to 0 once they are done.
    kv::zip::setExpansionLimit(1 << 20);
    struct Caso {
        const char* nome;
        std::function<void()> pubblica;
        QString motivo;
    };
    const Caso casi[] = {
        {"an archive of a few kilobytes expanding beyond the limit",
         [&] { pubblica({{kQuendarExe, kImportatore, 0755}, {"dati.bin", QByteArray(4 << 20, '\0')}}, &chiave_); },
         "1.0 MB"},
        {"a signature larger than any signature",
         [&] {
             pubblica(buono, &chiave_);
             // A valid signature padded with 1 MiB of 'x'. The error must name kMaxSignatureBytes.
             ScriviFileConCartelle(archivio() + ".sig", chiave_.firma(LeggiFile(archivio())) + QByteArray(1 << 20, 'x'));
         },
         QString::number(kv::kMaxSignatureBytes)},
        {"a member that cannot be read whole after the first was unpacked",
         [&] {
             // The second member's checksum is altered after zipping, and the signature is then
             // made over the altered archive. The signature check passes, and the failure comes
             // while unpacking b.dat, after the importer itself was read. The unchanged snapshot
             // shows the earlier importer was not replaced.
             ASSERT_TRUE(kvtest::ScriviZip(archivio(), {{kQuendarExe, kImportatore, 0755}, {"b.dat", QByteArray(9000, 'b')}}));
             ASSERT_TRUE(kvtest::AlteraMembroZip(archivio(), 1, kvtest::kZipChecksum, 0x0BADF00D));
             ScriviFileConCartelle(archivio() + ".sig", chiave_.firma(LeggiFile(archivio())));
         },
         "b.dat"},
    };
    for (const Caso& c : casi) {
        c.pubblica();
        QString errore;
        EXPECT_EQ(installa(&errore), "ERR") << c.nome;
        EXPECT_TRUE(errore.contains(c.motivo)) << c.nome << ": " << errore.toStdString();
        EXPECT_EQ(snapshot(program_.path()), prima) << c.nome; // nothing installed, nothing left beside
        EXPECT_TRUE(QDir(tmp_.path()).isEmpty()) << c.nome;
    }
    kv::zip::setExpansionLimit(0);

    // A whole archive replaces the importer and keeps the files the archive does not hold.
    pubblica(buono, &chiave_);
    QString errore;
    ASSERT_EQ(installa(&errore), "OK") << errore.toStdString();
    EXPECT_EQ(LeggiFile(FileImportatore(program_.path())), kImportatore);
    EXPECT_EQ(LeggiFile(prg("Quendar/impostazioni.ini")), "its settings");
    EXPECT_EQ(QDir(program_.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Quendar"});
}
