// Selection tables and discount-sheet pricing on a real embedded database.
#include "database/UArticoliXML.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/USchedeScontoTesto.h"
#include "database/USelezioneView.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace kelvara;

namespace {

// Records what the data module asks of the selection grid.
struct VistaRegistrata : ISelezioneView {
    // Every call the data module makes, as text in call order, so the tests can use contains() to
    // check which calls happened and with which arguments.
    QStringList chiamate;
    // Bands present right now: Crea_Band adds a name once and LiberaBand removes it, so a band
    // created a second time reports that it already existed.
    QStringList bande;
    // Sets esisteva to whether the band was already present; e.g. a second Crea_Band("A") sets it
    // true and adds nothing.
    void Crea_Band(const QString& c, bool& esisteva) override {
        esisteva = bande.contains(c);
        if (!esisteva) bande << c;
        chiamate << "Crea_Band " + c;
    }
    void MostraBand(const QString& c) override { chiamate << "MostraBand " + c; }
    // Logs the sheet, the first and last field index of the sheet's group, the name of the group's
    // first field, and colore as six zero-padded hex digits, which is the exact text the two-sheet
    // test looks for.
    void CreaColonneScheda(const QString& s, const QString&, int primo, int ultimo, const kv::MemTable& t,
                           unsigned colore) override {
        chiamate << QString("CreaColonneScheda %1 %2..%3 %4 %5").arg(s).arg(primo).arg(ultimo).arg(t.field(primo).name).arg(colore, 6, 16, QChar('0'));
    }
    // Logs how many field names were given back for the band, which the two-sheet test compares
    // with NumeroCampiScheda.
    void LiberaBand(const QString& s, const QStringList& campi) override {
        bande.removeAll(s);
        chiamate << QString("LiberaBand %1 %2").arg(s).arg(campi.size());
    }
    void SettaNumeroSelezionati() override { chiamate << "SettaNumeroSelezionati"; }
};

// Declared before db because members are destroyed in reverse order, so the database is closed
// before the temporary directory and its file are removed.
struct Db {
    QTemporaryDir dir;
    kv::SqlDatabase db;
};
// Shared by every test of the suite: it is created in SetUpTestSuite and deleted in
// TearDownTestSuite, so rows that one test adds to the database are seen by the tests after it.
Db* g = nullptr;

// Inserts one SCHEDESCONTO row. Sheet, group, manufacturer, families and article are its match
// keys; the other arguments are its discounts, substitution flags and mark-up.
void riga(const QString& scheda, const QString& listino, const QString& sigla, const QString& famsco,
          const QString& famstat, const QString& articolo, double scacc, const QString& substBase, double sceacc,
          const QString& substExtra, double ric1, qint64 id = 0) {
    // :G fills both SC1 and SCACC, and :K fills both RIC1 and RICACC, so each row stores the same
    // value as its first and combined discount and as its first and combined mark-up.
    kv::SqlQuery q(g->db, "INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO, SIGLA, FAMSCO, FAMSTAT, ARTICOLO, SC1, SCACC, "
                          "SUBSTBASE, SCEACC, SUBSTEXTRA, RIC1, RICACC) VALUES (:ID, :A, :B, :C, :D, :E, :F, :G, :G, :H, "
                          ":I, :J, :K, :K)");
    q.bindValue("ID", id);
    q.bindValue("A", scheda);
    q.bindValue("B", listino);
    q.bindValue("C", sigla);
    q.bindValue("D", famsco);
    q.bindValue("E", famstat);
    q.bindValue("F", articolo);
    q.bindValue("G", scacc);
    q.bindValue("H", substBase);
    q.bindValue("I", sceacc);
    q.bindValue("J", substExtra);
    q.bindValue("K", ric1);
    // A fatal assertion here returns only from riga, not from the calling set-up, so a failed
    // insert is reported and the remaining rows are still attempted.
    ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
}

class Selezione : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g = new Db;
        QString errore;
        const QString path = g->dir.filePath("Quillon.FDB");
        // Builds the empty schema in the temporary file; every later step needs it, hence the
        // fatal assertions.
        ASSERT_TRUE(CreaDatabaseVuoto(path, "ZELVO", &errore)) << errore.toStdString();
        ASSERT_TRUE(g->db.openFile(path));
        // Pricing examples.
        riga("PREZZI", "G", "QZX", "", "", "", 10, "N", 0, "N", 20);
        riga("PREZZIS", "G", "QZX", "", "", "", 10, "S", 0, "N", 20);
        // Ranking: A by manufacturer, B by manufacturer and family, C by article.
        riga("RANGO", "G", "QZX", "", "", "", 1, "N", 0, "N", 0);
        riga("RANGO", "G", "QZX", "F1", "", "", 2, "N", 0, "N", 0);
        riga("RANGO", "G", "", "", "", "QZXX100", 3, "N", 0, "N", 0);
        riga("RANGO", "G", "XYZ", "F1", "", "", 4, "N", 0, "N", 0);
        // A catch-all row beats a row that matches only the manufacturer for an article without a family.
        riga("TUTTI", "G", "QZX", "", "", "", 5, "N", 0, "N", 0);
        riga("TUTTI", "G", "", "", "", "", 6, "N", 0, "N", 0);
        // Two rows of the same rank: the lower ID wins, whatever order the rows are stored in.
        riga("PARI", "G", "QZX", "", "", "", 7, "N", 0, "N", 0, 9001);
        riga("PARI", "G", "QZX", "", "", "", 8, "N", 0, "N", 0, 900);
        // Sheets whose names share a beginning.
        riga("A", "G", "QZX", "", "", "", 10, "N", 0, "N", 0);
        riga("A_B", "G", "QZX", "", "", "", 20, "N", 0, "N", 0);
    }
    static void TearDownTestSuite() {
        delete g;
        g = nullptr;
    }

    // Appends one article row to t, opening t first if needed; the source list group is always G
    // and qta defaults to 1.0.
    static void articolo(kv::MemTable& t, const QString& siglacodice, const QString& sigla, const QString& famsco,
                         double pubblico, double netto, double sceacc, const QVariant& qta = 1.0) {
        if (!t.isOpen()) t.open();
        t.append();
        t.setValue("SIGLACODICE", siglacodice);
        t.setValue("SIGLA", sigla);
        t.setValue("COD_FAMSCO", famsco);
        t.setValue("PRZPUBBLICO", pubblico);
        t.setValue("PRZNETTOBASE", netto);
        t.setValue("SCEACC", sceacc);
        t.setValue("LISTINO_PROVENIENZA", "G");
        t.setValue("QTA", qta);
        t.post();
    }
    // Appending and posting a row in TMemSchedeAttive is what activates a sheet: afterwards the
    // sheet's prefixed fields appear in TMemSelezionati.
    static void attiva(TSelezioneSchede& s, const QString& scheda) {
        if (!s.TMemSchedeAttive.isOpen()) s.TMemSchedeAttive.open();
        s.TMemSchedeAttive.append();
        s.TMemSchedeAttive.setValue("IDSCHEDA", scheda);
        s.TMemSchedeAttive.post();
    }
    // Deleting the sheet's row deactivates the sheet; if the sheet is not found, the fatal
    // assertion returns before deleteRecord, so no other sheet's row is removed.
    static void disattiva(TSelezioneSchede& s, const QString& scheda) {
        ASSERT_TRUE(s.TMemSchedeAttive.locate("IDSCHEDA", scheda));
        s.TMemSchedeAttive.deleteRecord();
    }
};

} // namespace

TEST_F(Selezione, LayoutAndDefaultQuantity) {
    TSelezioneSchede s(&g->db);
    // With no sheet active, both the selection table and its layout table have 51 fields.
    EXPECT_EQ(s.TMemSelezionati.fieldCount(), 51);
    EXPECT_EQ(s.TMemTracciatiSel.fieldCount(), 51);
    EXPECT_EQ(s.TMemTracciatiSel.field(s.TMemTracciatiSel.fieldIndex("SIGLACODICE")).size, 50);
    EXPECT_EQ(s.TMemTracciatiSel.field(s.TMemTracciatiSel.fieldIndex("CODICE")).size, 25);
    EXPECT_EQ(s.TMemSelezionati.field(41).name, "LISTINO_PROVENIENZA");
    EXPECT_EQ(s.TMemSelezionati.field(42).name, "QTA");
    // A quantity of zero and a null quantity are both stored as 1, while an explicit 2.5 is kept.
    for (const QVariant& q : {QVariant(0.0), QVariant()}) {
        articolo(s.TMemSelezionati, "QZXX1", "QZX", "", 1, 1, 0, q);
        EXPECT_DOUBLE_EQ(s.TMemSelezionati.number("QTA"), 1.0);
    }
    articolo(s.TMemSelezionati, "QZXX2", "QZX", "", 1, 1, 0, 2.5);
    EXPECT_DOUBLE_EQ(s.TMemSelezionati.number("QTA"), 2.5);
}

TEST_F(Selezione, PricesOfAnActiveSheet) {
    struct Case { const char* scheda; const char* sigla; double base, netto, ricaricato; };
    // The expected values fit this arithmetic: for PREZZI the net base of 60 less SCACC 10% gives
    // 54, less the article's SCEACC 5% gives 51.30, plus RIC1 20% gives 61.56; PREZZIS has
    // SUBSTBASE S and starts from the public price of 100, giving 90, 85.50 and 102.60.
    for (const Case& c : {Case{"PREZZI", "QZX", 54.00, 51.30, 61.56}, Case{"PREZZIS", "QZX", 90.00, 85.50, 102.60},
                          // no row of the sheet applies: the net base price, without the article's extras
                          Case{"PREZZI", "OTH", 60.00, 60.00, 60.00}}) {
        TSelezioneSchede s(&g->db);
        articolo(s.TMemSelezionati, QString(c.sigla) + "X100", c.sigla, "", 100.0, 60.0, 5.0);
        attiva(s, c.scheda);
        // An active sheet's fields are named with the sheet name and an underscore, e.g.
        // PREZZI_NEWBASE.
        const QString p = QString(c.scheda) + "_";
        ASSERT_TRUE(s.TMemSelezionati.first());
        EXPECT_DOUBLE_EQ(s.TMemSelezionati.number(p + "NEWBASE"), c.base) << c.scheda << c.sigla;
        EXPECT_DOUBLE_EQ(s.TMemSelezionati.number(p + "NEWNETTISSIMO"), c.netto) << c.scheda << c.sigla;
        EXPECT_DOUBLE_EQ(s.TMemSelezionati.number(p + "NEWRICARICATO"), c.ricaricato) << c.scheda << c.sigla;
        // The article selected after the activation is priced by applying the sheet to its row.
        articolo(s.TMemSelezionati, QString(c.sigla) + "X200", c.sigla, "", 100.0, 60.0, 5.0);
        // Called with true on the current row, the one just appended; it must give the same
        // mark-up price as the row priced when the sheet was activated.
        s.ApplicaSchedaSconti(c.scheda, s.TMemSelezionati, true);
        EXPECT_DOUBLE_EQ(s.TMemSelezionati.number(p + "NEWRICARICATO"), c.ricaricato);
    }
}

TEST_F(Selezione, RankingOfSheetRows) {
    TSelezioneSchede s(&g->db);
    // Returns the SCACC of the row that SchedaSconti_Da_Applicare picks, -1 when it gives a
    // negative ID, or -2 if that ID is not found; each row of a sheet has its own SCACC, so the
    // value names the row.
    auto scacc = [&](const char* scheda, const char* listino, const char* sigla, const char* famsco,
                     const char* famstat, const char* art) -> double {
        const int id = s.SchedaSconti_Da_Applicare(scheda, listino, sigla, famsco, famstat, art);
        if (id < 0) return -1;
        kv::SqlQuery q(g->db, "SELECT SCACC FROM SCHEDESCONTO WHERE ID = :I");
        q.bindValue("I", id);
        EXPECT_TRUE(q.open());
        return q.first() ? q.number("SCACC") : -2;
    };
    EXPECT_EQ(scacc("RANGO", "G", "QZX", "F1", "S1", "QZXX100"), 3);  // the article's own row
    EXPECT_EQ(scacc("RANGO", "G", "QZX", "F1", "S1", "QZXX200"), 2);  // manufacturer and family
    EXPECT_EQ(scacc("RANGO", "G", "QZX", "F1", "", "QZXX200"), 2);
    EXPECT_EQ(scacc("RANGO", "G", "QZX", "F2", "S1", "QZXX300"), 1);  // manufacturer only
    EXPECT_EQ(scacc("RANGO", "H", "QZX", "F2", "S1", "QZXX300"), -1); // another group
    EXPECT_EQ(scacc("RANGO", "G", "QQQ", "F1", "", "QQQ1"), -1);      // XYZ/F1 never applies to QQQ
    // Blank keys equal blank values: without a family the manufacturer's row ranks 2 and beats
    // the catch-all row (rank 4); with a family it ranks 5 and the catch-all 6.
    EXPECT_EQ(scacc("TUTTI", "G", "QZX", "", "", "QZXX1"), 5);
    EXPECT_EQ(scacc("TUTTI", "G", "QZX", "F9", "", "QZXX1"), 5);
    EXPECT_EQ(scacc("TUTTI", "G", "OTH", "", "", "OTHX1"), 6);
    EXPECT_EQ(scacc("TUTTI", "G", "OTH", "F9", "S9", "OTHX1"), 6);
    EXPECT_EQ(scacc("PARI", "G", "QZX", "", "", "QZXX1"), 8);         // equal ranks: the lower ID
    // A sheet with no rows at all also gives -1.
    EXPECT_EQ(scacc("NESSUNA", "G", "QZX", "", "", "QZXX1"), -1);
}

TEST_F(Selezione, TwoSheetsActiveDeactivatingOneKeepsTheOther) {
    TSelezioneSchede s(&g->db);
    VistaRegistrata vista;
    s.Vista = &vista;
    // Net base 60 and quantity 3; the quantity must survive the removal of A's fields.
    articolo(s.TMemSelezionati, "QZXX100", "QZX", "", 100.0, 60.0, 0.0, 3.0);
    attiva(s, "A");
    attiva(s, "A_B");
    // n is the number of fields each active sheet adds: A's group takes indexes 51 to 50+n and
    // A_B's group the next n.
    const int n = NumeroCampiScheda();
    ASSERT_EQ(s.TMemSelezionati.fieldCount(), 51 + 2 * n);
    EXPECT_EQ(s.TMemSelezionati.field(51).name, "A_LISTINO");
    EXPECT_EQ(s.TMemSelezionati.field(51 + n).name, "A_B_LISTINO");
    EXPECT_EQ(s.TMemSelezionato.fieldCount(), 51 + 2 * n);
    ASSERT_TRUE(s.TMemSelezionati.first());
    // 54 is 60 less A's 10%, and 48 is 60 less A_B's 20%.
    EXPECT_DOUBLE_EQ(s.TMemSelezionati.number("A_NEWBASE"), 54.0);
    EXPECT_DOUBLE_EQ(s.TMemSelezionati.number("A_B_NEWBASE"), 48.0);

    // Activating a sheet whose band exists only shows the band again.
    s.TMemSchedeAttive.edit();
    s.TMemSchedeAttive.post();
    EXPECT_EQ(s.TMemSelezionati.fieldCount(), 51 + 2 * n);

    disattiva(s, "A");
    // Removing A drops exactly n fields and moves A_B's group down to index 51; the article row
    // keeps its values, QTA 3 among them.
    ASSERT_EQ(s.TMemSelezionati.fieldCount(), 51 + n);
    EXPECT_EQ(s.TMemSelezionati.field(51).name, "A_B_LISTINO");
    EXPECT_EQ(s.TMemSelezionato.fieldCount(), 51 + n);
    ASSERT_EQ(s.TMemSelezionati.recordCount(), 1);
    ASSERT_TRUE(s.TMemSelezionati.first());
    EXPECT_EQ(s.TMemSelezionati.text("A_B_SIGLA"), "QZX");
    EXPECT_DOUBLE_EQ(s.TMemSelezionati.number("A_B_SCACC"), 20.0);
    EXPECT_DOUBLE_EQ(s.TMemSelezionati.number("A_B_NEWBASE"), 48.0);
    EXPECT_DOUBLE_EQ(s.TMemSelezionati.number("QTA"), 3.0);
    EXPECT_EQ(s.SchedeAttive(), QStringList{"A_B"});

    // 50 + n is the last index of A's group, whose first index is 51.
    const QString colonneA = QString("CreaColonneScheda A 51..%1 A_LISTINO 000080").arg(50 + n);
    EXPECT_TRUE(vista.chiamate.contains(colonneA)) << vista.chiamate.join("\n").toStdString();
    EXPECT_TRUE(vista.chiamate.contains("MostraBand A_B"));
    EXPECT_TRUE(vista.chiamate.contains(QString("LiberaBand A %1").arg(n)));
    EXPECT_TRUE(vista.chiamate.contains("SettaNumeroSelezionati"));

    // Closing the active sheets deactivates them all.
    s.TMemSchedeAttive.close();
    EXPECT_EQ(s.TMemSelezionati.fieldCount(), 51);
    EXPECT_EQ(s.TMemSelezionati.recordCount(), 1);
}

TEST_F(Selezione, ApplyingToAllRowsClearsRowsWithoutAMatch) {
    TSelezioneSchede s(&g->db);
    articolo(s.TMemSelezionati, "QZXX100", "QZX", "", 100.0, 60.0, 0.0);
    articolo(s.TMemSelezionati, "OTHX100", "OTH", "", 100.0, 60.0, 0.0);
    attiva(s, "PREZZI");
    // OTH has no row in PREZZI, so its PREZZI fields stay empty: SIGLA null and SCACC 0.
    ASSERT_TRUE(s.TMemSelezionati.locate("SIGLACODICE", "OTHX100"));
    EXPECT_EQ(s.TMemSelezionati.value("PREZZI_SIGLA"), QVariant(QString()));
    EXPECT_DOUBLE_EQ(s.TMemSelezionati.number("PREZZI_SCACC"), 0.0);
    EXPECT_TRUE(s.TMemSelezionati.locate("SIGLACODICE", "QZXX100"));
    EXPECT_EQ(s.TMemSelezionati.text("PREZZI_SIGLA"), "QZX");
    // A sheet name that cannot become field names adds nothing.
    kv::MemTable t;
    int primo = 0, ultimo = 0;
    // Refused names: one with a leading digit, one with a hyphen, one with a double quote, and the
    // empty name.
    for (const char* nome : {"1ABC", "A-B", "A\"B", ""}) EXPECT_FALSE(s.CreaCampiScheda(nome, t, primo, ultimo)) << nome;
    EXPECT_EQ(t.fieldCount(), 0);
}

TEST_F(Selezione, SelezionaRighe) {
    kv::MemTable t;
    t.setFields({kv::FieldDef::str("COD", 10), kv::FieldDef::str("SELEZIONATO", 1)});
    t.open();
    // The marks start as S N S X.
    for (auto [c, m] : {std::pair{"A", "S"}, {"B", "N"}, {"C", "S"}, {"D", "X"}}) {
        t.append();
        t.setValue("COD", c);
        t.setValue("SELEZIONATO", m);
        t.post();
    }
    auto marche = [&] {
        QString r;
        for (int i = 0; i < t.storedRowCount(); ++i) r += t.storedValue(i, 1).toString();
        return r;
    };
    // Makes B current, so the test can check that SelezionaRighe leaves it current.
    ASSERT_TRUE(t.setRecNo(1));
    // Mode 3 swaps S and N and leaves X alone: SNSX becomes NSNX.
    TSelezioneSchede::SelezionaRighe(t, 3);
    EXPECT_EQ(marche(), "NSNX");
    EXPECT_EQ(t.text("COD"), "B"); // the current row stays current
    // Mode 0 turns S into N and also leaves X alone: NSNX becomes NNNX.
    TSelezioneSchede::SelezionaRighe(t, 0);
    EXPECT_EQ(marche(), "NNNX");
    // The filter shows only A, yet modes 1 and 2 below change all four stored rows, the X row
    // included.
    t.setFilter("COD = 'A'");
    TSelezioneSchede::SelezionaRighe(t, 1); // hidden rows too
    EXPECT_EQ(marche(), "SSSS");
    EXPECT_TRUE(t.filtered());
    TSelezioneSchede::SelezionaRighe(t, 2);
    EXPECT_EQ(marche(), "NNNN");
    t.clearFilter();
    const QVariantList scelti = {"B", "D'"};
    // With a list, the rows whose COD is in the list are marked: B matches, while D' does not
    // match D.
    TSelezioneSchede::SelezionaRighe(t, 1, &scelti, "COD");
    EXPECT_EQ(marche(), "NSNN");
}

// The text of the elements named `nome` inside each SCHEDA of an article XML.
static QStringList testiNelleSchede(const QString& xml, const QString& nome) {
    QStringList out;
    QXmlStreamReader r(xml);
    // Tracks whether the reader is between the start and the end of a SCHEDA element; elements
    // named nome outside any SCHEDA are ignored.
    bool inScheda = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("SCHEDA")) inScheda = true;
        else if (r.isEndElement() && r.name() == QLatin1String("SCHEDA")) inScheda = false;
        else if (r.isStartElement() && inScheda && r.name() == nome) out << r.readElementText();
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
}

TEST_F(Selezione, AnActiveSheetFillsItsGroupInTheTableAndTheXml) {
    TSelezioneSchede s(&g->db);
    articolo(s.TMemSelezionati, "QZXX100", "QZX", "", 100.0, 60.0, 0.0);
    attiva(s, "PREZZI"); // every row priced at the activation
    articolo(s.TMemSelezionati, "QZXX200", "QZX", "", 100.0, 60.0, 0.0);
    s.ApplicaSchedaSconti("PREZZI", s.TMemSelezionati, true); // the row selected afterwards
    for (const char* codice : {"QZXX100", "QZXX200"}) {
        ASSERT_TRUE(s.TMemSelezionati.locate("SIGLACODICE", codice));
        EXPECT_EQ(s.TMemSelezionati.text("PREZZI_LISTINO"), "G") << codice;
        EXPECT_EQ(s.TMemSelezionati.text("PREZZI_SIGLA"), "QZX") << codice;
    }
    // Each of the two selected rows gives one SCHEDA element, hence two values for each name.
    const QString xml = s.FromSelezionatiToXML(s.TMemSelezionati);
    EXPECT_EQ(testiNelleSchede(xml, "LISTINO"), QStringList({"G", "G"}));
    EXPECT_EQ(testiNelleSchede(xml, "DENOMINAZ_SCHEDA"), QStringList({"PREZZI", "PREZZI"}));
}

TEST_F(Selezione, ASheetNameThatCannotBecomeFieldNamesIsRefused) {
    auto contaRighe = [](const QString& scheda) {
        kv::SqlQuery q(g->db, "SELECT COUNT(*) AS N FROM SCHEDESCONTO WHERE IDSCHEDA = :A");
        q.bindValue("A", scheda);
        EXPECT_TRUE(q.open() && q.first());
        return q.integer("N");
    };
    auto totale = [] {
        kv::SqlQuery q(g->db, "SELECT COUNT(*) AS N FROM SCHEDESCONTO");
        EXPECT_TRUE(q.open() && q.first());
        return q.integer("N");
    };
    // The total before the imports, to show that the refused texts add no row anywhere.
    const int prima = totale();
    // On import: the whole text is refused, the rows of the good sheet too.
    const QString buona = "BUONA;G;QZX;;;;1000;0;0;0;0;1000;N;0;0;0;0;0;0;N;0;0;0;0;0;0;|";
    // A hyphen, a leading digit, a space, a double quote and a non-ASCII letter.
    for (const char* nome : {"MY-SHEET", "1ABC", "A B", "A\"B", "CAFF\u00c8"}) {
        const QString testo = buona + QString::fromUtf8(nome) + ";G;QZX;;;;1000;0;0;0;0;1000;N;0;0;0;0;0;0;N;0;0;0;0;0;0;|";
        EXPECT_EQ(InserisciSchedaSconti(g->db, testo), "NO") << nome;
        EXPECT_EQ(contaRighe(QString::fromUtf8(nome)), 0) << nome;
    }
    EXPECT_EQ(contaRighe("BUONA"), 0);
    EXPECT_EQ(totale(), prima);

    // A row stored by other means cannot be activated: the active sheets stay as they were and
    // the selection's XML is still written.
    riga("MY-SHEET", "G", "QZX", "", "", "", 10, "N", 0, "N", 0);
    TSelezioneSchede s(&g->db);
    VistaRegistrata vista;
    s.Vista = &vista;
    articolo(s.TMemSelezionati, "QZXX100", "QZX", "", 100.0, 60.0, 0.0);
    attiva(s, "PREZZI");
    s.TMemSchedeAttive.append();
    s.TMemSchedeAttive.setValue("IDSCHEDA", "MY-SHEET");
    EXPECT_THROW(s.TMemSchedeAttive.post(), std::runtime_error);
    // If the failed post left the table editing, cancel drops the pending row, so the active
    // sheets are back to PREZZI alone.
    if (s.TMemSchedeAttive.state() != kv::MemTable::State::Browse) s.TMemSchedeAttive.cancel();
    EXPECT_EQ(s.SchedeAttive(), QStringList({"PREZZI"}));
    EXPECT_EQ(s.TMemSelezionati.fieldCount(), 51 + NumeroCampiScheda());
    EXPECT_FALSE(vista.bande.contains("MY-SHEET"));
    const QString xml = s.FromSelezionatiToXML(s.TMemSelezionati);
    EXPECT_NE(xml, kErroreEsportazioneXML);
    EXPECT_EQ(testiNelleSchede(xml, "DENOMINAZ_SCHEDA"), QStringList({"PREZZI"}));
    // The suite's database is shared, so the row is deleted before the tests that follow.
    kv::SqlQuery pulisci(g->db, "DELETE FROM SCHEDESCONTO WHERE IDSCHEDA = 'MY-SHEET'");
    ASSERT_TRUE(pulisci.exec());
}
