/*
 * Tests that TableToXLS writes a dataset to numbered .XLS workbooks of a fixed number of rows,
 * each with an upper-cased header, and can gather them into a zip archive named after the export
 * type and sigla. SetUp replaces the progress-window factory, message dialog and file chooser with
 * hooks that record what the exporter does; TearDown clears them. esporta runs one export and
 * copies the state of the last progress window into gauge. Results are checked by reading the
 * files back with XlsReader and libzip.
 */
#include "database/UTableToXLS.h"
#include "platform/data/MemTable.h"
#include "platform/sys/FileChooser.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/Progress.h"
#include "platform/xls/XlsReader.h"

#include <QDir>
#include <QPointer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

// Declaring PrintTo in QString's namespace lets gtest find it by argument-dependent lookup and
// print failing QString values as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace kv;

namespace {

// Rows made on the fly, so large exports stay fast: SIGLA, CODICE (row number as text),
// NUMERO (row number), PREZZO, and a calculated field that must not be exported.
class RigheGenerate : public DataSet {
public:
    // The fifth field is marked calculated, so exports must leave out column CALCOLATO.
    explicit RigheGenerate(int n) : n_(n) {
        defs_ = {FieldDef::str("SIGLA", 3), FieldDef::str("CODICE", 20), FieldDef::of("NUMERO", FieldType::Integer),
                 FieldDef::of("PREZZO", FieldType::Money), FieldDef::str("CALCOLATO", 10)};
        defs_[4].calculated = true;
    }
    int fieldCount() const override { return static_cast<int>(defs_.size()); }
    const FieldDef& field(int i) const override { return defs_[i]; }
    bool isOpen() const override { return true; }
    // With n_ == 0, first() returns false and eof() is already true.
    bool first() override { row_ = 0; return n_ > 0; }
    bool next() override { ++row_; return row_ < n_; }
    bool eof() const override { return row_ >= n_; }
    bool isEmpty() override { return n_ == 0; }
    int recordCount() override { return n_; }
    QVariant value(int i) const override {
        if (row_ >= n_) return {};
        switch (i) {
        case 0: return row_ + 1 == n_ ? QStringLiteral("ZZZ") : QStringLiteral("ABB");
        case 1: return QStringLiteral("C%1").arg(row_ + 1);
        case 2: return row_ + 1;
        // Row 2 has price 0.5; NUMERO and CODICE both use the 1-based row number.
        case 3: return (row_ + 1) * 0.25;
        default: return QStringLiteral("x");
        }
    }

private:
    int n_;
    int row_ = 0;
    std::vector<FieldDef> defs_;
};

// A progress window that presses its cancel button after a number of steps.
class GaugeCheInterrompe : public ProgressWindow {
public:
    GaugeCheInterrompe(QObject* owner, int dopo) : ProgressWindow(owner), dopo_(dopo) {}
    void setPosition(int p) override {
        ProgressWindow::setPosition(p);
        // A dopo_ of 0 never cancels. Otherwise cancel is requested as soon as the position
        // reaches dopo_, for example position 5 when dopo_ is 5.
        if (dopo_ > 0 && p >= dopo_) requestCancel();
    }

private:
    int dopo_;
};

// Holds what the last progress window showed (caption, cancel button, maximum), plus how many
// windows the factory made.
struct Gauge {
    QString caption;
    bool cancel = false;
    int maximum = 0;
    int made = 0;
};

class TableToXls : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString dir;
    Gauge gauge;
    int cancelDopo = 0;
    QStringList messaggi;

    void SetUp() override {
        dir = tmp.path();
        // cancelDopo is read when each window is created, so a test must set it before exporting.
        // last is a QPointer, so it becomes null if the exporter destroys the window.
        setProgressFactory([this](QObject* owner) {
            auto* w = new GaugeCheInterrompe(owner, cancelDopo);
            ++gauge.made;
            last = w;
            return w;
        });
        // Records every message text and always answers OK, so no dialog blocks the test.
        setMessageDlgHook([this](const MessageRequest& m) {
            messaggi << m.text;
            return int(mrOk);
        });
        setFileChooserHook([](const FileChooserRequest&) { return QString(); });
    }
    // The hooks capture this, so they must be cleared before the fixture is destroyed.
    void TearDown() override {
        setProgressFactory({});
        setMessageDlgHook({});
        setFileChooserHook({});
    }
    RisultatoTableToXLS esporta(DataSet& d, const QString& file, bool zippa = false, int tipo = TipoEsportazione,
                                const QString& sigla = {}, int perFile = RigheXLSPerFile) {
        QString dd = dir, fd = file;
        RisultatoTableToXLS r = TableToXLS(d, dd, fd, zippa, tipo, sigla, perFile);
        if (last) {
            gauge.caption = last->caption();
            gauge.cancel = last->cancelVisible();
            gauge.maximum = last->maximum();
            last = nullptr;
        }
        return r;
    }
    QStringList fileNellaCartella() const { return QDir(dir).entryList(QDir::Files, QDir::Name); }
    QPointer<ProgressWindow> last;
};

// Returns the entry names in archive order, or an empty list if the file cannot be opened as a
// zip.
QStringList membriZip(const QString& path) {
    QStringList r;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) return r;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) r << QString::fromUtf8(zip_get_name(z, i, 0));
    zip_close(z);
    return r;
}

} // namespace

// Seven rows at 3 per file give 3, 3, 1. Six rows give exactly two files and no empty third one.
// With RigheXLSPerFile, 120000 rows give 50000, 50000, 20000.
TEST_F(TableToXls, SplitsEveryFiftyThousandRowsWithAHeaderInEachFile) {
    struct Case { int rows, perFile; std::vector<int> files; };
    for (const Case& c : {Case{7, 3, {3, 3, 1}}, Case{6, 3, {3, 3}}, Case{1, 3, {1}},
                          Case{120000, RigheXLSPerFile, {50000, 50000, 20000}}, Case{50000, RigheXLSPerFile, {50000}}}) {
        for (const QString& f : fileNellaCartella()) QFile::remove(QDir(dir).filePath(f));
        RigheGenerate d(c.rows);
        RisultatoTableToXLS r = esporta(d, "Lista.xls", false, TipoEsportazione, {}, c.perFile);
        ASSERT_EQ(r.esito, EsitoTableToXLS::Completata) << c.rows;
        EXPECT_EQ(r.righe, c.rows);
        ASSERT_EQ(r.workbook.size(), static_cast<qsizetype>(c.files.size())) << c.rows;
        int primo = 1;
        for (size_t k = 0; k < c.files.size(); ++k) {
            // Files are named after the given base name with _1, _2, … and an upper-case .XLS
            // extension.
            const QString nome = QDir(dir).filePath(QStringLiteral("Lista_%1.XLS").arg(k + 1));
            EXPECT_EQ(r.workbook[k], nome);
            XlsReader x;
            ASSERT_EQ(x.open(nome), "") << c.rows;
            ASSERT_EQ(x.sheetCount(), 1);
            // Each file has its data rows plus one header row.
            ASSERT_EQ(x.rowCount(), c.files[k] + 1) << c.rows << " file " << k + 1;
            EXPECT_EQ(x.cellText(0, 0), "SIGLA");
            // primo is the 1-based number of the first row in file k. For 7 rows at 3 per file,
            // file 2 starts at C4 and its last NUMERO is 6.
            EXPECT_EQ(x.cellText(1, 1), QStringLiteral("C%1").arg(primo));
            EXPECT_EQ(x.number(c.files[k], 2), primo + c.files[k] - 1);
            primo += c.files[k];
        }
        EXPECT_EQ(fileNellaCartella().size(), static_cast<qsizetype>(c.files.size()));
    }
}

TEST_F(TableToXls, HeaderIsUpperCasedAndCellsKeepTheirTypes) {
    MemTable t;
    t.addField(FieldDef::str("sigla", 3));
    t.addField(FieldDef::of("prezzo", FieldType::Money));
    t.addField(FieldDef::of("ultaggiornamento", FieldType::Date));
    t.addField(FieldDef::of("npezzi", FieldType::Integer));
    FieldDef calc = FieldDef::str("totale", 20);
    calc.calculated = true;
    t.addField(calc);
    t.addField(FieldDef::str("note", 40));
    // totale gets a value, but as a calculated field it must still be missing from the export,
    // leaving 5 columns.
    t.onCalcFields = [](MemTable& m) { m.setValue("totale", QStringLiteral("calcolato")); };
    t.open();
    t.append();
    t.setValue("sigla", "ABB");
    t.setValue("prezzo", 12.5);
    t.setValue("ultaggiornamento", QDate(2014, 3, 1));
    t.setValue("npezzi", 10);
    t.setValue("note", QString::fromUtf8("più €"));
    t.post();
    t.append();
    t.setValue("sigla", "ABB");
    t.post(); // the other fields stay null

    RisultatoTableToXLS r = esporta(t, "tipi.xls");
    ASSERT_EQ(r.esito, EsitoTableToXLS::Completata);
    XlsReader x;
    ASSERT_EQ(x.open(QDir(dir).filePath("tipi_1.XLS")), "");
    ASSERT_EQ(x.columnCount(), 5);
    QStringList header;
    for (int c = 0; c < 5; ++c) header << x.cellText(0, c);
    EXPECT_EQ(header, QStringList({"SIGLA", "PREZZO", "ULTAGGIORNAMENTO", "NPEZZI", "NOTE"}));
    EXPECT_EQ(x.cellType(1, 0), XlsReader::CellType::Text);
    EXPECT_EQ(x.cellType(1, 1), XlsReader::CellType::Number);
    EXPECT_DOUBLE_EQ(x.number(1, 1), 12.5);
    EXPECT_EQ(x.cellType(1, 2), XlsReader::CellType::Date);
    EXPECT_EQ(x.date(1, 2), QDate(2014, 3, 1));
    // The integer cell is read back with cellText as "10".
    EXPECT_EQ(x.cellText(1, 3), "10");
    EXPECT_EQ(x.cellText(1, 4), QString::fromUtf8("più €"));
    // The second record set only sigla, so its null fields become empty cells.
    for (int c = 1; c < 5; ++c) EXPECT_TRUE(x.isEmpty(2, c)) << c;
}

TEST_F(TableToXls, EmptyDatasetWritesNothing) {
    RigheGenerate d(0);
    // Even with zipping requested, an empty dataset creates no workbook, no archive and no
    // message.
    RisultatoTableToXLS r = esporta(d, "vuota.xls", true, TipoElenco);
    EXPECT_EQ(r.esito, EsitoTableToXLS::Vuota);
    EXPECT_TRUE(fileNellaCartella().isEmpty());
    EXPECT_TRUE(messaggi.isEmpty());
}

TEST_F(TableToXls, ArchiveNames) {
    struct Case { int tipo; const char* sigla; const char* nome; };
    // The sigla is trimmed and upper-cased, and "../a/b" comes out as AB. TipoElenco and
    // TipoEsportazione ignore the sigla; the latter uses the base name instead.
    for (const Case& c : {Case{TipoElenco, "ABB", "ELENCO.zip"}, Case{TipoMetelSmall, " qzx ", "QZX_Small_1Y.zip"},
                          Case{TipoMetelFull, "abb", "ABB_Full_1Y.zip"}, Case{TipoSpeciale, "BTI", "BTI_LOrvik.zip"},
                          Case{TipoIdro, "gew", "GEW_IdroOrvik.zip"}, Case{TipoMetelSmall, "../a/b", "AB_Small_1Y.zip"},
                          Case{TipoEsportazione, "ABB", "Lista.zip"}})
        EXPECT_EQ(NomeArchivioXLS(c.tipo, QString::fromUtf8(c.sigla), "Lista"), c.nome) << c.sigla;
}

TEST_F(TableToXls, ZipsEveryWorkbookAndReplacesAnOldArchive) {
    QFile old(QDir(dir).filePath("QZX_Small_1Y.zip"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a zip");
    old.close();
    RigheGenerate d(5);
    // Five rows at 2 per file give three workbooks, and the old non-zip file is overwritten by the
    // new archive.
    RisultatoTableToXLS r = esporta(d, "MET.xls", true, TipoMetelSmall, " qzx ", 2);
    ASSERT_EQ(r.esito, EsitoTableToXLS::Completata);
    EXPECT_EQ(r.archivio, QDir(dir).filePath("QZX_Small_1Y.zip"));
    EXPECT_EQ(membriZip(r.archivio), QStringList({"MET_1.XLS", "MET_2.XLS", "MET_3.XLS"}));
    // The workbooks stay beside the archive.
    EXPECT_EQ(fileNellaCartella(), QStringList({"MET_1.XLS", "MET_2.XLS", "MET_3.XLS", "QZX_Small_1Y.zip"}));
    EXPECT_EQ(gauge.caption, "Esportazione sigla: \"ZZZ\"");
    EXPECT_TRUE(gauge.cancel);
    // The progress maximum equals the number of rows, and this export type shows a cancel button.
    EXPECT_EQ(gauge.maximum, 5);
}

TEST_F(TableToXls, ZipFailureShowsTheMessageAndKeepsTheWorkbooks) {
    // A folder with the archive's name makes writing the zip fail.
    ASSERT_TRUE(QDir(dir).mkdir("ELENCO.zip")); // a folder where the archive should go
    RigheGenerate d(3);
    RisultatoTableToXLS r = esporta(d, "elenco.xls", true, TipoElenco);
    EXPECT_EQ(r.esito, EsitoTableToXLS::ErroreZip);
    EXPECT_EQ(messaggi, QStringList({"Esportazione non riuscita."}));
    EXPECT_TRUE(QFile::exists(QDir(dir).filePath("elenco_1.XLS")));
    EXPECT_EQ(gauge.caption, "Esportazione sigle...");
    EXPECT_FALSE(gauge.cancel);
}

TEST_F(TableToXls, CancelKeepsTheFilesWrittenAndMakesNoArchive) {
    cancelDopo = 5;
    RigheGenerate d(20);
    // At 2 rows per file, rows 1-2 go to file 1, rows 3-4 to file 2 and row 5 to file 3. The
    // export stops after row 5, and although zipping was asked for, no archive is made.
    RisultatoTableToXLS r = esporta(d, "parz.xls", true, TipoSpeciale, "BTI", 2);
    EXPECT_EQ(r.esito, EsitoTableToXLS::Interrotta);
    EXPECT_EQ(r.righe, 5);
    EXPECT_EQ(fileNellaCartella(), QStringList({"parz_1.XLS", "parz_2.XLS", "parz_3.XLS"}));
    XlsReader x;
    ASSERT_EQ(x.open(QDir(dir).filePath("parz_3.XLS")), "");
    EXPECT_EQ(x.rowCount(), 2); // header and the fifth row
    EXPECT_EQ(x.cellText(1, 1), "C5");
    EXPECT_TRUE(r.archivio.isEmpty());
}

TEST_F(TableToXls, SaveDialogGivesTheNameOrCancelsEverything) {
    FileChooserRequest visto;
    const QString scelta = QDir(tmp.path()).filePath("sub/scelto.xls");
    ASSERT_TRUE(QDir(tmp.path()).mkdir("sub"));
    setFileChooserHook([&](const FileChooserRequest& req) {
        visto = req;
        return scelta;
    });
    RigheGenerate d(2);
    QString dd = dir, fd;
    // An empty file name makes TableToXLS ask the chooser. The chosen path is split back into dd
    // (the folder) and fd (the bare name).
    RisultatoTableToXLS r = TableToXLS(d, dd, fd, false, TipoEsportazione, {});
    EXPECT_EQ(r.esito, EsitoTableToXLS::Completata);
    EXPECT_TRUE(visto.save);
    EXPECT_EQ(visto.title, "Seleziona il file XLS di destinazione:");
    EXPECT_EQ(visto.fileName, "ESPORTA_IN_.XLS");
    EXPECT_EQ(visto.folder, dir);
    EXPECT_EQ(fd, "scelto.xls");
    EXPECT_EQ(dd, QDir(tmp.path()).filePath("sub"));
    EXPECT_TRUE(QFile::exists(QDir(dd).filePath("scelto_1.XLS")));

    setFileChooserHook([](const FileChooserRequest&) { return QString(); });
    gauge.made = 0;
    dd = dir;
    fd.clear();
    const QStringList prima = fileNellaCartella();
    // The chooser now returns nothing, so the export is cancelled before any progress window is
    // created or any file is written.
    r = TableToXLS(d, dd, fd, true, TipoElenco, {});
    EXPECT_EQ(r.esito, EsitoTableToXLS::Annullata);
    EXPECT_EQ(gauge.made, 0);
    EXPECT_EQ(fileNellaCartella(), prima);
}
