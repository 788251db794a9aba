// The data module's search query (the calculated SELEZIONATO) and its export query: the
// export layout, its mapping onto the statement's fields and the prices of the current row.
#include "database/UDMQuillon_Export.h"

#include "database/UDMQuillon_Selezione.h"

#include <QStringList>
#include <exception>
#include <iterator>

namespace kelvara {

using kv::FieldDef;
using kv::FieldType;

// --- the search query -------------------------------------------------------------------------

TQuerySuListini::TQuerySuListini(kv::SqlDatabase& db, const QString& sql) : kv::SqlQuery(db, sql) {
    // SELEZIONATO is a one-character text field marked calculated, so the query answers it itself
    // instead of taking it from the statement.
    selezionato_ = FieldDef::str(QStringLiteral("SELEZIONATO"), 1, QStringLiteral(" "));
    selezionato_.calculated = true;
}

// A closed query has no fields. An open one has one more than the statement, so SELEZIONATO sits
// at the statement's field count: with 12 statement fields, indices 0–11 are stored and 12 is
// SELEZIONATO.
int TQuerySuListini::fieldCount() const {
    return isOpen() ? kv::SqlQuery::fieldCount() + 1 : 0;
}

// Every other index, including an out-of-range one, goes to the statement's own definition.
const FieldDef& TQuerySuListini::field(int index) const {
    if (index == kv::SqlQuery::fieldCount()) return selezionato_;
    return kv::SqlQuery::field(index);
}

// Only the index just past the statement's fields is answered here. At end of file it is empty. A
// missing callback or any std::exception it raises yields "N", so a failing calculation never
// breaks the reading of a row.
QVariant TQuerySuListini::value(int index) const {
    if (index != kv::SqlQuery::fieldCount()) return kv::SqlQuery::value(index);
    if (eof()) return {};
    try {
        return CalcFields ? CalcFields(*this) : QStringLiteral("N");
    } catch (const std::exception&) {
        return QStringLiteral("N");
    }
}

// --- the export query -------------------------------------------------------------------------

namespace {

// These layout entries are computed per row by the price calculation and are never read from the
// statement.
FieldDef calc(const QString& n, FieldType t, int size = 0) {
    FieldDef f = FieldDef::of(n, t);
    f.size = size;
    f.calculated = true;
    return f;
}
// These are stored-column entries. Where the statement has the column, mappa replaces this
// definition with the statement's own.
FieldDef dato(const QString& n, FieldType t, int size = 0) {
    FieldDef f = FieldDef::of(n, t);
    f.size = size;
    return f;
}

// Builds 87 entries in a fixed order: the 37 calculation fields, then the article columns,
// RICARICO, then the newer columns. Field indices of the export query are places in this vector.
std::vector<FieldDef> layoutExport() {
    std::vector<FieldDef> v;
    // Each series adds six Float fields, the numbered ones then the closing name: for example,
    // S_BASELIS1..S_BASELIS5, then S_BASELISACC.
    auto serie = [&](const QString& base, const QString& ultimo, bool calcolati) {
        for (int i = 1; i <= 5; ++i)
            v.push_back(calcolati ? calc(base + QString::number(i), FieldType::Float)
                                  : dato(base + QString::number(i), FieldType::Float));
        v.push_back(calcolati ? calc(ultimo, FieldType::Float) : dato(ultimo, FieldType::Float));
    };
    v.push_back(calc(QStringLiteral("SCHEDA"), FieldType::String, 20));
    v.push_back(calc(QStringLiteral("PRZPUBBLICO"), FieldType::Money));
    serie(QStringLiteral("S_BASELIS"), QStringLiteral("S_BASELISACC"), true);
    serie(QStringLiteral("S_SC"), QStringLiteral("S_BASEACC"), true);
    v.push_back(calc(QStringLiteral("SUBST_BASE"), FieldType::String, 1));
    v.push_back(calc(QStringLiteral("PRZNETTOBASE"), FieldType::Money));
    serie(QStringLiteral("S_EXTRALIS"), QStringLiteral("S_EXTRALISACC"), true);
    serie(QStringLiteral("S_SCE"), QStringLiteral("S_EXTRAACC"), true);
    v.push_back(calc(QStringLiteral("SUBST_EXTRA"), FieldType::String, 1));
    v.push_back(calc(QStringLiteral("PRZNETTISSIMO"), FieldType::Money));
    serie(QStringLiteral("RIC_"), QStringLiteral("RIC_ACC"), true);
    v.push_back(calc(QStringLiteral("PREZZOVENDITA"), FieldType::Float));

    // SIGLACODICE is the only entry marked required; mappa keeps the flag when it takes over the
    // statement's definition.
    FieldDef sc = dato(QStringLiteral("SIGLACODICE"), FieldType::String, 50);
    sc.required = true;
    v.push_back(sc);
    v.push_back(dato(QStringLiteral("SIGLA"), FieldType::String, 5));
    v.push_back(dato(QStringLiteral("CODICE"), FieldType::String, 25));
    v.push_back(dato(QStringLiteral("CODICE2"), FieldType::String, 50));
    v.push_back(dato(QStringLiteral("EAN"), FieldType::String, 50));
    v.push_back(dato(QStringLiteral("EANCONFEZIONE"), FieldType::String, 50));
    v.push_back(dato(QStringLiteral("DESCRIZIONE"), FieldType::String, 100));
    v.push_back(dato(QStringLiteral("UM"), FieldType::String, 3));
    v.push_back(dato(QStringLiteral("NPEZZI"), FieldType::Integer));
    // These are the stored discount series SC1..SC5 with SCACC and SCE1..SCE5 with SCEACC. The
    // price calculation reads them directly through kColonneArticolo, never through these
    // presented fields.
    serie(QStringLiteral("SC"), QStringLiteral("SCACC"), false);
    serie(QStringLiteral("SCE"), QStringLiteral("SCEACC"), false);
    v.push_back(dato(QStringLiteral("RAEE"), FieldType::Money));
    v.push_back(dato(QStringLiteral("QTARAEE"), FieldType::Integer));
    v.push_back(dato(QStringLiteral("RAEEVISIBLE"), FieldType::String, 1));
    v.push_back(dato(QStringLiteral("ULTAGGIORNAMENTO"), FieldType::Date));
    v.push_back(dato(QStringLiteral("COD_FAMSCO"), FieldType::String, 18));
    v.push_back(dato(QStringLiteral("FAMSCO"), FieldType::String, 70));
    v.push_back(dato(QStringLiteral("COD_FAMSTAT"), FieldType::String, 18));
    v.push_back(dato(QStringLiteral("FAMSTAT"), FieldType::String, 70));
    v.push_back(dato(QStringLiteral("LEADTIME"), FieldType::String, 1));
    v.push_back(dato(QStringLiteral("PRODUTTORE"), FieldType::String, 70));
    v.push_back(dato(QStringLiteral("CATEGORIE_MERC"), FieldType::String, 100));
    v.push_back(dato(QStringLiteral("PESORAME"), FieldType::Money));
    v.push_back(dato(QStringLiteral("VALRAME"), FieldType::Money));
    v.push_back(dato(QStringLiteral("VALUTA"), FieldType::String, 3));
    v.push_back(dato(QStringLiteral("KIT"), FieldType::String, 1));
    v.push_back(dato(QStringLiteral("STATO"), FieldType::String, 25));
    v.push_back(dato(QStringLiteral("IMMAGINI"), FieldType::Integer));
    v.push_back(dato(QStringLiteral("P1STR"), FieldType::String, 100));
    v.push_back(dato(QStringLiteral("P2STR"), FieldType::String, 100));
    v.push_back(dato(QStringLiteral("P3STR"), FieldType::String, 100));
    // RICARICO is the one calculated field placed among the stored columns; it is answered by
    // ValorePrezzoExport like the sheet columns.
    v.push_back(calc(QStringLiteral("RICARICO"), FieldType::Float));
    v.push_back(dato(QStringLiteral("ELECTROCOD"), FieldType::String, 25));
    v.push_back(dato(QStringLiteral("QUALIFBARCODE"), FieldType::String, 1));
    v.push_back(dato(QStringLiteral("QUALIFBARCODECONF"), FieldType::String, 1));
    v.push_back(dato(QStringLiteral("NLISTINO"), FieldType::String, 10));
    v.push_back(dato(QStringLiteral("DESCLISTINO"), FieldType::String, 50));
    v.push_back(dato(QStringLiteral("DATAVAR"), FieldType::Date));
    v.push_back(dato(QStringLiteral("DATADECOR"), FieldType::Date));
    v.push_back(dato(QStringLiteral("FILLER"), FieldType::String, 50));
    return v;
}

// These three prices are stored values normally and computed values while a sheet is set; stato()
// switches their calculated flag.
bool prezzoCommutabile(const QString& n) {
    return n == QLatin1String("PRZPUBBLICO") || n == QLatin1String("PRZNETTOBASE") ||
           n == QLatin1String("PRZNETTISSIMO");
}

} // namespace

TQExport::TQExport(kv::SqlDatabase& db) : kv::SqlQuery(db), layout_(layoutExport()) {}

// The list is built once on first use, from its own copy of the layout, so it does not depend on
// any instance or opening.
const QStringList& TQExport::NomiCampi() {
    static const QStringList n = [] {
        QStringList l;
        for (const FieldDef& f : layoutExport()) l << f.name;
        return l;
    }();
    return n;
}

// A full sheet export needs both callbacks assigned and both returning non-empty text. With a
// sheet but no group, the three prices are still computed (see stato), but with no sheet row
// chosen.
bool TQExport::esportaConScheda() const {
    return Scheda && Listino && !Scheda().isEmpty() && !Listino().isEmpty();
}

// The match is case-insensitive through the upper-cased name. The three prices depend only on the
// sheet being set, and names outside the layout answer false.
bool TQExport::Calcolato(const QString& nome) const {
    const QString n = nome.toUpper();
    if (prezzoCommutabile(n)) return Scheda && !Scheda().isEmpty();
    for (const FieldDef& f : layout_)
        if (f.name == n) return f.calculated;
    return false;
}

namespace {

// The article values the prices read, by their places in StatoCursore::articolo.
const char* const kColonneArticolo[] = {"PRZPUBBLICO", "PRZNETTOBASE", "PRZNETTISSIMO", "SC1", "SC2", "SC3", "SC4",
                                        "SC5", "SCE1", "SCE2", "SCE3", "SCE4", "SCE5", "SCACC", "SCEACC", "SIGLA",
                                        "COD_FAMSCO", "COD_FAMSTAT", "SIGLACODICE"};
enum { kPrzPubblico = 0, kPrzNettoBase = 1, kPrzNettissimo = 2, kSc = 3, kSce = 8, kScacc = 13, kSceacc = 14,
       kSigla = 15, kFamsco = 16, kFamstat = 17, kSiglacodice = 18 };
// Keeps the last enumerator and the table length in step, so a name added to only one of them
// fails to compile.
static_assert(std::size(kColonneArticolo) == kSiglacodice + 1);

} // namespace

// A linear, case-insensitive scan in which the first match wins; -1 means the statement has no
// such column.
int TQExport::indiceBase(const QString& nome) const {
    for (int k = 0; k < kv::SqlQuery::fieldCount(); ++k)
        if (kv::SqlQuery::field(k).name.compare(nome, Qt::CaseInsensitive) == 0) return k;
    return -1;
}

void TQExport::mappa(StatoCursore& s) const {
    // Filled in place: the fields handed out by field() stay where they are.
    s.presentati.assign(layout_.begin(), layout_.end());
    // Every place starts at -1 (no statement column) before the lookup below fills it.
    s.daBase.assign(layout_.size(), -1);
    s.commutabili.clear();
    s.articolo.clear();
    for (size_t i = 0; i < layout_.size(); ++i) {
        // Calculated entries also get an index, which value() uses while a price is presented as
        // stored because no sheet is set.
        s.daBase[i] = indiceBase(layout_[i].name);
        // Stored columns keep the statement's own definition (type and width).
        if (s.daBase[i] >= 0 && !layout_[i].calculated) {
            FieldDef f = kv::SqlQuery::field(s.daBase[i]);
            f.name = layout_[i].name;
            f.required = layout_[i].required;
            s.presentati[i] = f;
        }
        if (prezzoCommutabile(layout_[i].name)) s.commutabili.push_back(i);
    }
    // The article's stored values, read from the statement itself (never through the
    // calculated fields that the prices fill).
    for (const char* n : kColonneArticolo) s.articolo.push_back(indiceBase(QString::fromLatin1(n)));
}

// Counters from the cursor decide what is stale. A new opening remaps the layout and drops the
// cached sheet rows. A move only invalidates the current row's prices.
TQExport::StatoCursore& TQExport::stato() const {
    StatoCursore& s = stato_;
    if (!s.aperto || s.apertura != cursorOpenings()) {
        s.aperto = true;
        s.righe.clear();
        s.prezziValidi = false;
        s.apertura = cursorOpenings();
        s.mossa = cursorMoves();
        mappa(s);
    }
    if (s.mossa != cursorMoves()) {
        s.prezziValidi = false;
        s.mossa = cursorMoves();
    }
    // The flags are reset on every call, so field() and value() follow the current Scheda: while
    // EsportaInBaseAScheda is set, PRZPUBBLICO reports itself as calculated.
    const bool conScheda = Scheda && !Scheda().isEmpty();
    for (size_t i : s.commutabili) s.presentati[i].calculated = conScheda;
    return s;
}

int TQExport::fieldCount() const {
    return isOpen() ? int(layout_.size()) : 0;
}

// Goes through stato() so the definitions match the current opening; at() throws std::out_of_range
// for a bad index.
const FieldDef& TQExport::field(int index) const {
    return stato().presentati.at(size_t(index));
}

const PrezziExport& TQExport::prezzi() const {
    // Kept for the current row only: any move, close or reopening computes them again (first()
    // runs the statement again, so a new pass reads the sheet's rows again too).
    StatoCursore& s = stato();
    // A callback that is not assigned counts as an empty sheet or group.
    const QString scheda = Scheda ? Scheda() : QString(), listino = Listino ? Listino() : QString();
    // A cached result is reused only for the same row in the same context, so changing the sheet
    // or group while on a row computes the prices again.
    if (s.prezziValidi && s.scheda == scheda && s.listino == listino) return s.prezzi;

    // A column missing from the statement gives an invalid QVariant, which reads as 0 in num and
    // as empty text in testo.
    auto base = [&](int i) -> QVariant {
        const int k = s.articolo[size_t(i)];
        return k >= 0 ? kv::SqlQuery::value(k) : QVariant();
    };
    auto num = [&](int i) { return base(i).toDouble(); };
    auto testo = [&](int i) { return base(i).toString(); };
    ArticoloExport a;
    a.przPubblico = num(kPrzPubblico);
    a.przNettoBase = num(kPrzNettoBase);
    a.przNettissimo = num(kPrzNettissimo);
    for (int i = 0; i < 5; ++i) {
        a.sc[i] = num(kSc + i);
        a.sce[i] = num(kSce + i);
    }
    a.scacc = num(kScacc);
    a.sceacc = num(kSceacc);
    const RigaSchedaSconti* scelta = nullptr;
    // Sheet rows are cached per (sheet, group) pair for the whole opening: 1000 articles exported
    // with one pair read the sheet once.
    if (esportaConScheda()) {
        try {
            const std::pair<QString, QString> chiave{Scheda(), Listino()};
            auto it = s.righe.find(chiave);
            if (it == s.righe.end()) {
                // A sheet that cannot be read raises: its prices are never those of no sheet.
                it = s.righe.emplace(chiave, LeggiRigheScheda(database(), chiave.first, chiave.second)).first;
            }
            const ChiaviArticolo art{testo(kSigla), testo(kFamsco), testo(kFamstat), testo(kSiglacodice)};
            scelta = ScegliRigaScheda(it->second, art);
        } catch (const kv::DataError&) {
            throw;
        } catch (const std::exception&) {
            scelta = nullptr;
        }
    }
    s.prezzi = CalcolaPrezziExport(a, scelta);
    s.prezziValidi = true;
    s.scheda = scheda;
    s.listino = listino;
    return s.prezzi;
}

QVariant TQExport::value(int index) const {
    const StatoCursore& s = stato();
    // stato() runs first so the mapping is current. A bad index or end of file answers an empty
    // value.
    if (index < 0 || index >= int(layout_.size()) || eof()) return {};
    const FieldDef& f = s.presentati[size_t(index)];
    // A calculated field is picked by name out of the prices computed for the row.
    if (f.calculated) {
        try {
            return ValorePrezzoExport(prezzi(), f.name);
        } catch (const kv::DataError& e) {
            // The rows end here with the error (see SqlQuery::isError()).
            failCursor(QString::fromStdString(e.what()));
            return {};
        } catch (const std::exception&) {
            // Other exceptions give an empty value for this field only, and the cursor goes on.
            return {};
        }
    }
    // A stored field is the statement's value at the mapped index, or empty when the statement
    // lacks that column.
    const int k = s.daBase[size_t(index)];
    return k >= 0 ? kv::SqlQuery::value(k) : QVariant();
}

} // namespace kelvara
