// Opening a list for the host and taking articles out: the group rules of Interroga, Estrai
// writing the standard fields of the hits, EstraiXML and EstraiXML2 with at most 99 rows in code
// order, priced by the named sheet, which then is the one sheet active on the selection page.
#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UEsportaDataSet.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/GruppoDiProva.h"
#include "tests/support/TestDatabase.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString kGruppo = QStringLiteral("LISTINO_EST");

QByteArray leggi(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The RIGA elements of an article XML: each row's SIGLACODICE and its sheets with their SCACC.
struct RigaXml {
    QString siglacodice;
    QStringList schede;
    QStringList scacc;
};
std::vector<RigaXml> righe(const QString& xml) {
    std::vector<RigaXml> out;
    QXmlStreamReader r(xml);
    bool inScheda = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString n = r.name().toString();
            if (n == "RIGA") out.emplace_back();
            else if (n == "SCHEDA") inScheda = true;
            else if (n == "SIGLACODICE" && !inScheda) out.back().siglacodice = r.readElementText();
            else if (n == "DENOMINAZ_SCHEDA") out.back().schede << r.readElementText();
            else if (n == "SCACC" && inScheda) out.back().scacc << r.readElementText();
        } else if (r.isEndElement() && r.name() == QLatin1String("SCHEDA")) {
            inScheda = false;
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}

class Extract : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(kvtest::NuovoDatabaseConGruppo(db_, kGruppo));
        kvtest::OpzioniArticoli o;
        o.quanti = 1500;
        articoli_ = new std::vector<kvtest::ArticoloGenerato>(kvtest::GeneraArticoli(kGruppo, o));
        QString errore;
        ASSERT_TRUE(kvtest::ScriviArticoli(db_->db(), *articoli_, &errore)) << errore.toStdString();
        esegui("INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, SCACC, SUBSTBASE, SCEACC, SUBSTEXTRA) VALUES "
               "(0, 'SX', '" + kGruppo + "', 'ABB', 12, 'N', 0, 'N')");
        esegui("INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, SCACC, SUBSTBASE, SCEACC, SUBSTEXTRA) VALUES "
               "(0, 'UTENTE', '" + kGruppo + "', '', 3, 'N', 0, 'N')");
        for (const char* g : {"AAA_PRIMO", "LISTINI_METEL", "ZZZ_ULTIMO"})
            esegui(QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA) VALUES ('%1', 'ABB')").arg(g));
    }
    static void TearDownTestSuite() {
        delete articoli_;
        delete db_;
    }
    static void esegui(const QString& sql) {
        kv::SqlQuery q(db_->db(), sql);
        ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
    }
    void SetUp() override {
        auto& s = *db_->dm()->Selezione;
        s.TMemSchedeAttive.close();
        s.TMemSchedeAttive.open();
        s.TMemSelezionati.close();
        s.TMemSelezionati.open();
    }
    static QStringList codiciAbb() {
        QStringList c;
        for (const auto& a : *articoli_)
            if (a.siglacodice.startsWith("ABB")) c << a.siglacodice;
        c.sort();
        return c;
    }
    QString file(const QString& nome) const { return QDir(db_->programDir()).filePath(nome); }

    static kvtest::TestDatabase* db_;
    static std::vector<kvtest::ArticoloGenerato>* articoli_;
};
kvtest::TestDatabase* Extract::db_ = nullptr;
std::vector<kvtest::ArticoloGenerato>* Extract::articoli_ = nullptr;

TEST_F(Extract, InterrogaGroupRules) {
    TWMainListini w;
    const int pagine = w.PaginaPrinc->count();
    EXPECT_EQ(w.Interroga("   ", "ABB"), nullptr);
    EXPECT_EQ(w.PaginaPrinc->count(), pagine);
    // "*" is the Metel group when the catalogue has it, whatever the order of the groups.
    TFrameRicercaSuListino* f = w.Interroga(" * ", "ABB");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->objectName(), "FRAME_LISTINI_METEL");
    EXPECT_EQ(w.PaginaPrinc->currentWidget()->objectName(), "OFFICEPAGE_LISTINI_METEL");
    // The Metel catalogue gives the code list of the Metel group.
    ASSERT_EQ(f->EdCodice->count(), 1);
    EXPECT_EQ(f->EdCodice->itemText(0), "ABB");
}

TEST_F(Extract, EstraiWritesTheStandardFieldsOfTheHits) {
    TWMainListini w;
    const QString out = file("estratti.txt");
    EXPECT_EQ(w.Estrai(kGruppo, "ABB", "CSV", out), "OK");
    const QList<QByteArray> linee = leggi(out).split('\n');
    ASSERT_GE(linee.size(), 2);
    const QString testa = QString::fromLatin1(linee[0]).trimmed();
    for (const QString& c : CampiStandardListino()) EXPECT_TRUE(testa.contains(c)) << c.toStdString();
    EXPECT_FALSE(testa.contains("SIGLACODICE"));
    int righe = 0;
    for (const QByteArray& l : linee.mid(1)) righe += l.trimmed().isEmpty() ? 0 : 1;
    EXPECT_EQ(righe, codiciAbb().size());
    // The grid still reads its rows after the export.
    TFrameRicercaSuListino* f = w.findChild<TFrameRicercaSuListino*>("FRAME_" + kGruppo);
    ASSERT_NE(f, nullptr);
    EXPECT_GT(f->Modello->fetchedCount(), 0);

    // Nothing found: empty answer, the file stays as it was; the empty code is searched as such.
    const QByteArray prima = leggi(out);
    EXPECT_EQ(w.Estrai(kGruppo, "ABBNONCE", "TXT", out), "");
    EXPECT_EQ(w.Estrai(kGruppo, "", "TXT", out), "");
    EXPECT_EQ(f->UltimaRicerca, "");
    EXPECT_EQ(leggi(out), prima);
    // An unwritable file is a failure.
    EXPECT_EQ(w.Estrai(kGruppo, "ABB", "TXT", file("cartella/che/manca/x.txt")), "ERR");
}

TEST_F(Extract, EstraiXmlAnswersAtMost99RowsPricedByTheNamedSheet) {
    TWMainListini w;
    auto& s = *db_->dm()->Selezione;
    s.TMemSchedeAttive.append();
    s.TMemSchedeAttive.setValue("IDSCHEDA", "UTENTE");
    s.TMemSchedeAttive.post();
    const int campiSelezione = s.TMemSelezionati.fieldCount();

    const auto r = righe(w.EstraiXML(kGruppo, "ABB", "SX"));
    ASSERT_EQ(r.size(), 99u);
    const QStringList attesi = codiciAbb().mid(0, 99);
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].siglacodice, attesi[int(i)]);
        EXPECT_EQ(r[i].schede, QStringList({"SX"}));
        EXPECT_EQ(r[i].scacc, QStringList({"12"}));
    }
    // Exactly the named sheet is active on the selection page afterwards, in place of the
    // user's: the selection carries its fields and the host's next GETSELEZIONATI its values.
    EXPECT_EQ(s.SchedeAttive(), QStringList({"SX"}));
    EXPECT_EQ(s.TMemSelezionati.fieldCount(), campiSelezione);
    EXPECT_TRUE(s.TMemSelezionati.hasField("SX_SCACC"));
    EXPECT_FALSE(s.TMemSelezionati.hasField("UTENTE_SCACC"));
    w.Interroga(kGruppo, "ABB");
    TFrameRicercaSuListino* f = w.findChild<TFrameRicercaSuListino*>("FRAME_" + kGruppo);
    ASSERT_NE(f, nullptr);
    kv::GridModelBase* m = f->GView->gridModel();
    f->GViewCellDblClick(m->index(0, m->columnOf("SELEZIONATO")));
    const auto selezionati = righe(s.FromSelezionatiToXML(s.TMemSelezionati));
    ASSERT_EQ(selezionati.size(), 1u);
    EXPECT_EQ(selezionati[0].schede, QStringList({"SX"}));
    EXPECT_EQ(selezionati[0].scacc, QStringList({"12"}));

    // A sheet that does not exist: its columns come empty and it becomes the only active one.
    const auto n = righe(w.EstraiXML(kGruppo, "ABB", "NONCE"));
    ASSERT_FALSE(n.empty());
    EXPECT_EQ(n[0].schede, QStringList({"NONCE"}));
    EXPECT_TRUE(n[0].scacc.value(0).isEmpty() || n[0].scacc.value(0) == "0");
    EXPECT_EQ(s.SchedeAttive(), QStringList({"NONCE"}));
    // No sheet: no sheet part at all, and the active sheets stay.
    const QString senza = w.EstraiXML(kGruppo, "ABB", "");
    EXPECT_FALSE(senza.contains("<SCHEDE>"));
    EXPECT_EQ(righe(senza).size(), 99u);
    EXPECT_EQ(s.SchedeAttive(), QStringList({"NONCE"}));
    // A name that cannot become field names is activated nowhere; the articles still come.
    const QString invalida = w.EstraiXML(kGruppo, "ABB", "MY-SHEET");
    EXPECT_EQ(righe(invalida).size(), 99u);
    EXPECT_FALSE(invalida.contains("<SCHEDE>"));
    EXPECT_EQ(s.SchedeAttive(), QStringList({"NONCE"}));
    // A barcode finds its article in any partition; nothing found answers the empty text.
    const auto b = righe(w.EstraiXML(kGruppo, (*articoli_)[40].ean, "SX"));
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].siglacodice, (*articoli_)[40].siglacodice);
    EXPECT_EQ(w.EstraiXML(kGruppo, "ABBNONCE", "SX"), "");
    EXPECT_EQ(w.EstraiXML("GRUPPO_INESISTENTE", "ABB", "SX"), "");
}

TEST_F(Extract, EstraiXml2ByCodeDescriptionAndSecondCode) {
    TWMainListini w;
    const auto& a = (*articoli_)[25];
    struct Caso {
        const char* dove;
        QString sigla, codice;
        int attesi; // -1: at least one, at most 99
    } casi[] = {
        {"CODICE", "", "ABB", 99},
        {"CODICE", "", a.ean, 1},
        {"CODICE2", "", a.codice2, 1},
        {"DESCR", a.siglacodice, "", 1},
        {"DESCR", "", "CAVO ROSSO", -1},
        {"descr", "", "CAVO", 0},
        {"ALTRO", "", "ABB", 0},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.dove);
        const QString xml = w.EstraiXML2(kGruppo, c.sigla, c.codice, c.dove);
        const auto r = xml.isEmpty() ? std::vector<RigaXml>() : righe(xml);
        if (c.attesi == 0) {
            EXPECT_EQ(xml, "");
        } else if (c.attesi < 0) {
            EXPECT_GE(r.size(), 1u);
            EXPECT_LE(r.size(), 99u);
        } else {
            EXPECT_EQ(int(r.size()), c.attesi);
        }
        EXPECT_FALSE(xml.contains("<SCHEDE>"));
    }
}

} // namespace

namespace {

TEST_F(Extract, ExportQueryPricesEachArticleByTheSheetOfTheExport) {
    TDMQuillon* dm = db_->dm();
    kelvara::TQExport& q = *dm->QExport;
    auto arrotonda = [](double v) { return std::round(v * 100000) / 100000; };

    dm->EsportaInBaseAScheda = "SX";
    dm->EsportaInBaseAListino = kGruppo;
    ASSERT_GT(dm->PreparaQuery(q, kGruppo, "ABB", "", false, false), 0);
    ASSERT_EQ(q.fieldCount(), kelvara::TQExport::NomiCampi().size());
    EXPECT_EQ(q.field(0).name, "SCHEDA");
    EXPECT_TRUE(q.field(q.fieldIndex("PRZNETTOBASE")).calculated);
    EXPECT_FALSE(q.field(q.fieldIndex("SIGLACODICE")).calculated);
    int righe = 0;
    for (bool ok = q.first(); ok && !q.eof(); ok = q.next(), ++righe) {
        const double p = q.number("PRZPUBBLICO");
        const double scacc = q.number("SCACC");
        double atteso = p;
        if (scacc != 0) atteso = arrotonda((100 - scacc) / 100 * atteso);
        atteso = arrotonda(0.88 * atteso);
        EXPECT_EQ(q.text("SCHEDA"), "SX");
        EXPECT_DOUBLE_EQ(q.number("S_BASEACC"), 12);
        EXPECT_NEAR(q.number("PRZNETTOBASE"), atteso, 1e-6);
        EXPECT_NEAR(q.number("PREZZOVENDITA"), q.number("PRZNETTISSIMO"), 1e-9);
    }
    EXPECT_EQ(righe, codiciAbb().size());

    // Outside an export through a sheet the stored prices come through.
    dm->EsportaInBaseAScheda.clear();
    dm->EsportaInBaseAListino.clear();
    ASSERT_GT(dm->PreparaQuery(q, kGruppo, "ABB", "", false, false), 0);
    EXPECT_FALSE(q.field(q.fieldIndex("PRZNETTOBASE")).calculated);
    kv::SqlQuery grezza(db_->db(), "SELECT PRZNETTOBASE FROM " + kvtest::TabellaPartizione(kGruppo, "ABB") +
                                       " WHERE SIGLACODICE = :C");
    ASSERT_TRUE(q.first());
    grezza.bindValue("C", q.text("SIGLACODICE"));
    ASSERT_TRUE(grezza.open() && grezza.first());
    EXPECT_DOUBLE_EQ(q.number("PRZNETTOBASE"), grezza.number("PRZNETTOBASE"));
    EXPECT_EQ(q.text("SCHEDA"), "");
    EXPECT_DOUBLE_EQ(q.number("PREZZOVENDITA"), q.number("PRZPUBBLICO"));
}

} // namespace

namespace {

// Every field read after the query was reopened or moved belongs to the row it now stands on,
// the calculated ones too (their values were once kept by row number).
TEST_F(Extract, ExportQueryReadRightAfterReopeningShowsTheNewArticle) {
    TDMQuillon* dm = db_->dm();
    kelvara::TQExport& q = *dm->QExport;
    const QStringList codici = codiciAbb();
    // Articles whose codes are no prefix of another code.
    QStringList soli;
    for (const QString& c : codici)
        if (std::count_if(codici.begin(), codici.end(), [&](const QString& x) { return x.startsWith(c); }) == 1) soli << c;
    ASSERT_GE(soli.size(), 2);
    auto r5 = [](double v) { return std::round(v * 100000) / 100000; };
    for (const QString& scheda : {QString(), QStringLiteral("SX")}) {
        SCOPED_TRACE(scheda.toStdString());
        dm->EsportaInBaseAScheda = scheda;
        dm->EsportaInBaseAListino = scheda.isEmpty() ? QString() : kGruppo;
        // The sale price of an article as the export computes it from the stored row.
        auto vendita = [&](const QString& codice) {
            kv::SqlQuery g(db_->db(), "SELECT PRZPUBBLICO, SCACC FROM " + kvtest::TabellaPartizione(kGruppo, codice) +
                                          " WHERE SIGLACODICE = :C");
            g.bindValue("C", codice);
            EXPECT_TRUE(g.open() && g.first());
            double p = g.number("PRZPUBBLICO");
            if (scheda.isEmpty()) return p;
            if (g.number("SCACC") != 0) p = r5((100 - g.number("SCACC")) / 100 * p);
            return r5(0.88 * p);
        };
        QString a = soli[0], b;
        for (const QString& c : soli)
            if (std::fabs(vendita(c) - vendita(a)) > 0.01) b = c;
        ASSERT_FALSE(b.isEmpty());
        ASSERT_EQ(dm->PreparaQuery(q, kGruppo, a, "", false, false), 1);
        EXPECT_EQ(q.text("SIGLACODICE"), a);
        EXPECT_NEAR(q.number("PREZZOVENDITA"), vendita(a), 1e-6);
        EXPECT_EQ(q.text("SCHEDA"), scheda);
        // Reopened on another article, read before any move.
        ASSERT_EQ(dm->PreparaQuery(q, kGruppo, b, "", false, false), 1);
        EXPECT_EQ(q.text("SIGLACODICE"), b);
        EXPECT_NEAR(q.number("PREZZOVENDITA"), vendita(b), 1e-6);
        if (!scheda.isEmpty()) {
            EXPECT_NEAR(q.number("PRZNETTISSIMO"), vendita(b), 1e-6);
        }
        // Closed and opened again, after the sheet's rows changed.
        if (!scheda.isEmpty()) {
            esegui("UPDATE SCHEDESCONTO SET SCACC = 50 WHERE IDSCHEDA = 'SX'");
            q.close();
            ASSERT_TRUE(q.open());
            EXPECT_DOUBLE_EQ(q.number("S_BASEACC"), 50);
            esegui("UPDATE SCHEDESCONTO SET SCACC = 12 WHERE IDSCHEDA = 'SX'");
            q.close();
            ASSERT_TRUE(q.open());
            EXPECT_DOUBLE_EQ(q.number("S_BASEACC"), 12);
        }
        // Moving from row to row.
        ASSERT_GT(dm->PreparaQuery(q, kGruppo, "ABB", "", false, false), 2);
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next())
            ASSERT_NEAR(q.number("PREZZOVENDITA"), vendita(q.text("SIGLACODICE")), 1e-6) << q.text("SIGLACODICE").toStdString();
    }
    dm->EsportaInBaseAScheda.clear();
    dm->EsportaInBaseAListino.clear();
    q.close();
}

} // namespace
