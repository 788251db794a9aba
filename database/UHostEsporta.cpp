// The sheet-row cache of the host exports: PrezzatoreExport, which reads a sheet's rows once
// per group and remembers the row chosen per manufacturer code and families. The layouts of
// EstraiConScheda are in UHostEsporta_Tracciati.cpp, the bulk pricing in UHostEsporta_Massivo.cpp.
#include "database/UHostEsporta.h"

#include "database/UDMQuillon_Selezione.h"

#include <QSet>
#include <unordered_map>

namespace kelvara {
namespace {

ArticoloExport articoloDa(const kv::DataSet& d) {
    ArticoloExport a;
    a.przPubblico = d.number(QStringLiteral("PRZPUBBLICO"));
    a.przNettoBase = d.number(QStringLiteral("PRZNETTOBASE"));
    a.przNettissimo = d.number(QStringLiteral("PRZNETTISSIMO"));
    static const QString sc[] = {"SC1", "SC2", "SC3", "SC4", "SC5"};
    static const QString sce[] = {"SCE1", "SCE2", "SCE3", "SCE4", "SCE5"};
    for (int i = 0; i < 5; ++i) {
        a.sc[i] = d.number(sc[i]);
        a.sce[i] = d.number(sce[i]);
    }
    a.scacc = d.number(QStringLiteral("SCACC"));
    a.sceacc = d.number(QStringLiteral("SCEACC"));
    return a;
}

ChiaviArticolo chiaviDa(const kv::DataSet& d) {
    return {d.text(QStringLiteral("SIGLA")), d.text(QStringLiteral("COD_FAMSCO")), d.text(QStringLiteral("COD_FAMSTAT")),
            d.text(QStringLiteral("SIGLACODICE"))};
}

} // namespace

// The rows of a sheet for one group, and the row chosen for each manufacturer code and pair of
// families already seen.
struct PrezzatoreExport::Regole {
    struct Chiave {
        QString sigla, famsco, famstat;
        bool operator==(const Chiave&) const = default;
    };
    struct HashChiave {
        size_t operator()(const Chiave& k) const noexcept { return qHashMulti(0, k.sigla, k.famsco, k.famstat); }
    };
    // Up to this many rows a scan costs less than the look-up.
    static constexpr size_t kRigheSenzaMemoria = 8;

    std::vector<RigaSchedaSconti> righe;
    QSet<QString> articoli; // SIGLACODICE named by a row
    std::unordered_map<Chiave, const RigaSchedaSconti*, HashChiave> scelte;

    explicit Regole(std::vector<RigaSchedaSconti> r) : righe(std::move(r)) {
        for (const RigaSchedaSconti& x : righe)
            if (!x.articolo.isEmpty()) articoli.insert(x.articolo);
    }
    const RigaSchedaSconti* scegli(const ChiaviArticolo& a) {
        // A row that names the article, or an article without a code (which every row naming no
        // article would name), depends on more than the code and the families.
        if (righe.size() <= kRigheSenzaMemoria || a.siglacodice.isEmpty() || articoli.contains(a.siglacodice))
            return ScegliRigaScheda(righe, a);
        Chiave k{a.sigla, a.famsco, a.famstat};
        const auto it = scelte.find(k);
        if (it != scelte.end()) return it->second;
        const RigaSchedaSconti* r = ScegliRigaScheda(righe, a);
        scelte.emplace(std::move(k), r);
        return r;
    }
};

PrezzatoreExport::Regole& PrezzatoreExport::regole(const QString& gruppo) {
    auto it = regole_.find(gruppo);
    if (it == regole_.end())
        it = regole_.emplace(gruppo, std::make_shared<Regole>(LeggiRigheScheda(db_, scheda_, gruppo))).first;
    return *it->second;
}

const RigaSchedaSconti* PrezzatoreExport::riga(const ChiaviArticolo& chiavi, const QString& gruppo) {
    if (scheda_.isEmpty() || gruppo.isEmpty()) return nullptr;
    return regole(gruppo).scegli(chiavi);
}

PrezziExport PrezzatoreExport::prezza(const ArticoloExport& a, const ChiaviArticolo& chiavi, const QString& gruppo) {
    return CalcolaPrezziExport(a, riga(chiavi, gruppo));
}

PrezziExport PrezzatoreExport::prezza(const kv::DataSet& articolo, const QString& gruppo) {
    return prezza(articoloDa(articolo), chiaviDa(articolo), gruppo);
}

} // namespace kelvara
