// The discount-sheet engine's calculations: the row of a sheet that applies to an article, the
// prices of the selection and of the exports, and the table of the exports' price fields.
#include "database/UDMQuillon_Sconti.h"

#include "database/UFunzioniUtili_Numeri.h"

#include <QHash>

namespace {

// Arrotonda changes the variable it is given, so the rounded value is read back from the local
// copy v.
double arrotonda(double v, int decimali) {
    Arrotonda(v, decimali, QStringLiteral("v"));
    return v;
}

} // namespace

// A key of the row applies when it is empty or equal to the article's key; any other key gives 0.
// Example: a row with sigla "ABC" and famsco "F1", famstat and articolo empty, against an article
// ABC/F1 with famstat "S9". All keys pass, the rank-2 test fails on famstat (empty against S9),
// and the rank-3 test matches, so the rank is 3.
int RangoRigaScheda(const RigaTestoScheda& r, const ChiaviArticolo& a) {
    auto vale = [](const QString& chiave, const QString& art) { return chiave.isEmpty() || chiave == art; };
    if (!vale(r.articolo, a.siglacodice) || !vale(r.famstat, a.famstat) || !vale(r.famsco, a.famsco) ||
        !vale(r.sigla, a.sigla))
        return 0;
    // An empty articolo also equals an empty article code, so an article without SIGLACODICE ranks
    // 1 on every row that passes the key test.
    if (r.articolo == a.siglacodice) return 1;
    if (r.sigla == a.sigla && r.famsco == a.famsco && r.famstat == a.famstat) return 2;
    if (r.sigla == a.sigla && r.famsco == a.famsco) return 3;
    if (r.famsco == a.famsco) return 4;
    if (r.sigla == a.sigla) return 5;
    return 6;
}

const RigaSchedaSconti* ScegliRigaScheda(const std::vector<RigaSchedaSconti>& righe, const ChiaviArticolo& a) {
    const RigaSchedaSconti* scelta = nullptr;
    // 100 is above every real rank (1–6), so the first row that applies is always taken. Later
    // rows replace it only with a lower rank, or with the same rank and a lower id; on an equal id
    // the earlier row stays.
    int migliore = 100;
    for (const RigaSchedaSconti& r : righe) {
        const int rango = RangoRigaScheda(r, a);
        if (rango == 0) continue;
        if (rango < migliore || (rango == migliore && scelta && r.id < scelta->id)) {
            migliore = rango;
            scelta = &r;
        }
    }
    return scelta;
}

// Same names in the same order as the fields of CampiQuerySco.
const QStringList& ColonneCampiScheda() {
    static const QStringList c = {"LISTINO", "SIGLA",  "FAMSCO", "FAMSTAT", "ARTICOLO", "SC1",   "SC2",    "SC3",
                                  "SC4",     "SC5",    "SCACC",  "SUBSTBASE", "NEWBASE", "SCE1", "SCE2",   "SCE3",
                                  "SCE4",    "SCE5",   "SCEACC", "SUBSTEXTRA", "NEWNETTISSIMO", "RIC1", "RIC2",
                                  "RIC3",    "RIC4",   "RIC5",   "RICACC", "NEWRICARICATO"};
    return c;
}

// Only the ASCII ranges count, so accented letters are refused. "SC_2" passes; "2SC" passes the
// character loop but fails the final digit test.
bool NomeSchedaUsabileInCampi(const QString& nome) {
    if (nome.isEmpty() || nome.size() > 25) return false;
    for (QChar c : nome) {
        const ushort u = c.unicode();
        const bool lettera = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!lettera && !(u >= '0' && u <= '9') && u != '_') return false;
    }
    return !(nome[0].unicode() >= '0' && nome[0].unicode() <= '9');
}

// "__PROMO" passes NomeSchedaUsabileInCampi but not this rule.
bool NomeSchedaValido(const QString& nome) {
    return NomeSchedaUsabileInCampi(nome) && !nome.startsWith(QLatin1String("__"));
}

// The chain: substBase "S" starts from the public price, any other value from the net base price.
// Then come the sheet's accorpated discount, the article's extra discount, the sheet's extra and
// the markups ric1..ric3 in turn, each step at 2 decimals. The sheet's ric4 and ric5 do not enter.
PrezziSchedaSelezione CalcolaPrezziSelezione(double przPubblico, double przNettoBase, double sceaccArticolo,
                                             const ValoriSchedaSelezione& s) {
    const QString v = QStringLiteral("v"), meno = QStringLiteral("-"), piu = QStringLiteral("+");
    PrezziSchedaSelezione r;
    double p = s.substBase == QLatin1String("S") ? przPubblico : przNettoBase;
    p = ApplicaPercentuale(meno, 2, v, s.scacc, p);
    r.newBase = p;
    // Any substExtra other than "N", including an empty one, skips the article's own extra
    // discount.
    if (s.substExtra == QLatin1String("N")) p = ApplicaPercentuale(meno, 2, v, sceaccArticolo, p);
    p = ApplicaPercentuale(meno, 2, v, s.sceacc, p);
    r.newNettissimo = p;
    p = ApplicaPercentuale(piu, 2, v, s.ric1, p);
    p = ApplicaPercentuale(piu, 2, v, s.ric2, p);
    p = ApplicaPercentuale(piu, 2, v, s.ric3, p);
    r.newRicaricato = p;
    return r;
}

// With riga null, the article's prices and list discounts are copied and the sheet fields keep
// their defaults (substitutions "N", sheet percentages 0). prezzoVendita then falls back to
// przPubblico and ricarico is 0.
PrezziExport CalcolaPrezziExport(const ArticoloExport& a, const RigaSchedaSconti* riga) {
    PrezziExport e;
    e.przPubblico = a.przPubblico;
    e.przNettoBase = a.przNettoBase;
    e.przNettissimo = a.przNettissimo;
    for (int i = 0; i < 5; ++i) {
        e.sBaseLis[i] = a.sc[i];
        e.sExtraLis[i] = a.sce[i];
    }
    e.sBaseLisAcc = a.scacc;
    e.sExtraLisAcc = a.sceacc;
    if (riga) {
        e.substBase = riga->substBase;
        e.substExtra = riga->substExtra;
        for (int i = 0; i < 5; ++i) {
            e.sSc[i] = riga->sc[i];
            e.sSce[i] = riga->sce[i];
            e.ric[i] = riga->ric[i];
        }
        e.sBaseAcc = riga->sc[5];
        e.sExtraAcc = riga->sce[5];
        e.ricAcc = riga->ric[5];
        e.scheda = riga->idScheda;
        // With "S", the list's own discounts are zeroed, so only the sheet's accorpated
        // percentages reduce the public price.
        if (e.substBase == QLatin1String("S")) {
            for (double& x : e.sBaseLis) x = 0;
            e.sBaseLisAcc = 0;
        }
        if (e.substExtra == QLatin1String("S")) {
            for (double& x : e.sExtraLis) x = 0;
            e.sExtraLisAcc = 0;
        }
        double p = a.przPubblico;
        // Only accorpated percentages enter, and a 0 skips its step. Example: public 200, list 10,
        // sheet 5 gives 180 and then 171 as net base. A sheet extra of 10 gives 153.9, and a
        // markup of 20 gives 184.68 as prezzoVendita.
        if (e.sBaseLisAcc != 0) p = arrotonda((100 - e.sBaseLisAcc) / 100 * p, 5);
        if (e.sBaseAcc != 0) p = arrotonda((100 - e.sBaseAcc) / 100 * p, 5);
        e.przNettoBase = p;
        if (e.sExtraLisAcc != 0) p = arrotonda((100 - e.sExtraLisAcc) / 100 * p, 5);
        if (e.sExtraAcc != 0) p = arrotonda((100 - e.sExtraAcc) / 100 * p, 5);
        e.przNettissimo = p;
        if (e.ricAcc != 0) p = arrotonda((e.ricAcc + 100) / 100 * p, 5);
        e.prezzoVendita = p;
    }
    e.ricarico = e.ricAcc;
    // A computed price of exactly 0 also falls back to the public price.
    if (e.prezzoVendita == 0) e.prezzoVendita = e.przPubblico;
    return e;
}

const std::vector<kv::FieldDef>& CampiPrezziExport() {
    // Built once; the order fixes the indices ValorePrezzoExport relies on (38 fields, 0–37), so
    // adding a field means renumbering there.
    static const std::vector<kv::FieldDef> campi = [] {
        std::vector<kv::FieldDef> c;
        auto f = [&](const QString& n) { c.push_back(kv::FieldDef::of(n, kv::FieldType::Float)); };
        auto m = [&](const QString& n) { c.push_back(kv::FieldDef::of(n, kv::FieldType::Money)); };
        auto serie = [&](const QString& radice, const QString& acc) {
            for (int i = 1; i <= 5; ++i) f(radice + QString::number(i));
            f(acc);
        };
        c.push_back(kv::FieldDef::str(QStringLiteral("SCHEDA"), 20));
        m(QStringLiteral("PRZPUBBLICO"));
        serie(QStringLiteral("S_BASELIS"), QStringLiteral("S_BASELISACC"));
        serie(QStringLiteral("S_SC"), QStringLiteral("S_BASEACC"));
        c.push_back(kv::FieldDef::str(QStringLiteral("SUBST_BASE"), 1));
        m(QStringLiteral("PRZNETTOBASE"));
        serie(QStringLiteral("S_EXTRALIS"), QStringLiteral("S_EXTRALISACC"));
        serie(QStringLiteral("S_SCE"), QStringLiteral("S_EXTRAACC"));
        c.push_back(kv::FieldDef::str(QStringLiteral("SUBST_EXTRA"), 1));
        m(QStringLiteral("PRZNETTISSIMO"));
        serie(QStringLiteral("RIC_"), QStringLiteral("RIC_ACC"));
        f(QStringLiteral("PREZZOVENDITA"));
        f(QStringLiteral("RICARICO"));
        return c;
    }();
    return campi;
}

QVariant ValorePrezzoExport(const PrezziExport& p, const QString& nome) {
    // Names by their fixed places in CampiPrezziExport().
    static const QHash<QString, int> indici = [] {
        QHash<QString, int> h;
        int i = 0;
        for (const kv::FieldDef& f : CampiPrezziExport()) h.insert(f.name, i++);
        return h;
    }();
    // The lookup is exact: "s_sc1" is not found and gives a null QVariant.
    const auto it = indici.constFind(nome);
    if (it == indici.constEnd()) return {};
    // 0 SCHEDA, 1 PRZPUBBLICO, 2-6 S_BASELISn, 7 S_BASELISACC, 8-12 S_SCn, 13 S_BASEACC,
    // 14 SUBST_BASE, 15 PRZNETTOBASE, 16-20 S_EXTRALISn, 21 S_EXTRALISACC, 22-26 S_SCEn,
    // 27 S_EXTRAACC, 28 SUBST_EXTRA, 29 PRZNETTISSIMO, 30-34 RIC_n, 35 RIC_ACC, 36 PREZZOVENDITA,
    // 37 RICARICO.
    const int i = *it;
    // Example: "S_SC3" is index 10, so sSc[2].
    if (i >= 2 && i <= 6) return p.sBaseLis[i - 2];
    if (i >= 8 && i <= 12) return p.sSc[i - 8];
    if (i >= 16 && i <= 20) return p.sExtraLis[i - 16];
    if (i >= 22 && i <= 26) return p.sSce[i - 22];
    if (i >= 30 && i <= 34) return p.ric[i - 30];
    switch (i) {
    case 0: return p.scheda;
    case 1: return p.przPubblico;
    case 7: return p.sBaseLisAcc;
    case 13: return p.sBaseAcc;
    case 14: return p.substBase;
    case 15: return p.przNettoBase;
    case 21: return p.sExtraLisAcc;
    case 27: return p.sExtraAcc;
    case 28: return p.substExtra;
    case 29: return p.przNettissimo;
    case 35: return p.ricAcc;
    case 36: return p.prezzoVendita;
    // Every other index is handled above, so only 37 (RICARICO) reaches here.
    default: return p.ricarico;
    }
}
