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
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/ExportFile.h"
#include "platform/sys/MessageDlg.h"
#include "platform/xls/XlsWriter.h"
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

TEST_F(Destinazioni, EveryExportRefusesTheFilesTheProgramNeeds) {
    kv::SqlDatabase& db = t_->db();
    TDMQuillon& dm = *t_->dm();
    // Each export as it answers a refused destination: true when it answered as a failure.
    struct Esportazione {
        const char* nome;
        std::function<bool(const QString&)> rifiutata;
    };
    auto lancia = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const std::runtime_error&) {
            return true;
        }
        return false;
    };
    const Esportazione esportazioni[] = {
        {"EstraiConScheda", [&](const QString& f) { return EstraiConScheda(db, kGruppo, "ABB", "CSV", f, "") == "ERRORE"; }},
        {"EstraiConScheda 2014",
         [&](const QString& f) {
             OpzioniEstraiConScheda o;
             o.is_2014 = true;
             return EstraiConScheda(db, kGruppo, "ABB", "TXT", f, "", o) == "ERRORE";
         }},
        {"EsportaListinoGrossista",
         [&](const QString& f) {
             auto lis = kvtest::ElencoListini({{kGruppo, "ABB", "ABB SPA", "S"}});
             return lancia([&] { EsportaListinoGrossista(dm, *lis, f); });
         }},
        {"EsportaFormatoMetel",
         [&](const QString& f) {
             auto lis = kvtest::ElencoListini({{kGruppo, "ABB", "ABB SPA", "S"}});
             return lancia([&] { EsportaFormatoMetel(dm, *lis, f); });
         }},
        {"EstraiFSTFSC",
         [&](const QString& f) {
             // An existing file it may not replace is left and nothing is written; a new one raises.
             return QFile::exists(f) ? EstraiFSTFSC(db, f, kGruppo, "ABB", "FSC")
                                     : lancia([&] { EstraiFSTFSC(db, f, kGruppo, "ABB", "FSC"); });
         }},
        {"EsportaDataSet",
         [&](const QString& f) {
             kv::SqlQuery q(db, "select * from MET_A");
             return q.open() && !EsportaDataSet(q, f, "CSV", ";", "\"", true);
         }},
        {"GetSigleProduttori", [&](const QString& f) { return GetSigleProduttori(db, f) == -1; }},
        {"GetSigleProduttoriNoMetel", [&](const QString& f) { return GetSigleProduttoriNoMetel(db, f) == -1; }},
        {"GetElencoSchedeSco_csv", [&](const QString& f) { return GetElencoSchedeSco_csv(db, f) == "ERRORE"; }},
        {"GetElencoListini2", [&](const QString& f) { return !GetElencoListini2(db, f); }},
        {"ElaboraFile",
         [&](const QString& f) {
             const QString sorgente = dir_.filePath("codici.txt");
             scrivi(sorgente, "ABB\r\n");
             return lancia([&] { ElaboraFile(db, sorgente, f); });
         }},
        {"XlsWriter", [&](const QString& f) {
             kv::XlsWriter w;
             return !w.create(f).isEmpty();
         }},
    };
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
