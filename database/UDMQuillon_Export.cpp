#include "database/UDMQuillon_Export.h"

#include "database/UDMQuillon_Selezione.h"

#include <QStringList>
#include <exception>

namespace kelvara {

using kv::FieldDef;
using kv::FieldType;

// --- the search query -------------------------------------------------------------------------

TQuerySuListini::TQuerySuListini(kv::SqlDatabase& db, const QString& sql) : kv::SqlQuery(db, sql) {
    selezionato_ = FieldDef::str(QStringLiteral("SELEZIONATO"), 1, QStringLiteral(" "));
    selezionato_.calculated = true;
}

int TQuerySuListini::fieldCount() const {
    return isOpen() ? kv::SqlQuery::fieldCount() + 1 : 0;
}

const FieldDef& TQuerySuListini::field(int index) const {
    if (index == kv::SqlQuery::fieldCount()) return selezionato_;
    return kv::SqlQuery::field(index);
}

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

FieldDef calc(const QString& n, FieldType t, int size = 0) {
    FieldDef f = FieldDef::of(n, t);
    f.size = size;
    f.calculated = true;
    return f;
}
FieldDef dato(const QString& n, FieldType t, int size = 0) {
    FieldDef f = FieldDef::of(n, t);
    f.size = size;
    return f;
}

std::vector<FieldDef> layoutExport() {
    std::vector<FieldDef> v;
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

bool prezzoCommutabile(const QString& n) {
    return n == QLatin1String("PRZPUBBLICO") || n == QLatin1String("PRZNETTOBASE") ||
           n == QLatin1String("PRZNETTISSIMO");
}

} // namespace

TQExport::TQExport(kv::SqlDatabase& db) : kv::SqlQuery(db), layout_(layoutExport()) {}

const QStringList& TQExport::NomiCampi() {
    static const QStringList n = [] {
        QStringList l;
        for (const FieldDef& f : layoutExport()) l << f.name;
        return l;
    }();
    return n;
}

bool TQExport::esportaConScheda() const {
    return Scheda && Listino && !Scheda().isEmpty() && !Listino().isEmpty();
}

bool TQExport::Calcolato(const QString& nome) const {
    const QString n = nome.toUpper();
    if (prezzoCommutabile(n)) return Scheda && !Scheda().isEmpty();
    for (const FieldDef& f : layout_)
        if (f.name == n) return f.calculated;
    return false;
}

void TQExport::mappa() const {
    const int base = kv::SqlQuery::fieldCount();
    if (sqlMappata_ == sql() && campiMappati_ == base && presentati_.size() == layout_.size()) {
        const bool conScheda = Scheda && !Scheda().isEmpty();
        for (FieldDef& f : presentati_)
            if (prezzoCommutabile(f.name)) f.calculated = conScheda;
        return;
    }
    presentati_ = layout_;
    daBase_.assign(layout_.size(), -1);
    for (size_t i = 0; i < layout_.size(); ++i) {
        for (int k = 0; k < base; ++k)
            if (kv::SqlQuery::field(k).name.compare(layout_[i].name, Qt::CaseInsensitive) == 0) {
                daBase_[i] = k;
                break;
            }
        // Stored columns keep the statement's own definition (type and width).
        if (daBase_[i] >= 0 && !layout_[i].calculated) {
            FieldDef f = kv::SqlQuery::field(daBase_[i]);
            f.name = layout_[i].name;
            f.required = layout_[i].required;
            presentati_[i] = f;
        }
    }
    const bool conScheda = Scheda && !Scheda().isEmpty();
    for (FieldDef& f : presentati_)
        if (prezzoCommutabile(f.name)) f.calculated = conScheda;
    sqlMappata_ = sql();
    campiMappati_ = base;
}

int TQExport::fieldCount() const {
    return isOpen() ? int(layout_.size()) : 0;
}

const FieldDef& TQExport::field(int index) const {
    mappa();
    return presentati_.at(size_t(index));
}

const PrezziExport& TQExport::prezzi() const {
    // Kept for the current row only: any move, close or reopening computes them again (first()
    // runs the statement again, so a new pass reads the sheet's rows again too).
    const QString scheda = Scheda ? Scheda() : QString(), listino = Listino ? Listino() : QString();
    if (prezziValidi_ && mossaPrezzi_ == cursorMoves() && schedaPrezzi_ == scheda && listinoPrezzi_ == listino)
        return prezzi_;
    if (aperturaRighe_ != cursorOpenings()) {
        righe_.clear();
        aperturaRighe_ = cursorOpenings();
    }

    // The article's stored values, read from the statement itself (never through the
    // calculated fields that this computes).
    auto base = [this](const char* n) -> QVariant {
        const QString nome = QString::fromLatin1(n);
        for (int k = 0; k < kv::SqlQuery::fieldCount(); ++k)
            if (kv::SqlQuery::field(k).name.compare(nome, Qt::CaseInsensitive) == 0) return kv::SqlQuery::value(k);
        return {};
    };
    auto num = [&](const char* n) { return base(n).toDouble(); };
    auto testo = [&](const char* n) { return base(n).toString(); };
    ArticoloExport a;
    a.przPubblico = num("PRZPUBBLICO");
    a.przNettoBase = num("PRZNETTOBASE");
    a.przNettissimo = num("PRZNETTISSIMO");
    static const char* sc[] = {"SC1", "SC2", "SC3", "SC4", "SC5"};
    static const char* sce[] = {"SCE1", "SCE2", "SCE3", "SCE4", "SCE5"};
    for (int i = 0; i < 5; ++i) {
        a.sc[i] = num(sc[i]);
        a.sce[i] = num(sce[i]);
    }
    a.scacc = num("SCACC");
    a.sceacc = num("SCEACC");
    const RigaSchedaSconti* scelta = nullptr;
    if (esportaConScheda()) {
        try {
            const std::pair<QString, QString> chiave{Scheda(), Listino()};
            auto it = righe_.find(chiave);
            if (it == righe_.end()) {
                bool ok = false;
                it = righe_.emplace(chiave, LeggiRigheScheda(database(), chiave.first, chiave.second, &ok)).first;
            }
            const ChiaviArticolo art{testo("SIGLA"), testo("COD_FAMSCO"), testo("COD_FAMSTAT"), testo("SIGLACODICE")};
            scelta = ScegliRigaScheda(it->second, art);
        } catch (const std::exception&) {
            scelta = nullptr;
        }
    }
    prezzi_ = CalcolaPrezziExport(a, scelta);
    prezziValidi_ = true;
    mossaPrezzi_ = cursorMoves();
    schedaPrezzi_ = scheda;
    listinoPrezzi_ = listino;
    return prezzi_;
}

QVariant TQExport::valoreCalcolato(const QString& n) const {
    const PrezziExport& p = prezzi();
    auto serie = [&](const QString& base, const double* v) -> QVariant {
        bool ok = false;
        const int k = n.mid(base.size()).toInt(&ok);
        if (!ok || k < 1 || k > 5) return {};
        return v[k - 1];
    };
    if (n == QLatin1String("SCHEDA")) return p.scheda;
    if (n == QLatin1String("PRZPUBBLICO")) return p.przPubblico;
    if (n == QLatin1String("PRZNETTOBASE")) return p.przNettoBase;
    if (n == QLatin1String("PRZNETTISSIMO")) return p.przNettissimo;
    if (n == QLatin1String("S_BASELISACC")) return p.sBaseLisAcc;
    if (n == QLatin1String("S_BASEACC")) return p.sBaseAcc;
    if (n == QLatin1String("S_EXTRALISACC")) return p.sExtraLisAcc;
    if (n == QLatin1String("S_EXTRAACC")) return p.sExtraAcc;
    if (n == QLatin1String("RIC_ACC")) return p.ricAcc;
    if (n == QLatin1String("SUBST_BASE")) return p.substBase;
    if (n == QLatin1String("SUBST_EXTRA")) return p.substExtra;
    if (n == QLatin1String("PREZZOVENDITA")) return p.prezzoVendita;
    if (n == QLatin1String("RICARICO")) return p.ricarico;
    if (n.startsWith(QLatin1String("S_BASELIS"))) return serie(QStringLiteral("S_BASELIS"), p.sBaseLis);
    if (n.startsWith(QLatin1String("S_EXTRALIS"))) return serie(QStringLiteral("S_EXTRALIS"), p.sExtraLis);
    if (n.startsWith(QLatin1String("S_SCE"))) return serie(QStringLiteral("S_SCE"), p.sSce);
    if (n.startsWith(QLatin1String("S_SC"))) return serie(QStringLiteral("S_SC"), p.sSc);
    if (n.startsWith(QLatin1String("RIC_"))) return serie(QStringLiteral("RIC_"), p.ric);
    return {};
}

QVariant TQExport::value(int index) const {
    mappa();
    if (index < 0 || index >= int(layout_.size()) || eof()) return {};
    const FieldDef& f = presentati_[size_t(index)];
    if (f.calculated) {
        try {
            return valoreCalcolato(f.name);
        } catch (const std::exception&) {
            return {};
        }
    }
    const int k = daBase_[size_t(index)];
    return k >= 0 ? kv::SqlQuery::value(k) : QVariant();
}

} // namespace kelvara
