// Metel article files whose lines end in CR LF, in LF, in CR alone or in a mix of them, read
// field by field. The lines are written here from the record's table of positions (1-based,
// in bytes), literally, not through the importer's own layout table; a byte the code page
// leaves unassigned reaches the database as "?".
#include "platform/data/SqlQuery.h"
#include "tests/support/MetelFixture.h"
#include "tests/support/TestDatabase.h"
#include "update/UAggioListiniMetel.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kelvara;

namespace {

const QDate kOggi(2024, 5, 17);

// One field of the record: first position (from 1), width, content.
struct Posto {
    int da;
    int larghezza;
    QByteArray valore;
};

// A 695-byte record with the fields placed at their positions.
QByteArray Record(const std::vector<Posto>& campi) {
    QByteArray r(695, ' ');
    for (const Posto& c : campi) {
        EXPECT_LE(c.valore.size(), c.larghezza);
        r.replace(c.da - 1, c.valore.size(), c.valore);
    }
    return r;
}

// What article n of a code holds, as written into the file and as it must be stored.
struct Articolo {
    QString sigla;
    int n;
    QString siglacodice() const { return sigla + QStringLiteral("ART%1").arg(n, 4, 10, QLatin1Char('0')); }
    QString codice() const { return QStringLiteral("ART%1").arg(n, 4, 10, QLatin1Char('0')); }
    QByteArray b(const QString& s) const { return s.toLatin1(); }

    QByteArray riga() const {
        return Record({
            {1, 25, b(siglacodice())},
            {26, 5, b(sigla)},
            {31, 16, b(codice())},
            {47, 50, b(QStringLiteral("ALT-%1").arg(n))},
            {97, 1, "E"},
            {98, 35, b(QStringLiteral("80123450000%1").arg(n, 2, 10, QLatin1Char('0')))},
            {133, 1, "F"},
            {134, 35, b(QStringLiteral("80999990000%1").arg(n, 2, 10, QLatin1Char('0')))},
            {169, 50, b(QStringLiteral("PRESA SCHUKO %1 BIANCA").arg(n))},
            {219, 3, "PZ"},
            {222, 10, b(QString::number(10 + n))},
            {232, 20, b(QStringLiteral("   1.%1,56").arg(200 + n))},
            {252, 20, "0,50"},
            {272, 10, b(QString::number(n))},
            {282, 3, "S"},
            {285, 10, "01/03/2014"},
            {295, 18, b(QStringLiteral("FS%1").arg(n))},
            {313, 70, "FAMIGLIA SCONTO"},
            {383, 18, b(QStringLiteral("ST%1").arg(n))},
            {401, 70, "FAMIGLIA STATISTICA"},
            {471, 1, "3"},
            {472, 70, "PRODUTTORE DI PROVA"},
            {542, 20, "0,125"},
            {562, 3, "EUR"},
            {565, 1, "N"},
            {566, 25, "ATTIVO"},
            {591, 25, b(QStringLiteral("EC%1").arg(n))},
            {616, 10, "L2014"},
            {626, 50, "LISTINO 2014"},
            {676, 10, "15/02/2014"},
            {686, 10, "20/03/2014"},
        });
    }
    // Column and stored value, for every field of the record and the columns it fills.
    std::vector<std::pair<const char*, QVariant>> atteso(const QString& descrizione = {}) const {
        const double prezzo = 1000 + 200 + n + 0.56;
        return {
            {"SIGLACODICE", siglacodice()},
            {"SIGLA", sigla},
            {"CODICE", codice()},
            {"CODICE2", QStringLiteral("ALT-%1").arg(n)},
            {"QUALIFBARCODE", "E"},
            {"EAN", QStringLiteral("80123450000%1").arg(n, 2, 10, QLatin1Char('0'))},
            {"QUALIFBARCODECONF", "F"},
            {"EANCONFEZIONE", QStringLiteral("80999990000%1").arg(n, 2, 10, QLatin1Char('0'))},
            {"DESCRIZIONE", descrizione.isEmpty() ? QStringLiteral("PRESA SCHUKO %1 BIANCA").arg(n) : descrizione},
            {"UM", "PZ"},
            {"NPEZZI", 10 + n},
            {"PRZPUBBLICO", prezzo},
            {"RAEE", 0.5},
            {"QTARAEE", n},
            {"RAEEVISIBLE", "S"},
            {"ULTAGGIORNAMENTO", QDate(2014, 3, 1)},
            {"COD_FAMSCO", QStringLiteral("FS%1").arg(n)},
            {"FAMSCO", "FAMIGLIA SCONTO"},
            {"COD_FAMSTAT", QStringLiteral("ST%1").arg(n)},
            {"FAMSTAT", "FAMIGLIA STATISTICA"},
            {"LEADTIME", "3"},
            {"PRODUTTORE", "PRODUTTORE DI PROVA"},
            {"PESORAME", 0.125},
            {"VALUTA", "EUR"},
            {"KIT", "N"},
            {"STATO", "ATTIVO"},
            {"ELECTROCOD", QStringLiteral("EC%1").arg(n)},
            {"NLISTINO", "L2014"},
            {"DESCLISTINO", "LISTINO 2014"},
            {"DATAVAR", QDate(2014, 2, 15)},
            {"DATADECOR", QDate(2014, 3, 20)},
            {"PRZNETTOBASE", prezzo},
            {"PRZNETTISSIMO", prezzo},
            {"SC1", 0.0},
            {"SCACC", 0.0},
            {"VALRAME", 0.0},
            {"IMMAGINI", 0},
        };
    }
};

class MetelFineRiga : public kvtest::SuiteDatabase<MetelFineRiga> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SuiteDatabase::SetUp());
        temp_ = tmp_.path() + "/TEMP";
        QDir().mkpath(temp_);
        imp_ = std::make_unique<TAggioListiniMetel>(db(), dl_, temp_, "http://127.0.0.1:1/");
        imp_->Oggi = kOggi;
    }
    // Imports the file's bytes as the code's archive; false with the reason on failure.
    ::testing::AssertionResult importa(const QString& sigla, const QByteArray& file) {
        const QString archivio = imp_->NomeArchivio(sigla);
        if (!kvtest::ScriviZipMembri(archivio, {{sigla + "_MET.txt", file}}))
            return ::testing::AssertionFailure() << "archive not written";
        if (!imp_->ImportaArchivio(sigla, archivio))
            return ::testing::AssertionFailure() << "code " << imp_->CodiceErrore << ": " << imp_->Errore.toStdString();
        return ::testing::AssertionSuccess();
    }
    static int righe(const QString& sigla) {
        kv::SqlQuery q(db(), "select count(*) from MET_L where SIGLA=:S");
        q.bindValue("S", sigla);
        return q.open() && !q.eof() ? q.value(0).toInt() : -1;
    }
    // Every stored column of the article against what the record holds.
    static void confronta(const Articolo& a, const QString& descrizione = {}) {
        SCOPED_TRACE(a.siglacodice().toStdString());
        kv::SqlQuery q(db(), "select * from MET_L where SIGLACODICE=:S");
        q.bindValue("S", a.siglacodice());
        ASSERT_TRUE(q.open()) << q.lastError().toStdString();
        ASSERT_FALSE(q.eof());
        for (const auto& [colonna, valore] : a.atteso(descrizione)) {
            const QVariant v = q.value(QLatin1String(colonna));
            if (valore.metaType().id() == QMetaType::Double)
                EXPECT_NEAR(v.toDouble(), valore.toDouble(), 1e-9) << colonna;
            else if (valore.metaType().id() == QMetaType::QDate)
                EXPECT_EQ(v.toDate(), valore.toDate()) << colonna;
            else if (valore.metaType().id() == QMetaType::Int)
                EXPECT_EQ(v.toInt(), valore.toInt()) << colonna;
            else
                EXPECT_EQ(v.toString(), valore.toString()) << colonna;
        }
    }

    QTemporaryDir tmp_;
    QString temp_;
    TDownload dl_;
    std::unique_ptr<TAggioListiniMetel> imp_;
};

} // namespace

TEST_F(MetelFineRiga, EveryLineEndReadsEveryFieldInItsPlace) {
    const QByteArray testa = "LISTINO METEL";
    // The third record carries a carriage return inside its description (a damaged record).
    struct Caso {
        const char* sigla;
        std::vector<QByteArray> fini; // after the header and after each of the four records
        bool crNelRecord;
    } casi[] = {
        {"LCL", {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n"}, true},
        {"LLF", {"\n", "\n", "\n", "\n", "\n"}, true},
        {"LCR", {"\r", "\r", "\r", "\r", "\r"}, false},
        {"LMX", {"\r\n", "\n", "\r\n", "\n", ""}, true},
        {"LMR", {"\r", "\r\n", "\n", "\r", "\r\n"}, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.sigla);
        const QString sigla = QString::fromLatin1(c.sigla);
        QByteArray file = testa + c.fini[0];
        for (int n = 1; n <= 4; ++n) {
            QByteArray r = Articolo{sigla, n}.riga();
            // Position 174 is the blank after "PRESA" in the description (169-218).
            if (n == 3 && c.crNelRecord) {
                EXPECT_EQ(r[173], ' ');
                r[173] = '\r';
            }
            file += r + c.fini[size_t(n)];
        }
        ASSERT_TRUE(importa(sigla, file));
        EXPECT_EQ(imp_->RigheScritte, 4);
        EXPECT_EQ(righe(sigla), 4);
        for (int n = 1; n <= 4; ++n) confronta(Articolo{sigla, n});
    }
}

TEST_F(MetelFineRiga, ALoneCarriageReturnReadsAsABlankSoNoLaterFieldShifts) {
    Articolo a{"LDM", 7};
    QByteArray r = a.riga();
    // "PRESA SCHUKO 7 BIANCA": the carriage return takes the place of the "K" (position 179).
    ASSERT_EQ(r[178], 'K');
    r[178] = '\r';
    ASSERT_TRUE(importa("LDM", "TESTA\n" + r + "\n" + Articolo{"LDM", 8}.riga() + "\n"));
    EXPECT_EQ(righe("LDM"), 2);
    confronta(a, "PRESA SCHU O 7 BIANCA");
    confronta(Articolo{"LDM", 8});
}

TEST_F(MetelFineRiga, AnUnassignedByteOfTheCodePageIsStoredAsAQuestionMark) {
    Articolo a{"LQM", 1};
    QByteArray r = a.riga();
    r.replace(168, 12, "PRESA\x81SCHUKO");
    Articolo b{"LQM", 2};
    QByteArray r2 = b.riga();
    r2.replace(168, 12, "X\x8D\x8F\x90\x9D\xE8\x80 END ");
    ASSERT_TRUE(importa("LQM", "TESTA\r\n" + r + "\r\n" + r2 + "\r\n"));
    EXPECT_EQ(imp_->RigheScartate, 0);
    EXPECT_EQ(righe("LQM"), 2);
    confronta(a, QStringLiteral("PRESA?SCHUKO 1 BIANCA"));
    confronta(b, QString::fromUtf8("X????è€ END  2 BIANCA"));
}
