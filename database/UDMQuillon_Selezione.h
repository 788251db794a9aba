#pragma once
// The selection tables of the data module and the discount sheets that price them.
//
//  - TMemSelezionati: the selected articles (51 fields: the article record without P1STR, P2STR,
//    P3STR, with LISTINO_PROVENIENZA and QTA); TMemSelezionato: one article at a time, same
//    layout; TMemTracciatiSel: the empty layout template; TMemSchedeAttive: the active sheets
//    (IDSCHEDA), in activation order.
//  - Posting a row to TMemSchedeAttive activates its sheet: the selection tables gain the
//    sheet's fields (sheet + "_" + column), the view a band with their columns, and every
//    selected article is priced. Deleting the row deactivates it: exactly that sheet's fields go.
//  - The calculated prices of each active sheet (NEWBASE, NEWNETTISSIMO, NEWRICARICATO) are
//    worked out to 2 decimals at every step.
#include "database/UDMQuillon_Sconti.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlDatabase.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <map>
#include <vector>

class ISelezioneView;

namespace kelvara {

// The 51 fields of the selection layout; the template takes the article record's widths too.
std::vector<kv::FieldDef> CampiSelezione();
// The fields of the sheet query (SCHEDESCONTO without ID and IDSCHEDA, with the three
// calculated prices): names, types, widths, labels; tag 1 on those the selection grid shows.
const std::vector<kv::FieldDef>& CampiQuerySco();
inline int NumeroCampiScheda() { return static_cast<int>(CampiQuerySco().size()); }

// Reads the rows of one sheet for one group. A statement that cannot run or rows that cannot be
// read: *ok false and no rows, or, without `ok`, kv::DataError raised (never a part of the sheet).
std::vector<RigaSchedaSconti> LeggiRigheScheda(kv::SqlDatabase& db, const QString& scheda, const QString& listino,
                                               bool* ok = nullptr);

class TSelezioneSchede {
public:
    explicit TSelezioneSchede(kv::SqlDatabase* db = nullptr);
    TSelezioneSchede(const TSelezioneSchede&) = delete;
    TSelezioneSchede& operator=(const TSelezioneSchede&) = delete;

    kv::MemTable TMemSelezionati, TMemSelezionato, TMemTracciatiSel, TMemSchedeAttive;

    kv::SqlDatabase* Connessione = nullptr;
    ISelezioneView* Vista = nullptr;
    // The quantity that a selected article with quantity 0 or none receives.
    std::function<double()> QuantitaMinima = [] { return 1.0; };

    // Adds the sheet's fields to the closed table T (those it already has are kept):
    // primo_campo the field count before, ultimo_campo the last field's index after. False
    // when the name cannot become field names.
    bool CreaCampiScheda(const QString& nome_scheda, kv::MemTable& T, int& primo_campo, int& ultimo_campo);
    // Removes exactly the sheet's fields from the closed table T.
    void RimuoviCampiScheda(const QString& nome_scheda, kv::MemTable& T);
    // The ID of the sheet row that applies to the article in the group; -1 when none or on error.
    int SchedaSconti_Da_Applicare(const QString& ID_SCHEDA, const QString& listino, const QString& sigla,
                                  const QString& famsco, const QString& famstat, const QString& articolo);
    // Fills the sheet fields of the current row (singolo_record) or of every row of T.
    void ApplicaSchedaSconti(const QString& nome_scheda, kv::MemTable& T, bool singolo_record);
    bool SchedaScontiApplicata(const QString& nome_scheda) const;
    // The active sheets in activation order.
    QStringList SchedeAttive() const;

    // Article XML of a table in the selection layout with the active sheets' fields.
    QString FromSelezionatiToXML(kv::MemTable& TSel);

    // Calculated prices of every active sheet, for any table in the selection layout.
    static void TMemSelezionatiCalcFields(kv::MemTable& T);

    // Marks rows of a table with a SELEZIONATO field ("S"/"N"). quale 0 toggles the current
    // row; 1 marks every row, or with `valoriGriglia` the rows whose `campoCodice` is one of
    // them; 2 unmarks every row; 3 inverts every "S" and "N" and leaves other values alone.
    static void SelezionaRighe(kv::MemTable& T, int quale, const QVariantList* valoriGriglia = nullptr,
                               const QString& campoCodice = QString());

private:
    void attivaScheda(kv::MemTable& schede);
    void disattivaScheda(kv::MemTable& schede);
    void chiudiSchede(kv::MemTable& schede);
    void copiaRiga(const QString& scheda, kv::MemTable& T, const RigaSchedaSconti* riga, bool azzeraSeManca);
    const std::vector<RigaSchedaSconti>& righeScheda(const QString& scheda, const QString& listino);

    // Sheet rows read during one pricing pass, by group.
    std::map<QString, std::vector<RigaSchedaSconti>> cache_;
    QString cacheScheda_;
    bool usaCache_ = false;
};

} // namespace kelvara
