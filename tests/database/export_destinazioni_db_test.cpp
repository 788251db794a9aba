// Every file export on a real embedded database refuses the files the program needs (the open
// database, any file in its folder, CFGDB.txt, the running executable) with its own failure
// answer and leaves them unchanged; and an export that fails while writing leaves the earlier
// file of that name as it was.
#include "database/UDMQuillon.h"
#include "database/UEsportaBrenti.h"
#include "database/UEsportaDataSet.h"
#include "database/UEsportaFamiglie.h"
#include "database/UEsportaGrossista.h"
#include "database/UEsportaMetel.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UHostEsporta.h"
#include "database/UHostQuery.h"
#include "database/UTabelleListino.h"
#include "platform/data/FbAttach.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/ExportFile.h"
#include "platform/sys/MessageDlg.h"
#include "platform/xls/XlsWriter.h"
#include "database/UConnessione.h"
#include "platform/sys/PathGuard.h"
#include "tests/support/Montaggi.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/TestDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace kelvara;

namespace {

const QString kGruppo = QStringLiteral("LISTINI_METEL");

// The content's digest; for a large file (the test's own executable) its size and time of change.
// The open database is written by its engine while the exports only read it (transaction
// counters in its header page), so its content changes on its own: it is judged by the file it
// is (device and inode) and its size, which a replacement or an overwrite changes.
QByteArray impronta(const QString& path, bool database = false) {
    const QFileInfo fi(path);
    if (!fi.exists()) return "<missing>";
    if (database) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return "<unreadable>";
        return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) +
               '/' + QByteArray::number(qint64(st.st_size));
    }
    if (fi.size() > (8 << 20))
        return QByteArray::number(fi.size()) + '@' + QByteArray::number(fi.lastModified().toMSecsSinceEpoch());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void scrivi(const QString& path, const QByteArray& dati) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(dati);
}

// Each export as it answers a refused destination: true when it answered as a failure.
struct Esportazione {
    const char* nome;
    std::function<bool(const QString&)> rifiutata;
};

void collega(const QString& target, const QString& nome) {
    QDir().mkpath(QFileInfo(nome).absolutePath());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(nome).constData()), 0);
}

// The file is still a database (its header page first, and another attachment reads it): an
// open database's own bytes change with every transaction, so its digest proves nothing.
bool ancoraArchivio(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.read(1) != QByteArray(1, '\x01')) return false;
    kv::SqlDatabase c;
    if (!c.openFile(path)) return false;
    kv::SqlQuery q(c, "select count(*) from ELENCOLIS");
    return q.open();
}

bool dispositivo(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

class Destinazioni : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        t_ = new kvtest::TestDatabase();
        ASSERT_TRUE(t_->valid()) << t_->error().toStdString();
        ASSERT_TRUE(EseguiSQL("INSERT INTO MET_A (SIGLACODICE, SIGLA, CODICE, DESCRIZIONE, COD_FAMSCO, FAMSCO) VALUES "
                              "('ABBA1', 'ABB', 'A1', 'CAVO', 'F1', 'CAVI')",
                              t_->db()));
        ASSERT_TRUE(EseguiSQL("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) VALUES ('LISTINI_METEL', 'ABB', 'x')",
                              t_->db()));
    }
    static void TearDownTestSuite() {
        delete t_;
        t_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = kv::setMessageDlgHook([](const kv::MessageRequest&) { return kv::mrOk; });
    }
    void TearDown() override { kv::setMessageDlgHook(previous_); }

    static std::vector<Esportazione> esportazioni(const QString& lavoro);

    // The places no export may write, with what each holds now.
    static QStringList vitali() {
        return {t_->databasePath(), t_->configPath(), QCoreApplication::applicationFilePath(),
                QDir(t_->programDir()).filePath("Archivio/esportati.csv")};
    }

    static inline kvtest::TestDatabase* t_ = nullptr;
    QTemporaryDir dir_;
    kv::MessageHandler previous_;
};

} // namespace

std::vector<Esportazione> Destinazioni::esportazioni(const QString& lavoro) {
    kv::SqlDatabase& db = t_->db();
    TDMQuillon& dm = *t_->dm();
    auto lancia = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::runtime_error&) {
            return true;
        }
        return false;
    };
    return {
        {"EstraiConScheda", [&db](const QString& f) { return EstraiConScheda(db, kGruppo, "ABB", "CSV", f, "") == "ERRORE"; }},
        {"EstraiConScheda 2014",
         [&db](const QString& f) {
             OpzioniEstraiConScheda o;
             o.is_2014 = true;
             return EstraiConScheda(db, kGruppo, "ABB", "TXT", f, "", o) == "ERRORE";
         }},
        {"EsportaListinoGrossista",
         [&dm, lancia](const QString& f) {
             auto lis = kvtest::ElencoListini({{kGruppo, "ABB", "ABB SPA", "S"}});
             return lancia([&] { EsportaListinoGrossista(dm, *lis, f); });
         }},
        {"EsportaFormatoMetel",
         [&dm, lancia](const QString& f) {
             auto lis = kvtest::ElencoListini({{kGruppo, "ABB", "ABB SPA", "S"}});
             return lancia([&] { EsportaFormatoMetel(dm, *lis, f); });
         }},
        {"EstraiFSTFSC",
         [&db, lancia](const QString& f) {
             // An existing file it may not replace is left and nothing is written; a new one raises.
             return QFile::exists(f) ? EstraiFSTFSC(db, f, kGruppo, "ABB", "FSC")
                                     : lancia([&] { EstraiFSTFSC(db, f, kGruppo, "ABB", "FSC"); });
         }},
        {"EsportaDataSet",
         [&db](const QString& f) {
             kv::SqlQuery q(db, "select * from MET_A");
             return q.open() && !EsportaDataSet(q, f, "CSV", ";", "\"", true);
         }},
        {"GetSigleProduttori", [&db](const QString& f) { return GetSigleProduttori(db, f) == -1; }},
        {"GetSigleProduttoriNoMetel", [&db](const QString& f) { return GetSigleProduttoriNoMetel(db, f) == -1; }},
        {"GetElencoSchedeSco_csv", [&db](const QString& f) { return GetElencoSchedeSco_csv(db, f) == "ERRORE"; }},
        {"GetElencoListini2", [&db](const QString& f) { return !GetElencoListini2(db, f); }},
        {"ElaboraFile",
         [&db, lancia, lavoro](const QString& f) {
             const QString sorgente = QDir(lavoro).filePath("codici.txt");
             scrivi(sorgente, "ABB\r\n");
             return lancia([&] { ElaboraFile(db, sorgente, f); });
         }},
        {"XlsWriter", [](const QString& f) {
             kv::XlsWriter w;
             return !w.create(f).isEmpty();
         }},
    };
}

TEST_F(Destinazioni, EveryExportRefusesTheFilesTheProgramNeeds) {
    kv::SqlDatabase& db = t_->db();
    const std::vector<Esportazione> esportazioni = Destinazioni::esportazioni(dir_.path());
    for (const QString& vitale : vitali()) {
        const bool database = vitale == t_->databasePath();
        const QByteArray prima = impronta(vitale, database);
        for (const Esportazione& e : esportazioni) {
            EXPECT_TRUE(e.rifiutata(vitale)) << e.nome << " to " << vitale.toStdString();
            EXPECT_EQ(impronta(vitale, database), prima) << e.nome << " to " << vitale.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(vitali().last()));
    // The database is still the working database.
    kv::SqlQuery conta(db, "select count(*) from MET_A");
    ASSERT_TRUE(conta.open());
    EXPECT_EQ(conta.value(0).toInt(), 1);
    // Elsewhere the same exports write.
    EXPECT_EQ(EstraiConScheda(db, kGruppo, "ABB", "CSV", dir_.filePath("x.csv"), ""), "OK");
    EXPECT_TRUE(QFile::exists(dir_.filePath("x.csv")));
}

TEST_F(Destinazioni, AnExportThatFailsWhileWritingLeavesTheEarlierFile) {
    TDMQuillon& dm = *t_->dm();
    // The second marked list belongs to a group without tables: its search fails after the first
    // list's lines were written.
    auto lis = kvtest::ElencoListini({{kGruppo, "ABB", "ABB SPA", "S"}, {"LISTINO_NESSUNO", "ZZZ", "NESSUNO", "S"}});
    struct Caso {
        const char* nome;
        std::function<void(const QString&)> esporta;
    };
    const Caso casi[] = {
        {"EsportaListinoGrossista", [&](const QString& f) { EsportaListinoGrossista(dm, *lis, f); }},
        {"EsportaFormatoMetel", [&](const QString& f) { EsportaFormatoMetel(dm, *lis, f); }},
    };
    for (const Caso& c : casi) {
        const QString nf = dir_.filePath(QString::fromLatin1(c.nome) + ".txt");
        scrivi(nf, "the earlier export\r\n");
        EXPECT_THROW(c.esporta(nf), std::runtime_error) << c.nome;
        QFile f(nf);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "the earlier export\r\n") << c.nome;
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).filter(c.nome).size(), 1)
            << c.nome << ": no temporary file stays";
    }
}

TEST_F(Destinazioni, TheFileOfAnExportTakesTheDestinationsPlaceOnlyWhenCommitted) {
    const QString nf = dir_.filePath("ART.txt");
    scrivi(nf, "old");
    {
        kv::ExportFile f(nf);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.writeLine("nuova riga àè"));
        EXPECT_EQ(impronta(nf), QCryptographicHash::hash("old", QCryptographicHash::Sha256)); // not yet
    } // destroyed without commit
    QFile vecchio(nf);
    ASSERT_TRUE(vecchio.open(QIODevice::ReadOnly));
    EXPECT_EQ(vecchio.readAll(), "old");
    vecchio.close();
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ART.txt"});

    kv::ExportFile g(nf);
    ASSERT_TRUE(g.open());
    ASSERT_TRUE(g.writeLine("nuova riga àè"));
    ASSERT_TRUE(g.commit()) << g.error().toStdString();
    QFile nuovo(nf);
    ASSERT_TRUE(nuovo.open(QIODevice::ReadOnly));
    EXPECT_EQ(nuovo.readAll(), "nuova riga \xE0\xE8\r\n");
}

TEST_F(Destinazioni, EveryExportRefusesTheProgramsFilesUnderAnyOfTheirNames) {
    const QString prg = t_->programDir();
    const QString l = dir_.filePath("lavoro");
    const QString exe = QCoreApplication::applicationFilePath();
    collega(prg + "/mancante/../Archivio/Quillon.FDB", l + "/penzolante.csv"); // a missing folder, then ".."
    collega(l + "/anello", l + "/catena.csv");
    collega(prg + "/CFGDB.txt", l + "/anello");                               // links chained to the settings
    collega(prg + "/Archivio/nuovo.csv", l + "/nuovo.csv");                   // would make a file beside the database
    collega(exe, l + "/programma");
    QDir().mkpath(l + "/copia");
    ASSERT_EQ(::link(QFile::encodeName(t_->databasePath()).constData(), QFile::encodeName(l + "/copia/QUILLON.FDB").constData()), 0);
    QStringList nomi = {l + "/penzolante.csv", l + "/catena.csv", l + "/nuovo.csv", l + "/programma",
                        l + "/copia/QUILLON.FDB", "/dev/null"};
    if (::mknod(QFile::encodeName(l + "/pieno").constData(), S_IFCHR | 0666, makedev(1, 7)) == 0) nomi << l + "/pieno";
    QString perche;
    auto vista = kvtest::Montaggio::bind(prg, dir_.filePath("vista"), &perche);
    if (vista)
        nomi << dir_.filePath("vista/Archivio/Quillon.FDB") << dir_.filePath("vista/CFGDB.txt")
             << dir_.filePath("vista/Archivio/nuovo.csv");
    else
        std::printf("[ NOTE     ] %s: the bind-mount names are not tried\n", perche.toUtf8().constData());

    const QList<QByteArray> prima = {impronta(t_->configPath()), impronta(exe)};
    const QStringList archivio = QDir(prg + "/Archivio").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& nome : nomi)
        for (const Esportazione& e : esportazioni(dir_.path()))
            EXPECT_TRUE(e.rifiutata(nome)) << e.nome << " to " << nome.toStdString();
    EXPECT_EQ((QList<QByteArray>{impronta(t_->configPath()), impronta(exe)}), prima);
    EXPECT_TRUE(ancoraArchivio(t_->databasePath()));
    EXPECT_EQ(QDir(prg + "/Archivio").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), archivio);
    EXPECT_TRUE(QFileInfo(l + "/penzolante.csv").isSymLink());
    EXPECT_TRUE(QFileInfo(l + "/catena.csv").isSymLink());
    EXPECT_TRUE(dispositivo("/dev/null"));
    if (nomi.contains(l + "/pieno")) EXPECT_TRUE(dispositivo(l + "/pieno"));
    EXPECT_TRUE(QDir(l).entryList({"*.part"}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty());
    kv::SqlQuery conta(t_->db(), "select count(*) from MET_A");
    ASSERT_TRUE(conta.open());
    EXPECT_EQ(conta.value(0).toInt(), 1);
}

TEST(DatabaseRelativo, ADatabaseNamedByARelativePathIsProtectedAsTheFileTheEngineOpened) {
    kvtest::TestDatabase::Options o;
    o.createModule = false;
    kvtest::TestDatabase t(o);
    ASSERT_TRUE(t.valid()) << t.error().toStdString();
    QTemporaryDir altrove;
    const QString primaCartella = QDir::currentPath();
    struct Ritorno {
        QString cartella;
        ~Ritorno() { QDir::setCurrent(cartella); }
    } ritorno{primaCartella};
    const QString nuovo = t.programDir() + "/Archivio/nuovo.csv";

    // A connection given the relative name registers the file the engine opened.
    ASSERT_TRUE(QDir::setCurrent(t.programDir()));
    {
        kv::SqlDatabase c;
        ASSERT_TRUE(c.openFile("Archivio/Quillon.FDB")) << c.lastError().toStdString();
        // The engine tells which file it opened.
        if (c.fbHandle()) EXPECT_EQ(kv::fb::attachedDatabaseFile(c.fbHandle()), QFileInfo(t.databasePath()).canonicalFilePath());
        ASSERT_TRUE(QDir::setCurrent(altrove.path()));
        EXPECT_FALSE(kv::destinationRefusal(t.databasePath()).isEmpty());
        EXPECT_FALSE(kv::destinationRefusal(nuovo).isEmpty());
    }
    EXPECT_TRUE(kv::destinationRefusal(nuovo).isEmpty()) << "closed, its folder is ordinary again";

    // CFGDB.txt names it relative to the program folder while the process works elsewhere: the
    // data module opens the program's database, not one of the working folder.
    kelvara::ScriviIniConnessione(t.configPath(), "Listini", "Archivio/Quillon.FDB", true);
    TDMQuillon* dm = t.createModule();
    ASSERT_TRUE(dm && dm->Connessione && dm->Connessione->isOpen()) << t.messages().join('|').toStdString();
    EXPECT_EQ(kv::sqlParam(dm->Connessione->params(), "Database"), t.programDir() + "/Archivio/Quillon.FDB");
    EXPECT_FALSE(QFileInfo::exists(altrove.filePath("Archivio/Quillon.FDB")));
    kv::SqlQuery q(*dm->Connessione, "select * from ELENCOLIS");
    ASSERT_TRUE(q.open());
    for (const QString& f : {t.databasePath(), t.programDir() + "/Archivio/../Archivio/Quillon.FDB", nuovo}) {
        EXPECT_FALSE(kv::destinationRefusal(f).isEmpty()) << f.toStdString();
        EXPECT_FALSE(EsportaDataSet(q, f, "CSV", ";", "\"", true)) << f.toStdString();
    }
    EXPECT_TRUE(ancoraArchivio(t.databasePath()));
    EXPECT_FALSE(QFileInfo::exists(nuovo));
}
