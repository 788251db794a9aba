#include "database/UDMQuillon_Sconti.h"

#include "database/UFunzioniUtili_Numeri.h"

namespace {

double arrotonda(double v, int decimali) {
    Arrotonda(v, decimali, QStringLiteral("v"));
    return v;
}

} // namespace

int RangoRigaScheda(const RigaTestoScheda& r, const ChiaviArticolo& a) {
    auto vale = [](const QString& chiave, const QString& art) { return chiave.isEmpty() || chiave == art; };
    if (!vale(r.articolo, a.siglacodice) || !vale(r.famstat, a.famstat) || !vale(r.famsco, a.famsco) ||
        !vale(r.sigla, a.sigla))
        return 0;
    if (r.articolo == a.siglacodice) return 1;
    if (r.sigla == a.sigla && r.famsco == a.famsco && r.famstat == a.famstat) return 2;
    if (r.sigla == a.sigla && r.famsco == a.famsco) return 3;
    if (r.famsco == a.famsco) return 4;
    if (r.sigla == a.sigla) return 5;
    return 6;
}

const RigaSchedaSconti* ScegliRigaScheda(const std::vector<RigaSchedaSconti>& righe, const ChiaviArticolo& a) {
    const RigaSchedaSconti* scelta = nullptr;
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

const QStringList& ColonneCampiScheda() {
    static const QStringList c = {"LISTINO", "SIGLA",  "FAMSCO", "FAMSTAT", "ARTICOLO", "SC1",   "SC2",    "SC3",
                                  "SC4",     "SC5",    "SCACC",  "SUBSTBASE", "NEWBASE", "SCE1", "SCE2",   "SCE3",
                                  "SCE4",    "SCE5",   "SCEACC", "SUBSTEXTRA", "NEWNETTISSIMO", "RIC1", "RIC2",
                                  "RIC3",    "RIC4",   "RIC5",   "RICACC", "NEWRICARICATO"};
    return c;
}

bool NomeSchedaUsabileInCampi(const QString& nome) {
    if (nome.isEmpty() || nome.size() > 25) return false;
    for (QChar c : nome) {
        const ushort u = c.unicode();
        const bool lettera = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (!lettera && !(u >= '0' && u <= '9') && u != '_') return false;
    }
    return !(nome[0].unicode() >= '0' && nome[0].unicode() <= '9');
}

bool NomeSchedaValido(const QString& nome) {
    return NomeSchedaUsabileInCampi(nome) && !nome.startsWith(QLatin1String("__"));
}

PrezziSchedaSelezione CalcolaPrezziSelezione(double przPubblico, double przNettoBase, double sceaccArticolo,
                                             const ValoriSchedaSelezione& s) {
    const QString v = QStringLiteral("v"), meno = QStringLiteral("-"), piu = QStringLiteral("+");
    PrezziSchedaSelezione r;
    double p = s.substBase == QLatin1String("S") ? przPubblico : przNettoBase;
    p = ApplicaPercentuale(meno, 2, v, s.scacc, p);
    r.newBase = p;
    if (s.substExtra == QLatin1String("N")) p = ApplicaPercentuale(meno, 2, v, sceaccArticolo, p);
    p = ApplicaPercentuale(meno, 2, v, s.sceacc, p);
    r.newNettissimo = p;
    p = ApplicaPercentuale(piu, 2, v, s.ric1, p);
    p = ApplicaPercentuale(piu, 2, v, s.ric2, p);
    p = ApplicaPercentuale(piu, 2, v, s.ric3, p);
    r.newRicaricato = p;
    return r;
}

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
        if (e.substBase == QLatin1String("S")) {
            for (double& x : e.sBaseLis) x = 0;
            e.sBaseLisAcc = 0;
        }
        if (e.substExtra == QLatin1String("S")) {
            for (double& x : e.sExtraLis) x = 0;
            e.sExtraLisAcc = 0;
        }
        double p = a.przPubblico;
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
    if (e.prezzoVendita == 0) e.prezzoVendita = e.przPubblico;
    return e;
}
