/*
 * Keeps the article selection and its discount sheets in memory tables: the selected articles, the
 * current article, a field template and the active sheets. Posting a sheet name into
 * TMemSchedeAttive adds that sheet's fields (CampiQuerySco, prefixed "name_") to both article
 * tables, keeping the selected rows. It then fills every row from the sheet row that applies, read
 * from SCHEDESCONTO. Deleting the name removes those fields again, and closing the sheets table
 * first deletes its rows one by one. The calculated-fields hook recomputes each sheet's three
 * prices per record, and SelezionaRighe changes the SELEZIONATO marks in bulk. Sheet rows are
 * cached per list only for the length of one ApplicaSchedaSconti pass.
 */
#include "database/UDMQuillon_Selezione.h"

#include "database/UArticoliXML.h"
#include "database/USelezioneView.h"
#include "platform/data/SqlQuery.h"
#include "platform/data/TxQuery.h"

#include <exception>
#include <stdexcept>

namespace kelvara {

using kv::FieldDef;
using kv::FieldType;

namespace {

FieldDef testo(const char* n, int size) { return FieldDef::str(QString::fromLatin1(n), size); }
FieldDef tipo(const char* n, FieldType t) { return FieldDef::of(QString::fromLatin1(n), t); }

// Display format of QTA and of every Float field once a sheet's fields are created.
const QString kFormatoNumeri = QStringLiteral("#,##0.00");

// Rebuilds a table's structure keeping its rows: values travel by field name, new fields
// start empty.
void ristruttura(kv::MemTable& T, const std::function<void(kv::MemTable&)>& cambia) {
    // Values are saved by stored index while the table is still open; a closed table gets the new
    // structure and is opened with no rows.
    const std::vector<FieldDef> vecchi = T.fields();
    std::vector<QVariantList> righe;
    const bool aperta = T.isOpen();
    if (aperta) {
        righe.reserve(size_t(T.storedRowCount()));
        for (int r = 0; r < T.storedRowCount(); ++r) {
            QVariantList v;
            for (int f = 0; f < int(vecchi.size()); ++f) v << T.storedValue(r, f);
            righe.push_back(std::move(v));
        }
    }
    T.close();
    // The callback always runs with the table closed.
    cambia(T);
    T.open();
    // The table is left open, also when it had no rows to put back.
    if (righe.empty()) return;
    std::vector<int> daVecchio;
    for (const FieldDef& f : T.fields()) {
        int k = -1;
        // Calculated fields are never matched, so they start null and are left to the calc hook.
        // Names match case-insensitively, and without a break the last old field of a name wins.
        if (!f.calculated)
            for (int i = 0; i < int(vecchi.size()); ++i)
                if (!vecchi[size_t(i)].calculated && vecchi[size_t(i)].name.compare(f.name, Qt::CaseInsensitive) == 0) k = i;
        daVecchio.push_back(k);
    }
    T.disableControls();
    for (const QVariantList& v : righe) {
        QVariantList n;
        for (int k : daVecchio) n << (k >= 0 ? v.at(k) : QVariant());
        T.appendRowRaw(n);
    }
    T.enableControls();
}

// Only the column name is upper-cased; the sheet name is used as given.
QString campo(const QString& scheda, const FieldDef& f) { return CampoScheda(scheda, f.name.toUpper()); }

} // namespace

// A new vector on every call, so each table gets its own field list: 51 fields, with SIGLACODICE
// required.
std::vector<FieldDef> CampiSelezione() {
    std::vector<FieldDef> c = {
        testo("SIGLACODICE", 50), testo("SIGLA", 5), testo("CODICE", 25), testo("CODICE2", 50), testo("EAN", 50),
        testo("EANCONFEZIONE", 50), testo("DESCRIZIONE", 100), testo("UM", 3), tipo("NPEZZI", FieldType::Integer),
        tipo("PRZPUBBLICO", FieldType::Money),
        tipo("SC1", FieldType::Float), tipo("SC2", FieldType::Float), tipo("SC3", FieldType::Float),
        tipo("SC4", FieldType::Float), tipo("SC5", FieldType::Float), tipo("SCACC", FieldType::Float),
        tipo("PRZNETTOBASE", FieldType::Money),
        tipo("SCE1", FieldType::Float), tipo("SCE2", FieldType::Float), tipo("SCE3", FieldType::Float),
        tipo("SCE4", FieldType::Float), tipo("SCE5", FieldType::Float), tipo("SCEACC", FieldType::Float),
        tipo("PRZNETTISSIMO", FieldType::Money),
        tipo("RAEE", FieldType::Money), tipo("QTARAEE", FieldType::Integer), testo("RAEEVISIBLE", 1),
        tipo("ULTAGGIORNAMENTO", FieldType::Date), testo("COD_FAMSCO", 18), testo("FAMSCO", 70),
        testo("COD_FAMSTAT", 18), testo("FAMSTAT", 70), testo("LEADTIME", 1), testo("PRODUTTORE", 70),
        testo("CATEGORIE_MERC", 100), tipo("PESORAME", FieldType::Money), tipo("VALRAME", FieldType::Money),
        testo("VALUTA", 3), testo("KIT", 1), testo("STATO", 25), tipo("IMMAGINI", FieldType::Integer),
        testo("LISTINO_PROVENIENZA", 50), tipo("QTA", FieldType::Float),
        testo("ELECTROCOD", 25), testo("QUALIFBARCODE", 1), testo("QUALIFBARCODECONF", 1), testo("NLISTINO", 10),
        testo("DESCLISTINO", 50), tipo("DATAVAR", FieldType::Date), tipo("DATADECOR", FieldType::Date),
        testo("FILLER", 50)};
    c[0].required = true;
    for (FieldDef& f : c)
        if (f.name == QLatin1String("QTA")) f.displayFormat = kFormatoNumeri;
    return c;
}

// Built once. Tag 1 marks the accorpated, substitution and calculated columns. The three NEW*
// prices are calculated, so ristruttura never carries them over and TMemSelezionatiCalcFields
// fills them.
const std::vector<FieldDef>& CampiQuerySco() {
    static const std::vector<FieldDef> c = [] {
        std::vector<FieldDef> v;
        auto t = [&](const char* n, int size, const char* label, int tag = 0) {
            FieldDef f = FieldDef::str(n, size, QString::fromUtf8(label));
            f.tag = tag;
            v.push_back(f);
        };
        auto n = [&](const char* name, const char* label, int tag = 0, bool calc = false) {
            FieldDef f = FieldDef::of(name, FieldType::Float, QString::fromUtf8(label));
            f.tag = tag;
            f.calculated = calc;
            v.push_back(f);
        };
        t("LISTINO", 50, "Listino (gruppo)");
        t("SIGLA", 5, "Sigla");
        t("FAMSCO", 18, "Fam. sconto");
        t("FAMSTAT", 18, "Fam. stat.");
        t("ARTICOLO", 50, "Articolo");
        n("SC1", "sc. 1"); n("SC2", "sc. 2"); n("SC3", "sc. 3"); n("SC4", "sc. 4"); n("SC5", "sc. 5");
        n("SCACC", "base acc.", 1);
        t("SUBSTBASE", 1, "sovrascrivi base", 1);
        n("NEWBASE", "Base (calc.)", 1, true);
        n("SCE1", "extra 1"); n("SCE2", "extra 2"); n("SCE3", "extra 3"); n("SCE4", "extra 4"); n("SCE5", "extra 5");
        n("SCEACC", "extra (accorp.)", 1);
        t("SUBSTEXTRA", 1, "sovrascrivi extra", 1);
        n("NEWNETTISSIMO", "Nettissimo (calc.)", 1, true);
        n("RIC1", "ricarico 1"); n("RIC2", "ricarico 2"); n("RIC3", "ricarico 3"); n("RIC4", "RIC4"); n("RIC5", "RIC5");
        n("RICACC", "ric. accorp.", 1);
        n("NEWRICARICATO", "Ricaricato (calc.)", 1, true);
        return v;
    }();
    return c;
}

std::vector<RigaSchedaSconti> LeggiRigheScheda(kv::SqlDatabase& db, const QString& scheda, const QString& listino,
                                               bool* ok) {
    std::vector<RigaSchedaSconti> righe;
    // One sheet and one list group, ordered by ID, as ScegliRigaScheda expects for "one sheet, one
    // group".
    kv::SqlQuery q(db, QStringLiteral("SELECT * FROM SCHEDESCONTO WHERE IDSCHEDA = :A AND LISTINO = :B ORDER BY ID"));
    q.bindValue(QStringLiteral("A"), scheda);
    q.bindValue(QStringLiteral("B"), listino);
    const bool aperta = q.open();
    if (aperta)
        for (bool avanti = q.first(); avanti && !q.eof(); avanti = q.next()) {
            RigaSchedaSconti r;
            r.id = q.value(QStringLiteral("ID")).toLongLong();
            LeggiRigaTestoScheda(q, r);
            righe.push_back(std::move(r));
        }
    // A read error gives an empty list and *ok false when ok is given; without ok, the error goes
    // through kv::throwIfError.
    if (!q.isError()) {
        if (ok) *ok = true;
        return righe;
    }
    if (!ok) kv::throwIfError(q, QStringLiteral("Lettura della scheda %1 non riuscita").arg(scheda));
    *ok = false;
    return {};
}

TSelezioneSchede::TSelezioneSchede(kv::SqlDatabase* db)
    : TMemSelezionati(QStringLiteral("TMemSelezionati")), TMemSelezionato(QStringLiteral("TMemSelezionato")),
      TMemTracciatiSel(QStringLiteral("TMemTracciatiSel")), TMemSchedeAttive(QStringLiteral("TMemSchedeAttive")),
      Connessione(db) {
    TMemSelezionati.setFields(CampiSelezione());
    TMemSelezionato.setFields(CampiSelezione());
    // The template keeps the article record's widths, so the tables made from it hold any code.
    TMemTracciatiSel.setFields(CampiSelezione());
    FieldDef id = FieldDef::str(QStringLiteral("IDSCHEDA"), 25);
    id.required = true;
    TMemSchedeAttive.setFields({id});

    // Keeps the view's selected count current after open, post and delete, only while a view is
    // attached.
    auto contatore = [this](kv::MemTable&) {
        if (Vista) Vista->SettaNumeroSelezionati();
    };
    TMemSelezionati.afterOpen = contatore;
    TMemSelezionati.afterPost = contatore;
    TMemSelezionati.afterDelete = contatore;
    auto quantita = [this](kv::MemTable& T) {
        const QVariant q = T.value(QStringLiteral("QTA"));
        // A QTA that is null or 0 becomes QuantitaMinima before every post, in both article
        // tables.
        if (q.isNull() || q.toDouble() == 0) T.setValue(QStringLiteral("QTA"), QuantitaMinima());
    };
    TMemSelezionati.beforePost = quantita;
    TMemSelezionato.beforePost = quantita;
    TMemSelezionati.onCalcFields = &TSelezioneSchede::TMemSelezionatiCalcFields;
    TMemSelezionato.onCalcFields = &TSelezioneSchede::TMemSelezionatiCalcFields;

    // A sheet becomes fields named after it: a name that cannot is refused before it is stored,
    // so no row stands for a sheet without fields.
    TMemSchedeAttive.beforePost = [](kv::MemTable& t) {
        const QString nome = t.text(QStringLiteral("IDSCHEDA"));
        if (!NomeSchedaUsabileInCampi(nome))
            throw std::runtime_error(QStringLiteral("Nome di scheda sconti non valido: \"%1\"").arg(nome).toStdString());
    };
    // Posting a sheet name creates and fills its fields; deleting it drops them; closing the table
    // deletes every name first.
    TMemSchedeAttive.afterPost = [this](kv::MemTable& t) { attivaScheda(t); };
    TMemSchedeAttive.beforeDelete = [this](kv::MemTable& t) { disattivaScheda(t); };
    TMemSchedeAttive.beforeClose = [this](kv::MemTable& t) { chiudiSchede(t); };
}

bool TSelezioneSchede::CreaCampiScheda(const QString& nome_scheda, kv::MemTable& T, int& primo_campo,
                                       int& ultimo_campo) {
    // Set before the name check, so a refused name reports an empty range (last = first - 1) and
    // adds nothing.
    primo_campo = T.fieldCount();
    ultimo_campo = T.fieldCount() - 1;
    if (!NomeSchedaUsabileInCampi(nome_scheda)) return false;
    for (const FieldDef& f : CampiQuerySco()) {
        const QString nome = campo(nome_scheda, f);
        // Fields already present are skipped, so a second call adds nothing. Example: on a fresh
        // 51-field selection table the 28 sheet fields give primo 51 and ultimo 78.
        if (T.hasField(nome)) continue;
        FieldDef n = f;
        n.name = nome;
        T.addField(n);
    }
    // Applies the number format to every Float field of the table, not only the new ones.
    for (int i = 0; i < T.fieldCount(); ++i)
        if (T.field(i).type == FieldType::Float) T.fieldDef(i).displayFormat = kFormatoNumeri;
    ultimo_campo = T.fieldCount() - 1;
    return true;
}

void TSelezioneSchede::RimuoviCampiScheda(const QString& nome_scheda, kv::MemTable& T) {
    for (const FieldDef& f : CampiQuerySco()) T.removeField(campo(nome_scheda, f));
}

// The returned reference points into cache_ or a static empty list. It stays valid only until the
// cache is next cleared: at the start or end of a pass, or on the next call while no pass is
// running.
const std::vector<RigaSchedaSconti>& TSelezioneSchede::righeScheda(const QString& scheda, const QString& listino) {
    static const std::vector<RigaSchedaSconti> nessuna;
    if (!Connessione) return nessuna;
    // Outside a pass the cache is cleared on every call, so each call reads the sheet again; in a
    // pass, a different sheet name also drops it.
    if (!usaCache_ || cacheScheda_ != scheda) {
        cache_.clear();
        cacheScheda_ = scheda;
    }
    auto it = cache_.find(listino);
    if (it == cache_.end()) {
        bool ok = false;
        auto righe = LeggiRigheScheda(*Connessione, scheda, listino, &ok);
        // A sheet that could not be read is not kept: it is read again next time.
        if (!ok) return nessuna;
        it = cache_.emplace(listino, std::move(righe)).first;
    }
    return it->second;
}

// -1 both when no row applies and when reading fails or throws; otherwise the row's ID, narrowed
// to int.
int TSelezioneSchede::SchedaSconti_Da_Applicare(const QString& ID_SCHEDA, const QString& listino, const QString& sigla,
                                                const QString& famsco, const QString& famstat,
                                                const QString& articolo) {
    try {
        const RigaSchedaSconti* r = ScegliRigaScheda(righeScheda(ID_SCHEDA, listino), {sigla, famsco, famstat, articolo});
        return r ? int(r->id) : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

void TSelezioneSchede::copiaRiga(const QString& scheda, kv::MemTable& T, const RigaSchedaSconti* r,
                                 bool azzeraSeManca) {
    // Null r with azzeraSeManca leaves the fields cleared: empty text, 0 for the rest. Null r
    // without it leaves the record untouched.
    if (!r && !azzeraSeManca) return;
    const QVariantList valori = r ? r->valori() : QVariantList();
    // Every column but IDSCHEDA (index 0): LISTINO, the keys, the discounts and the markups.
    const auto& colonne = ColonneTestoScheda();
    for (size_t k = 1; k < colonne.size(); ++k) {
        const QString nome = CampoScheda(scheda, QString::fromLatin1(colonne[k]));
        // A missing field is skipped while clearing but is an error while copying, since the row's
        // value would be lost.
        const int i = T.fieldIndex(nome);
        if (i < 0) {
            if (!r) continue;
            throw std::runtime_error("campo della scheda mancante");
        }
        // valori() is indexed with the same k as the column list, so both must keep
        // ColonneTestoScheda's order.
        if (r) T.setValue(i, valori.at(int(k)));
        else T.setValue(i, kv::isTextual(T.field(i).type) ? QVariant(QString()) : QVariant(0.0));
    }
}

void TSelezioneSchede::ApplicaSchedaSconti(const QString& nome_scheda, kv::MemTable& T, bool singolo_record) {
    const bool inModifica = T.state() == kv::MemTable::State::Edit || T.state() == kv::MemTable::State::Insert;
    // A record being edited or inserted is always processed; otherwise a closed or empty table is
    // left alone.
    if (!inModifica && (!T.isOpen() || T.isEmpty())) return;
    auto chiavi = [&T]() {
        return std::pair<ChiaviArticolo, QString>{
            {T.text(QStringLiteral("SIGLA")), T.text(QStringLiteral("COD_FAMSCO")), T.text(QStringLiteral("COD_FAMSTAT")),
             T.text(QStringLiteral("SIGLACODICE"))},
            T.text(QStringLiteral("LISTINO_PROVENIENZA"))};
    };
    // The sheet's rows are read once per group for the whole pass.
    usaCache_ = true;
    cache_.clear();
    // Turns the cache off and empties it on every exit from here, also when an exception leaves
    // the pass.
    struct Fine {
        TSelezioneSchede& s;
        ~Fine() {
            s.usaCache_ = false;
            s.cache_.clear();
        }
    } fine{*this};

    // Only the current record: it is left unchanged when no sheet row applies, and edit/post are
    // used only if it was not already being edited.
    if (singolo_record) {
        const auto [a, listino] = chiavi();
        const RigaSchedaSconti* r = ScegliRigaScheda(righeScheda(nome_scheda, listino), a);
        if (!r) return;
        if (!inModifica) T.edit();
        copiaRiga(nome_scheda, T, r, false);
        if (!inModifica) T.post();
        return;
    }
    // A pending edit is posted first because the loop moves the cursor; every row is then
    // rewritten, and cleared when no sheet row applies.
    if (inModifica) T.post();
    const qint64 segno = T.bookmark();
    T.disableControls();
    try {
        for (bool ok = T.first(); ok && !T.eof(); ok = T.next()) {
            const auto [a, listino] = chiavi();
            const RigaSchedaSconti* r = ScegliRigaScheda(righeScheda(nome_scheda, listino), a);
            T.edit();
            copiaRiga(nome_scheda, T, r, true);
            T.post();
        }
    } catch (...) {
        // Rows already posted keep their new values; only the current edit is cancelled before the
        // position is restored and the error is passed on.
        if (T.state() != kv::MemTable::State::Browse) T.cancel();
        if (segno >= 0 && T.bookmarkValid(segno)) T.gotoBookmark(segno);
        T.enableControls();
        throw;
    }
    if (segno >= 0 && T.bookmarkValid(segno)) T.gotoBookmark(segno);
    T.enableControls();
}

// A sheet counts as applied when TMemSelezionati has its "<name>_LISTINO" field.
bool TSelezioneSchede::SchedaScontiApplicata(const QString& nome_scheda) const {
    return TMemSelezionati.hasField(CampoScheda(nome_scheda, QStringLiteral("LISTINO")));
}

// Reads column 0 (IDSCHEDA, the only field) of the stored rows, not of the current record.
QStringList TSelezioneSchede::SchedeAttive() const {
    QStringList r;
    for (int i = 0; i < TMemSchedeAttive.storedRowCount(); ++i)
        r << TMemSchedeAttive.storedValue(i, 0).toString();
    return r;
}

void TSelezioneSchede::attivaScheda(kv::MemTable& schede) {
    const QString nome = schede.text(QStringLiteral("IDSCHEDA"));
    bool esisteva = false;
    // When the view already had the sheet's band it is only shown again, and the tables are left
    // as they are.
    if (Vista) {
        Vista->Crea_Band(nome, esisteva);
        if (esisteva) {
            Vista->MostraBand(nome);
            return;
        }
    }
    // The fields already exist, so a second activation neither rebuilds nor refills.
    if (SchedaScontiApplicata(nome)) return;
    int primo = 0, ultimo = 0;
    bool valido = true;
    // TMemSelezionati keeps its rows across the rebuild.
    ristruttura(TMemSelezionati, [&](kv::MemTable& T) { valido = CreaCampiScheda(nome, T, primo, ultimo); });
    if (!valido) return;
    if (Vista) Vista->CreaColonneScheda(nome, nome, primo, ultimo, TMemSelezionati, kColoreColonneScheda);
    TMemSelezionato.close();
    int p2 = 0, u2 = 0;
    // The name already passed CreaCampiScheda on the selection table, so the result needs no
    // check.
    CreaCampiScheda(nome, TMemSelezionato, p2, u2);
    TMemSelezionato.open();
    // Fills the new fields on every selected row.
    ApplicaSchedaSconti(nome, TMemSelezionati, false);
}

void TSelezioneSchede::disattivaScheda(kv::MemTable& schede) {
    const QString nome = schede.text(QStringLiteral("IDSCHEDA"));
    if (Vista) {
        QStringList campi;
        for (const FieldDef& f : CampiQuerySco()) campi << campo(nome, f);
        // Errors from the view are dropped, so the fields are removed even when freeing the band
        // fails.
        try {
            Vista->LiberaBand(nome, campi);
        } catch (...) {
        }
    }
    ristruttura(TMemSelezionati, [&](kv::MemTable& T) { RimuoviCampiScheda(nome, T); });
    TMemSelezionato.close();
    RimuoviCampiScheda(nome, TMemSelezionato);
    TMemSelezionato.open();
}

void TSelezioneSchede::chiudiSchede(kv::MemTable& schede) {
    schede.disableControls();
    while (schede.first()) schede.deleteRecord();
    schede.enableControls();
}

void TSelezioneSchede::TMemSelezionatiCalcFields(kv::MemTable& T) {
    static const QString suffisso = QStringLiteral("_NEWBASE");
    for (int i = 0; i < T.fieldCount(); ++i) {
        const QString& nome = T.field(i).name;
        // Each "<sheet>_NEWBASE" field (suffix matched in any case) names a sheet, e.g.
        // "PROMO_NEWBASE" gives "PROMO". Fields without a matching SUBSTBASE are skipped.
        if (!nome.endsWith(suffisso, Qt::CaseInsensitive)) continue;
        const QString s = nome.left(nome.size() - suffisso.size());
        if (!T.hasField(CampoScheda(s, QStringLiteral("SUBSTBASE")))) continue;
        ValoriSchedaSelezione v;
        v.substBase = T.text(CampoScheda(s, QStringLiteral("SUBSTBASE")));
        v.substExtra = T.text(CampoScheda(s, QStringLiteral("SUBSTEXTRA")));
        v.scacc = T.number(CampoScheda(s, QStringLiteral("SCACC")));
        v.sceacc = T.number(CampoScheda(s, QStringLiteral("SCEACC")));
        v.ric1 = T.number(CampoScheda(s, QStringLiteral("RIC1")));
        v.ric2 = T.number(CampoScheda(s, QStringLiteral("RIC2")));
        v.ric3 = T.number(CampoScheda(s, QStringLiteral("RIC3")));
        // The article's own PRZPUBBLICO, PRZNETTOBASE and SCEACC feed the sheet's chain, so the
        // three prices follow both the article and the sheet.
        const PrezziSchedaSelezione p = CalcolaPrezziSelezione(
            T.number(QStringLiteral("PRZPUBBLICO")), T.number(QStringLiteral("PRZNETTOBASE")),
            T.number(QStringLiteral("SCEACC")), v);
        T.setValue(i, p.newBase);
        T.setValue(CampoScheda(s, QStringLiteral("NEWNETTISSIMO")), p.newNettissimo);
        T.setValue(CampoScheda(s, QStringLiteral("NEWRICARICATO")), p.newRicaricato);
    }
}

QString TSelezioneSchede::FromSelezionatiToXML(kv::MemTable& TSel) {
    const QStringList schede = TMemSchedeAttive.isOpen() ? SchedeAttive() : QStringList();
    // The template's field count marks where the article fields end; sheets are written only while
    // their table is open.
    return ScriviArticoliXML(TSel, TMemTracciatiSel.fieldCount(), schede, NumeroCampiScheda());
}

void TSelezioneSchede::SelezionaRighe(kv::MemTable& T, int quale, const QVariantList* valoriGriglia,
                                      const QString& campoCodice) {
    if (!T.isOpen() || T.storedRowCount() == 0) return;
    const qint64 segno = T.bookmark();
    const QString filtro = T.filter();
    const bool filtrata = T.filtered();
    T.disableControls();
    auto prima = T.beforePost;
    auto dopo = T.afterPost;
    // The post hooks are detached for the whole operation, so neither the QTA default nor the
    // count refresh runs per row. They are put back at the end, also after an error.
    T.beforePost = nullptr;
    T.afterPost = nullptr;
    try {
        switch (quale) {
        case 0:
            // recNo() below 0 means no current record, and the toggle does nothing.
            if (T.recNo() >= 0) {
                T.edit();
                T.setValue(QStringLiteral("SELEZIONATO"),
                           T.text(QStringLiteral("SELEZIONATO")) == QLatin1String("S") ? QStringLiteral("N")
                                                                                        : QStringLiteral("S"));
                T.post();
            }
            break;
        case 1:
            if (valoriGriglia) {
                // The column is one of the table's own fields, quoted as an identifier.
                if (!T.hasField(campoCodice)) break;
                QString col = T.field(T.fieldIndex(campoCodice)).name;
                col.replace(QLatin1Char('"'), QLatin1String("\"\""));
                // Values go in groups, one statement each (every statement reads the whole table).
                constexpr int kGruppo = 500;
                // Example: 1200 values give three statements of 500, 500 and 200 values, each with
                // placeholders :P0 onward. The filter is not cleared on this path.
                for (qsizetype da = 0; da < valoriGriglia->size(); da += kGruppo) {
                    const QVariantList gruppo = valoriGriglia->mid(da, kGruppo);
                    QStringList segnaposti;
                    for (qsizetype i = 0; i < gruppo.size(); ++i) segnaposti << QStringLiteral(":P%1").arg(i);
                    const QString sql = QStringLiteral("UPDATE DATASET SET SELEZIONATO = 'S' WHERE \"") + col +
                                        QStringLiteral("\" IN (") + segnaposti.join(QStringLiteral(", ")) +
                                        QStringLiteral(")");
                    kv::execTxQuery(T, sql, gruppo);
                }
            } else {
                T.clearFilter();
                kv::execTxQuery(T, QStringLiteral("UPDATE DATASET SET SELEZIONATO = 'S'"));
            }
            break;
        case 2:
            T.clearFilter();
            kv::execTxQuery(T, QStringLiteral("UPDATE DATASET SET SELEZIONATO = 'N'"));
            break;
        case 3:
            T.clearFilter();
            // One statement swaps the two marks, so no other value is touched.
            kv::execTxQuery(T, QStringLiteral("UPDATE DATASET SET SELEZIONATO = CASE SELEZIONATO WHEN 'S' THEN 'N' "
                                              "ELSE 'S' END WHERE SELEZIONATO IN ('S', 'N')"));
            break;
        default: break;
        }
    } catch (const std::exception&) {
        if (T.state() != kv::MemTable::State::Browse) T.cancel();
    }
    // Only a filter cleared here is set again, and it is dropped when it leaves no record visible.
    if (filtrata && !T.filtered()) {
        T.setFilter(filtro);
        if (T.recordCount() == 0) T.clearFilter();
    }
    if (segno >= 0 && T.bookmarkValid(segno)) T.gotoBookmark(segno);
    T.beforePost = prima;
    T.afterPost = dopo;
    T.enableControls();
}

} // namespace kelvara
