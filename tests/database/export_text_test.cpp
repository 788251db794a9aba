// Article XML, the dataset text export and the export prices of a sheet, without the database.
#include "database/UArticoliXML.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UEsportaDataSet.h"
#include "tests/support/CsvPython.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <tuple>

using namespace kelvara;

namespace {

// The description holds <, >, &, the control character \x01 and è. attesoArticolo expects the
// first three escaped, \x01 dropped and è kept.
void riempi(kv::MemTable& t) {
    t.open();
    t.append();
    t.setValue("SIGLACODICE", "QZXX100");
    t.setValue("SIGLA", "QZX");
    t.setValue("CODICE", "X100");
    t.setValue("DESCRIZIONE", QString::fromUtf8("Cavo <rosso> & blu\x01 è"));
    t.setValue("NPEZZI", 10);
    t.setValue("PRZPUBBLICO", 1234.5);
    t.setValue("SC1", 10.0);
    t.setValue("ULTAGGIORNAMENTO", QDate(2014, 3, 1));
    t.setValue("QTA", 2.5);
    t.post();
}

// The expected article lines are built in the order of CampiSelezione(), each indented by rientro
// spaces and ended with CRLF. Values use a comma decimal: 1234.5 gives "1234,5", and the date
// gives "01/03/2014".
QString attesoArticolo(int rientro) {
    const QString r(rientro, ' ');
    QString s;
    for (const kv::FieldDef& f : CampiSelezione()) {
        const QString n = f.name;
        QString v;
        if (n == "SIGLACODICE") v = "QZXX100";
        else if (n == "SIGLA") v = "QZX";
        else if (n == "CODICE") v = "X100";
        else if (n == "DESCRIZIONE") v = QString::fromUtf8("Cavo &lt;rosso&gt; &amp; blu è");
        else if (n == "NPEZZI") v = "10";
        else if (n == "PRZPUBBLICO") v = "1234,5";
        else if (n == "SC1") v = "10";
        else if (n == "ULTAGGIORNAMENTO") v = "01/03/2014";
        else if (n == "QTA") v = "2,5";
        // A field left unset is written as a self-closing element such as "<X/>" rather than an
        // empty pair.
        s += r + (v.isEmpty() ? "<" + n + "/>" : "<" + n + ">" + v + "</" + n + ">") + "\r\n";
    }
    return s;
}

// A dataset whose second row cannot be read.
struct Guasto : kv::DataSet {
    kv::FieldDef f = kv::FieldDef::str("A", 5);
    // riga counts rows from 0 after first(). eof() turns true once it passes 3, giving four rows,
    // 0 to 3, to match recordCount().
    int riga = 0;
    int fieldCount() const override { return 1; }
    const kv::FieldDef& field(int) const override { return f; }
    bool isOpen() const override { return true; }
    bool first() override { riga = 0; return true; }
    bool next() override { ++riga; return true; }
    bool eof() const override { return riga > 3; }
    bool isEmpty() override { return false; }
    int recordCount() override { return 4; }
    QVariant value(int) const override {
        // Reading row 1 throws. The exporters are expected to catch this and answer "" or false
        // rather than let it escape.
        if (riga == 1) throw std::runtime_error("lettura fallita");
        return "X";
    }
};

} // namespace

TEST(ArticoliXML, OneRowWithoutAndWithAnActiveSheet) {
    TSelezioneSchede s;
    riempi(s.TMemSelezionati);
    const QString head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ARTICOLI>\r\n  <RIGHE>\r\n    <RIGA>\r\n";
    const QString tail = "    </RIGA>\r\n  </RIGHE>\r\n</ARTICOLI>\r\n";
    // With no active sheet, each field sits inside RIGA at 6 spaces, below the 4-space RIGA line.
    EXPECT_EQ(s.FromSelezionatiToXML(s.TMemSelezionati), head + attesoArticolo(6) + tail);

    // One active sheet: its fields after the article's, without the prefix.
    s.TMemSchedeAttive.open();
    s.TMemSchedeAttive.append();
    s.TMemSchedeAttive.setValue("IDSCHEDA", "SCONTI1");
    s.TMemSchedeAttive.post(); // no connection: the fields come, no row of the sheet applies
    ASSERT_TRUE(s.TMemSelezionati.first());
    s.TMemSelezionati.edit();
    // A sheet's values are stored in the selection table under the prefix "SCONTI1_". In the XML
    // they appear inside SCHEDA without that prefix.
    s.TMemSelezionati.setValue("SCONTI1_SIGLA", "QZX");
    s.TMemSelezionati.setValue("SCONTI1_SCACC", 10.0);
    s.TMemSelezionati.setValue("SCONTI1_SUBSTBASE", "N");
    s.TMemSelezionati.setValue("SCONTI1_SUBSTEXTRA", "N");
    s.TMemSelezionati.post();
    QString scheda = "      <SCHEDE>\r\n        <SCHEDA>\r\n          <DENOMINAZ_SCHEDA>SCONTI1</DENOMINAZ_SCHEDA>\r\n";
    // The expected sheet block follows CampiQuerySco() order. Float fields that were not set come
    // out as "0", because they are cleared when no row of the sheet applies.
    for (const kv::FieldDef& f : CampiQuerySco()) {
        QString v;
        if (f.name == "SIGLA") v = "QZX";
        else if (f.name == "SCACC") v = "10";
        else if (f.name == "SUBSTBASE" || f.name == "SUBSTEXTRA") v = "N";
        else if (f.type == kv::FieldType::Float) v = "0"; // cleared to 0 when no row of the sheet applied
        scheda += "          " + (v.isEmpty() ? "<" + f.name + "/>" : "<" + f.name + ">" + v + "</" + f.name + ">") + "\r\n";
    }
    scheda += "        </SCHEDA>\r\n      </SCHEDE>\r\n";
    const QString xml = s.FromSelezionatiToXML(s.TMemSelezionati);
    EXPECT_EQ(xml, head + attesoArticolo(6) + scheda + tail);
    // The lines add up as 4 header lines, 51 article fields, 3 lines opening the sheet, one line
    // per sheet field, and 5 closing lines. So CampiSelezione() must yield 51 fields.
    EXPECT_EQ(xml.count("\r\n"), 4 + 51 + 3 + NumeroCampiScheda() + 5);

    // A table without the fields of the active sheet cannot be written; an empty one gives nothing.
    kv::MemTable corta;
    // corta lacks the SCONTI1_ fields. While the sheet is active, the export returns
    // kErroreEsportazioneXML, whereas an empty table returns "".
    corta.setFields(CampiSelezione());
    riempi(corta);
    EXPECT_EQ(s.FromSelezionatiToXML(corta), kErroreEsportazioneXML);
    kv::MemTable vuota;
    vuota.setFields(CampiSelezione());
    EXPECT_EQ(s.FromSelezionatiToXML(vuota), "");
}

TEST(ArticoliXML, AnyTableByCurrentRowAllRowsOrSelectedRows) {
    kv::MemTable t;
    t.setFields({kv::FieldDef::str("CODICE", 10), kv::FieldDef::str("SELEZIONATO", 1),
                 kv::FieldDef::of("PREZZO", kv::FieldType::Float)});
    t.open();
    // Rows A1 and C3 are marked S and B2 is N. Prices 1.5, 2.0 and 3.25 are expected as "1,5", "2"
    // and "3,25", with no trailing zeros.
    for (const auto& [c, s, p] : {std::tuple{"A1", "S", 1.5}, {"B2", "N", 2.0}, {"C3", "S", 3.25}}) {
        t.append();
        t.setValue("CODICE", c);
        t.setValue("SELEZIONATO", s);
        t.setValue("PREZZO", p);
        t.post();
    }
    auto riga = [](const QString& c, const QString& s, const QString& p) {
        return "    <RIGA>\r\n      <CODICE>" + c + "</CODICE>\r\n      <SELEZIONATO>" + s +
               "</SELEZIONATO>\r\n      <PREZZO>" + p + "</PREZZO>\r\n    </RIGA>\r\n";
    };
    const QString head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ARTICOLI>\r\n  <RIGHE>\r\n";
    const QString tail = "  </RIGHE>\r\n</ARTICOLI>\r\n";
    // B2 becomes the current row. Mode 1 exports only it, mode 2 every row, and mode 3 the rows
    // whose SELEZIONATO is S.
    ASSERT_TRUE(t.locate("CODICE", "B2"));
    EXPECT_EQ(FromTabellaToXML(t, "ARTICOLI", 1), head + riga("B2", "N", "2") + tail);
    EXPECT_EQ(FromTabellaToXML(t, "ARTICOLI", 2),
              head + riga("A1", "S", "1,5") + riga("B2", "N", "2") + riga("C3", "S", "3,25") + tail);
    EXPECT_EQ(FromTabellaToXML(t, "ARTICOLI", 3), head + riga("A1", "S", "1,5") + riga("C3", "S", "3,25") + tail);
    EXPECT_EQ(t.text("CODICE"), "B2") << "the walk goes back to the current row";
    // The root must be ARTICOLI; a table that cannot be read, an empty or a closed one give nothing.
    EXPECT_EQ(FromTabellaToXML(t, "ALTRO", 2), "");
    Guasto guasto;
    EXPECT_EQ(FromTabellaToXML(guasto, "ARTICOLI", 2), "");
    t.close();
    EXPECT_EQ(FromTabellaToXML(t, "ARTICOLI", 2), "");
}

TEST(EsportaDataSet, FixedWidthDelimitedStandardFieldsAndAFailedWrite) {
    kv::MemTable t;
    t.setFields({kv::FieldDef::str("SIGLA", 5), kv::FieldDef::str("CODICE", 8), kv::FieldDef::of("PRZPUBBLICO", kv::FieldType::Money),
                 kv::FieldDef::of("NPEZZI", kv::FieldType::Integer), kv::FieldDef::of("ULTAGGIORNAMENTO", kv::FieldType::Date),
                 kv::FieldDef::str("ALTRO", 3), kv::FieldDef::of("NOTE", kv::FieldType::Memo)});
    t.open();
    t.append();
    t.setValue("SIGLA", "QZX");
    t.setValue("CODICE", QString::fromUtf8(" è1 "));
    t.setValue("PRZPUBBLICO", 12.5);
    t.setValue("NPEZZI", 3);
    t.post();
    QTemporaryDir dir;
    auto leggi = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const QString fisso = dir.filePath("a.txt");
    ASSERT_TRUE(EsportaDataSet(t, fisso, "TXT", ";", "\"", false));
    // Header names are cut or padded to each field's width: ULTAGGIORNAMENTO becomes "ULTAGGIO"
    // and ALTRO becomes "ALT". CODICE " è1 " is trimmed to "è1" and written as byte 0xE8. Money is
    // right-aligned with five decimals in 20 characters, and an unset date is written as
    // 30/12/1899.
    EXPECT_EQ(leggi(fisso), QByteArray("SIGLACODICE  PRZPUBBLICO         NPEZZI    ULTAGGIOALTNOTE      \r\n"
                                       "QZX  \xe8" "1      ") + QByteArray("            12,50000         330/12/1899    \r\n"));
    const QString csv = dir.filePath("a.csv");
    ASSERT_TRUE(EsportaDataSet(t, csv, "CSV", ";", "\"", false));
    // In the CSV, only string fields are quoted, in both header and rows. An empty memo is written
    // as "". Every line ends with the separator before CRLF.
    EXPECT_EQ(leggi(csv), QByteArray("\"SIGLA\";\"CODICE\";PRZPUBBLICO;NPEZZI;ULTAGGIORNAMENTO;\"ALTRO\";NOTE;\r\n"
                                     "\"QZX\";\"\xe8" "1\";12,50000;3;30/12/1899;\"\";\"\";\r\n"));
    const QString std = dir.filePath("s.csv");
    // With the last argument true, only SIGLA, CODICE, PRZPUBBLICO and NPEZZI are written.
    ASSERT_TRUE(EsportaDataSet(t, std, "CSV", ";", "\"", true));
    EXPECT_EQ(leggi(std), QByteArray("\"SIGLA\";\"CODICE\";PRZPUBBLICO;NPEZZI;\r\n\"QZX\";\"\xe8" "1\";12,50000;3;\r\n"));

    // A write that fails half-way leaves the previous file whole.
    Guasto guasto;
    // Guasto throws on its second row, yet a.csv still starts with the earlier header. The failed
    // write left the earlier file intact.
    EXPECT_FALSE(EsportaDataSet(guasto, csv, "CSV", ";", "\"", false));
    EXPECT_TRUE(leggi(csv).startsWith("\"SIGLA\";\"CODICE\""));
    EXPECT_FALSE(EsportaDataSet(t, dir.filePath("missing/x.csv"), "CSV", ";", "\"", false));
}

// A quote inside a quoted field is written twice, the usual rule of such files, so a reader
// keeps the field whole.
TEST(EsportaDataSet, AQuoteInsideATextIsDoubled) {
    kv::MemTable t;
    t.setFields({kv::FieldDef::str("SIGLA", 5), kv::FieldDef::str("DESCRIZIONE", 100),
                 kv::FieldDef::of("PRZPUBBLICO", kv::FieldType::Money)});
    t.open();
    // The cases cover a quote beside the separator, a lone quote, doubled quotes and a trailing
    // quote, each of which the export must double.
    const QString descrizioni[] = {QString::fromUtf8("Tubo 1/2\" ; rosso"), "\"", "\"\"virgolette\"\"", "fine\""};
    for (const QString& d : descrizioni) {
        t.append();
        t.setValue("SIGLA", "QZX");
        t.setValue("DESCRIZIONE", d);
        t.setValue("PRZPUBBLICO", -3.25);
        t.post();
    }
    QTemporaryDir dir;
    const QString csv = dir.filePath("q.csv");
    ASSERT_TRUE(EsportaDataSet(t, csv, "CSV", ";", "\"", false));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> linee = f.readAll().split('\n');
    ASSERT_GE(linee.size(), 2);
    // The quote in 1/2" is doubled and the semicolon stays inside the quotes. The \r remains
    // because the split is on \n only.
    EXPECT_EQ(linee[1], QByteArray("\"QZX\";\"Tubo 1/2\"\" ; rosso\";-3,25000;\r"));

    QString errore;
    // Python's csv reader reads the file back independently. The test is skipped when Python is
    // not available.
    const auto letti = kvtest::LeggiCsvConPython(csv, ';', &errore);
    if (!letti) GTEST_SKIP() << errore.toStdString();
    // Five records are expected: the header plus four rows. Each ends with an empty field from the
    // trailing separator.
    ASSERT_EQ(letti->size(), 5) << errore.toStdString();
    EXPECT_EQ(letti->at(0), QStringList({"SIGLA", "DESCRIZIONE", "PRZPUBBLICO", ""}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(letti->at(i + 1), QStringList({"QZX", descrizioni[i], "-3,25000", ""})) << i;
}

TEST(PrezziExport, SheetCascadesToFiveDecimals) {
    ArticoloExport a;
    a.przPubblico = 100;
    a.przNettoBase = 70;
    a.przNettissimo = 70;
    a.scacc = 30;
    a.sc[0] = 30;
    RigaSchedaSconti r;
    r.idScheda = "BASE";
    r.substBase = "S";
    r.substExtra = "N";
    r.sc[5] = 40;
    r.sce[5] = 10;
    r.ric[5] = 25;
    struct Case { const char* subst; double baseLisAcc, netto, nettissimo, vendita; };
    // With list price 100, discounts 40 and 10, and markup 25: for "S", 100×0.6=60, 60×0.9=54 and
    // 54×1.25=67.5. For "N", the article's 30 stays, so 100×0.7×0.6=42, 42×0.9=37.8 and
    // 37.8×1.25=47.25.
    for (const Case& c : {Case{"S", 0, 60, 54, 67.5}, Case{"N", 30, 42, 37.8, 47.25}}) {
        r.substBase = c.subst;
        const PrezziExport e = CalcolaPrezziExport(a, &r);
        EXPECT_DOUBLE_EQ(e.sBaseLisAcc, c.baseLisAcc) << c.subst;
        EXPECT_DOUBLE_EQ(e.przNettoBase, c.netto) << c.subst;
        EXPECT_DOUBLE_EQ(e.przNettissimo, c.nettissimo) << c.subst;
        EXPECT_DOUBLE_EQ(e.prezzoVendita, c.vendita) << c.subst;
        EXPECT_DOUBLE_EQ(e.ricarico, 25) << c.subst;
        EXPECT_EQ(e.scheda, "BASE");
    }
    // No row of the sheet: the article's own prices, the list price to sell at.
    const PrezziExport e = CalcolaPrezziExport(a, nullptr);
    EXPECT_EQ(e.scheda, "");
    EXPECT_EQ(e.substBase, "N");
    EXPECT_EQ(e.substExtra, "N");
    EXPECT_DOUBLE_EQ(e.przNettoBase, 70);
    EXPECT_DOUBLE_EQ(e.prezzoVendita, 100);
    EXPECT_DOUBLE_EQ(e.sBaseLisAcc, 30);
}
