#pragma once
// The wholesaler edition's update without its window: the brand list and list dates
// ("MARCA.txt", "LISTINO.TXT") into AZIENDE<edition>, the four discount and net-price files
// ("JO00000.txt", "JO" + customer + ".txt", "JPN000000.txt", "JPN" + customer + ".txt") into the
// memory table TMemSconti and the table TABSCO<edition>, and one price file per brand
// ("VOVAZ" + brand + ".txt") into the partitions of "LISTINO_" + edition.
//
// All files are fixed-width Windows-1252 text with CR LF, downloaded from the wholesaler's
// server (the data module's FAZIENDE1 ... FLISTINO) into the edition's downloads folder.
// The window (TWAggiornaBrenti) drives this class: it gives the progress targets and the
// cancel flag, polled after every line; pending window messages run after every line.
//
// Every write that replaces stored rows runs in one transaction, so a failure half way leaves
// the earlier rows in place.
#include "database/UDownload.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlDatabase.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class TDMQuillon;

namespace kelvara {

class TEsitoFile;

// Numbers of the wholesaler's files. Kind 1: "." thousands, "," decimals ("1.234,50" is
// 1234.5); kind 2: "." decimals ("12.50" is 12.5); other kinds, and texts that are not
// numbers (blank ones too), give 0. Blanks around the text are ignored.
double TestoInNumero(const QString& testo, int tipo);
// The state text of a brand price file's state code ("01 - NUOVO" ...; empty for 0 and others).
QString StatoArticoloBrenti(const QString& codice);
// Characters [da, da + n) of a line (positions from 1); empty beyond its end.
QString CampoRiga(const QString& riga, int da, int n);
// Nearest integer, a half to the even neighbour.
int ArrotondaPari(double x);
// True when a line of a brand price file is an article of the brand: it holds its key fields,
// an article number (positions 1-9) and an article code (15-34) that are not blank, a list
// price (83-96) that is a number and not blank, and its brand code (10-11, upper-cased and trimmed)
// is the brand's. A line shorter than the record (127 characters: editors and mail gateways
// cut the trailing blanks of a blank EAN and state code) reads as if padded with blanks.
bool RigaMarcaValida(const QString& riga, const QString& marca);
// True when a line of a discount file (kinds 0 and 1) or a net-price file (kinds 2 and 3) is a
// line of its layout: codes where the layout has codes (the producer code, or the article
// number, not blank), numbers or blanks where it has numbers. A web page is not.
bool RigaScontoNelTracciato(const QString& riga, int tipo);

class TImportaBrenti {
public:
    // dm gives the edition code, the server locations (SetBrentiFolders), the customer code
    // CODCLIBRENTI and the list code LISUTENTEBRENTI. cartellaBase: the downloads folder.
    TImportaBrenti(TDMQuillon& dm, kv::SqlDatabase& db, QString cartellaBase);
    ~TImportaBrenti();

    // --- the window's hooks ------------------------------------------------------------------
    // Cancel flag ("Interrompi"), polled after every line of the discount and price files.
    std::function<bool()> Annullato;
    // Progress bars: the brand-list bar (PBMarchi) and the discount bar (PBSconti).
    std::function<void(qint64 posizione, qint64 massimo)> BarraMarchi, BarraSconti;
    // Caption of the discount label (Label2).
    std::function<void(const QString&)> DidascaliaSconti;
    // Download progress targets: the brand-list bar (kind 0) and the grid (kind 1).
    DownloadTarget* TargetMarchi = nullptr;
    DownloadTarget* TargetGriglia = nullptr;
    // The date taken as today (tests pin it; invalid: the current date).
    QDate Oggi;
    QDate oggi() const { return Oggi.isValid() ? Oggi : QDate::currentDate(); }
    TDownload& download() { return download_; }
    const QString& cartellaBase() const { return base_; }
    QString edizione() const;

    // --- brand list and dates ------------------------------------------------------------------
    // Downloads both files; each name is the stored file or "ERR".
    void GetFilesAziendeBrenti(QString& nf1, QString& nf2);
    // Rebuilds AZIENDE<edition> from the two files. False on any error (nothing changed then).
    bool ImportaAziendeBrenti(const QString& nf1, const QString& nf2);
    // SIGLA (producer code) and DATAAGG of the list-dates file, refilled by every import.
    kv::MemTable TDateMarchiBrenti;

    // --- discounts and net prices --------------------------------------------------------------
    // Downloads the four files into base + "/~J~TEMP.txt", "/~J~" + customer + ".txt",
    // "/~PN~TEMP.txt", "/~PN~" + customer + ".txt". False when an old file cannot be deleted,
    // or after all four were tried when a general file did not arrive whole (no answer, an
    // answer of 300 or more, a transfer cut short) or a customer's location did not answer or
    // answered with an error; a customer's file the server does not have (404, 410) counts as
    // empty. LastErrorSconti then names the first file that failed and why.
    bool GetFilesScontiPrezziNettiBrenti(QString& nf1, QString& nf2, QString& nf3, QString& nf4);
    // Reads the four files into TMemSconti and uploads it into TABSCO<edition>, emptied and
    // written in one transaction. 0 done; 1 interrupted, 2 a file could not be measured or
    // read to its end, a file yielded nothing of what it must hold (the general discounts no
    // row of the user's list code, any other file that arrived no line of its layout), or the
    // table could not be written: then nothing is uploaded (TABSCO and its DATAULT stay as they
    // were, so the next run downloads the files again), TMemSconti is closed and
    // LastErrorSconti names the file (or table) and why. Lines not of their layout are skipped.
    int ImportaScontiPrezziNettiBrenti(const QString& sco_0, const QString& sco_cli, const QString& pn,
                                       const QString& pn_cli);
    // Loads TMemSconti from TABSCO<edition> (a later run of the same day). False (TMemSconti
    // closed, LastErrorSconti set) when the table could not be read whole.
    bool CaricaScontiDaDatabase(QObject* barra = nullptr, QObject* etichetta = nullptr);
    // The server's name of a downloaded discount file ("~J~TEMP.txt" is "JO00000.txt", ...).
    QString NomeFileServerSconti(const QString& file) const;
    // The discount tables: TMemSconti for the run, TMemSconti2 narrowed to one brand,
    // TMemSconti3 for the customer's family discount of one net-price article.
    kv::MemTable TMemSconti, TMemSconti2, TMemSconti3;
    qint64 _dim_totale = 0;    // bytes announced for the discount files
    qint64 _last_progress = 0; // work count last reported by the running discount download
    // The work event of the discount downloads: the bar advances by the bytes received.
    void IdHTTP1Work(qint64 AWorkCount);
    // Progress bar of the discount upload (properties "maximum" and "value"); may be null.
    QObject* BarraUpload = nullptr;
    QString LastErrorSconti;   // the discount file that failed and why ("JO00000.txt: HTTP 404")

    // --- brand price files -----------------------------------------------------------------
    // Downloads FLISTINO + marca + ".txt" into base + "/VOVAZ" + marca + ".txt" with the grid
    // target (row record_idx, column col_idx); nf is the file or "ERR".
    void GetFileMarcaBrenti(const QString& marca, QString& nf, int record_idx, int col_idx);
    // Replaces the brand's articles with the file's lines. Only the lines of RigaMarcaValida
    // are stored (the others are counted in RigheIgnorate), one row per article code: a line
    // that repeats an article replaces the earlier one (counted in RigheDoppie). False when the
    // discount table TMemSconti is not loaded, the brand is not in the companies table, has no
    // partition, the file is empty or cannot be read, holds no article of the brand (then
    // LastErrorMarca names the file and why), or the cancel flag stopped the reading: in all
    // these cases the brand's stored rows are kept.
    bool ImportaMarcaBrenti(const QString& marca, const QString& nf, int record_idx, int col_idx);
    QString LastErrorMarca; // why the last brand file replaced nothing ("VOVAZAB.txt: nessun articolo ...")
    // Gives the brand its catalogue row in ELENCOLIS (errors ignored).
    void AttivaMarcaBrenti(const QString& marca);
    // Dates the brand's catalogue row and companies rows with the list date (errors ignored).
    void DataMarcaBrenti(const QString& marca, const QDate& data);
    // Lines read, rows written, rows the database refused, lines that are no article of the
    // brand, lines that repeated an article.
    qint64 RigheLette = 0, RigheScritte = 0, RigheScartate = 0, RigheIgnorate = 0, RigheDoppie = 0;

    // The 52 values of an article record built from one line of a brand price file, with the
    // discount rows of TMemSconti2 (filled by ImportaMarcaBrenti). Exposed for tests.
    QVariantList RecordDaRiga(const QString& riga, const QString& produttore);
    // Narrows TMemSconti into TMemSconti2 for the producer codes of a brand.
    void PreparaScontiMarca(const QStringList& produttori);

private:
    void definisciSconti(kv::MemTable& t);
    // Reads one file (a missing one counts as empty); false when it was not read to its end.
    bool leggiFileSconti(const QString& nome, int tipo, qint64& contatore, qint64 stima, TEsitoFile& esito);
    void rigaSconto(const QString& riga, int tipo, TEsitoFile& esito);
    void sconti(qint64 pos, qint64 max);
    bool annullato() const { return Annullato && Annullato(); }

    TDMQuillon& dm_;
    kv::SqlDatabase& db_;
    QString base_;
    TDownload download_;
    // The indexes on CODFOR, CODSCO (both trimmed) of TMemSconti and TMemSconti2: key -> bookmark.
    static QString chiave(const QString& codfor, const QString& codsco);
    QHash<QString, qint64> indice_, indice2_;
    bool indiceAttivo_ = true;
    qint64 posSconti_ = 0;
};

} // namespace kelvara
