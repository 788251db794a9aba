// The wholesaler's discounts and net prices: the four files downloaded, read into TMemSconti
// (general rows of the user's list code, overridden by the customer's rows, plus a fallback
// row) and uploaded into TABSCO<edition>.
#include "update/UListiniDaAggiornareBrenti_Import.h"

#include "database/UBulkUpload.h"
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UInternet.h"
#include "database/UTabelleListino.h"
#include "database/UTextStream.h"
#include "platform/data/SqlQuery.h"
#include "platform/net/HttpClient.h"
#include "platform/sys/EventPump.h"
#include "update/UEsitoFile.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <vector>

namespace kelvara {

namespace {

kv::HttpOptions opzioniSconti() {
    kv::HttpOptions o = OpzioniInternet();
    o.userAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";
    o.followRedirects = true;
    return o;
}

// The customer code names files and addresses: only letters, digits, "_" and "-" pass.
bool codiceClienteValido(const QString& c) {
    for (QChar ch : c)
        if (!(ch.isLetterOrNumber() && ch.unicode() < 128) && ch != u'_' && ch != u'-') return false;
    return true;
}

} // namespace

QString TImportaBrenti::NomeFileServerSconti(const QString& file) const {
    const QString nome = QFileInfo(file).fileName();
    if (nome == QLatin1String("~J~TEMP.txt")) return QStringLiteral("JO00000.txt");
    if (nome == QLatin1String("~PN~TEMP.txt")) return QStringLiteral("JPN000000.txt");
    if (nome.startsWith(QLatin1String("~J~"))) return QStringLiteral("JO") + nome.mid(3);
    if (nome.startsWith(QLatin1String("~PN~"))) return QStringLiteral("JPN") + nome.mid(4);
    return nome;
}

bool TImportaBrenti::GetFilesScontiPrezziNettiBrenti(QString& nf1, QString& nf2, QString& nf3, QString& nf4) {
    LastErrorSconti.clear();
    const QString cliente = dm_.CODCLIBRENTI.trimmed();
    nf1 = base_ + QStringLiteral("/~J~TEMP.txt");
    nf2 = base_ + QStringLiteral("/~J~") + cliente + QStringLiteral(".txt");
    nf3 = base_ + QStringLiteral("/~PN~TEMP.txt");
    nf4 = base_ + QStringLiteral("/~PN~") + cliente + QStringLiteral(".txt");
    for (const QString& f : {nf1, nf2, nf3, nf4}) {
        if (QFileInfo::exists(f)) QFile::remove(f);
        if (QFileInfo::exists(f)) {
            LastErrorSconti = QStringLiteral("Impossibile eliminare ") + f;
            return false;
        }
    }
    kv::pumpEvents(true);
    bool ok = dm_.SetBrentiFolders();
    _dim_totale = 0;
    const bool conCliente = !cliente.isEmpty() && codiceClienteValido(cliente);
    const QString scontiCliente = conCliente ? dm_.FSCONTICLIENTE + cliente + QStringLiteral(".txt") : QString();
    const QString nettiCliente = conCliente ? dm_.FPREZZINETTICLIENTE + cliente + QStringLiteral(".txt") : QString();

    // Which locations answer, asked once per location. The general files must arrive; a
    // customer's file may be missing on the server (a customer without discounts of his own:
    // 404), but a location that does not answer, or answers with an error, fails the download
    // (the discounts would be incomplete).
    struct Voce {
        QString url, file;
        bool obbligatorio = false;
        bool risponde = false;
    };
    Voce voci[] = {{dm_.FSCONTI, nf1, true}, {dm_.FPREZZINETTI, nf3, true}, {scontiCliente, nf2}, {nettiCliente, nf4}};
    auto manca = [&](const Voce& v, const QString& motivo) {
        ok = false;
        if (LastErrorSconti.isEmpty()) LastErrorSconti = NomeFileServerSconti(v.file) + QStringLiteral(": ") + motivo;
    };
    for (Voce& v : voci) {
        if (v.url.isEmpty()) continue;
        kv::HttpClient c(OpzioniInternet());
        const kv::HttpResult h = c.head(UrlConSchema(v.url));
        v.risponde = h.completed && (h.status == 200 || h.status == 302);
        if (v.risponde) continue;
        const bool assente = h.completed && (h.status == 404 || h.status == 410);
        if (v.obbligatorio || !assente)
            manca(v, !h.completed ? (h.error.isEmpty() ? QStringLiteral("il server non risponde") : h.error)
                                  : QStringLiteral("HTTP %1").arg(h.status));
    }

    // The bar's maximum grows by the length each answer announces (the client gives no length
    // for a HEAD, and each location has already been asked once).
    posSconti_ = 0;
    sconti(0, _dim_totale);

    for (const Voce& v : voci) {
        if (!v.risponde) continue;
        _last_progress = 0;
        kv::HttpClient c(opzioniSconti());
        c.onBegin = [this](qint64 atteso) {
            if (atteso > 0) _dim_totale += atteso;
            sconti(posSconti_, _dim_totale);
        };
        c.onProgress = [this](qint64 soFar, qint64) { IdHTTP1Work(soFar); };
        const kv::HttpResult r = c.get(UrlConSchema(v.url), v.file);
        if (!r.completed || r.status >= 300 || !r.saved)
            manca(v, r.error.isEmpty() ? QStringLiteral("HTTP %1").arg(r.status) : r.error);
    }
    return ok;
}

void TImportaBrenti::IdHTTP1Work(qint64 AWorkCount) {
    posSconti_ += AWorkCount - _last_progress;
    _last_progress = AWorkCount;
    sconti(posSconti_, _dim_totale);
    kv::pumpEvents();
}

namespace {

// A code field that may be blank (class, list code, customer).
bool codiceOVuoto(const QString& campo) { return campo.trimmed().isEmpty() || CampoCodiceValido(campo); }

} // namespace

bool RigaScontoNelTracciato(const QString& riga, int tipo) {
    if (tipo >= 2) {
        const QString flag = CampoRiga(riga, 41, 1).trimmed();
        return CampoCodiceValido(CampoRiga(riga, 1, 9)) && codiceOVuoto(CampoRiga(riga, 10, 10)) &&
               codiceOVuoto(CampoRiga(riga, 20, 2)) && CampoNumericoValido(CampoRiga(riga, 22, 14)) &&
               CampoNumericoValido(CampoRiga(riga, 36, 5)) && (flag.isEmpty() || flag.at(0).isLetter());
    }
    if (!CampoCodiceValido(CampoRiga(riga, 1, 6)) || !codiceOVuoto(CampoRiga(riga, 7, 2)) ||
        !codiceOVuoto(CampoRiga(riga, 9, 2)) || !codiceOVuoto(CampoRiga(riga, 11, 10)))
        return false;
    for (int da = 61; da <= 81; da += 5)
        if (!CampoNumericoValido(CampoRiga(riga, da, 5))) return false;
    return true;
}

void TImportaBrenti::rigaSconto(const QString& riga, int tipo, TEsitoFile& esito) {
    const bool netto = tipo >= 2;
    // A line that is not of the file's layout (a web page served in its place, a fragment) makes
    // no discount row; a blank line is nothing at all.
    if (riga.trimmed().isEmpty()) return;
    if (!RigaScontoNelTracciato(riga, tipo)) {
        esito.Scartata();
        return;
    }
    const QString lis = netto ? CampoRiga(riga, 20, 2) : CampoRiga(riga, 9, 2);
    const bool generale = tipo == 0 || tipo == 2;
    esito.Riga(!generale || lis == dm_.LISUTENTEBRENTI);
    if (generale && lis != dm_.LISUTENTEBRENTI) return;
    const QString codfor = netto ? QStringLiteral("0000") + CampoRiga(riga, 1, 9) : CampoRiga(riga, 1, 6);
    const QString codsco = netto ? QStringLiteral("SYS") : CampoRiga(riga, 7, 2);
    kv::MemTable& t = TMemSconti;
    bool modifica = false;
    if (tipo == 1 || tipo == 3) {
        const auto it = indice_.constFind(chiave(codfor, codsco));
        if (it != indice_.constEnd() && t.gotoBookmark(it.value())) modifica = true;
    }
    if (modifica) t.edit();
    else t.append();
    t.setValue(QStringLiteral("TIPO"), (tipo == 1 || tipo == 3) ? 1 : 0);
    t.setValue(QStringLiteral("CODFOR"), codfor);
    t.setValue(QStringLiteral("CODSCO"), codsco);
    t.setValue(QStringLiteral("LIS"), lis);
    if (netto) {
        t.setValue(QStringLiteral("CODCLI"), CampoRiga(riga, 10, 10));
        t.setValue(QStringLiteral("DESCSCO"), QStringLiteral("ARTICOLI A PREZZO FISSO"));
        for (const char* sc : {"SC1", "SC2", "SC3", "SC4", "SC5"}) t.setValue(QLatin1String(sc), 0.0);
        t.setValue(QStringLiteral("PREZZO"), TestoInNumero(CampoRiga(riga, 22, 14), 1));
        t.setValue(QStringLiteral("MOLT"), ArrotondaPari(TestoInNumero(CampoRiga(riga, 36, 5), 1)));
        t.setValue(QStringLiteral("APPLY_EXTRA"), CampoRiga(riga, 41, 1).trimmed());
    } else {
        t.setValue(QStringLiteral("CODCLI"), CampoRiga(riga, 11, 10));
        // The description is cut from the line trimmed and upper-cased.
        t.setValue(QStringLiteral("DESCSCO"), CampoRiga(riga.trimmed().toUpper(), 21, 40).trimmed());
        int da = 61;
        for (const char* sc : {"SC1", "SC2", "SC3", "SC4", "SC5"}) {
            t.setValue(QLatin1String(sc), TestoInNumero(CampoRiga(riga, da, 5), 2));
            da += 5;
        }
        t.setValue(QStringLiteral("APPLY_EXTRA"), QString());
    }
    if (t.text(QStringLiteral("APPLY_EXTRA")).isEmpty()) t.setValue(QStringLiteral("APPLY_EXTRA"), QStringLiteral("T"));
    t.post();
    if (!modifica && indiceAttivo_) {
        const QString k = chiave(codfor, codsco);
        if (!indice_.contains(k)) indice_.insert(k, t.bookmark());
    }
}

bool TImportaBrenti::leggiFileSconti(const QString& nome, int tipo, qint64& contatore, qint64 stima,
                                     TEsitoFile& esito) {
    if (nome.isEmpty() || !QFileInfo::exists(nome)) return true;
    TTextStream s(nome);
    while (!s.Eof() && !annullato()) {
        const QString riga = s.ReadLn();
        ++contatore;
        rigaSconto(riga, tipo, esito);
        sconti(contatore, stima);
        kv::pumpEvents();
    }
    return s.Eof();
}

int TImportaBrenti::ImportaScontiPrezziNettiBrenti(const QString& sco_0, const QString& sco_cli, const QString& pn,
                                                   const QString& pn_cli) {
    int risultato = 0;
    LastErrorSconti.clear();
    TMemSconti.close();
    TMemSconti.open();
    TMemSconti.beforePost = [](kv::MemTable& t) {
        t.setValue(QStringLiteral("SCACC"),
                   ScontoComposto(t.number(QStringLiteral("SC1")), t.number(QStringLiteral("SC2")),
                                  t.number(QStringLiteral("SC3")), t.number(QStringLiteral("SC4")),
                                  t.number(QStringLiteral("SC5")), 0));
    };
    indice_.clear();
    if (DidascaliaSconti) DidascaliaSconti(QStringLiteral("Elaborazione tabelle di sconto (2/2)..."));
    indiceAttivo_ = false;

    qint64 stima = 0;
    QString inLettura; // the file being measured or read
    try {
        for (const QString& f : {sco_0, sco_cli, pn, pn_cli}) {
            if (f.isEmpty() || !QFileInfo::exists(f)) continue;
            inLettura = f;
            TTextStream s(f);
            const qint64 l = s.ReadLn().size();
            if (l == 0) throw std::runtime_error("prima riga vuota");
            stima += s.Size() / l;
        }
    } catch (const std::exception& e) {
        indiceAttivo_ = true;
        LastErrorSconti = NomeFileServerSconti(inLettura) + QStringLiteral(": ") + QString::fromUtf8(e.what());
        TMemSconti.close();
        return 2;
    }
    sconti(0, stima);
    qint64 contatore = 0;
    // Every file must be read to its end: a file stopped half way (interrupted, unreadable)
    // leaves the table as it was, since a partial table would price brands without their
    // discounts.
    // What each file must hold to replace the table: the general discounts rows of the user's
    // list code, every other file (when it arrived) rows of its layout.
    std::vector<TEsitoFile> esiti;
    auto leggi = [&](const QString& f, int tipo) {
        if (risultato != 0) return;
        inLettura = f;
        // (A user without a list code takes no general row: the file then needs rows of its layout.)
        const bool conListino = tipo == 0 && !dm_.LISUTENTEBRENTI.trimmed().isEmpty();
        TEsitoFile esito(NomeFileServerSconti(f), conListino ? GenereRiga::Listino : GenereRiga::Tracciato,
                         dm_.LISUTENTEBRENTI);
        const bool letto = leggiFileSconti(f, tipo, contatore, stima, esito);
        if (letto && !f.isEmpty() && QFileInfo::exists(f)) esiti.push_back(esito);
        if (!letto) {
            risultato = annullato() ? 1 : 2;
            LastErrorSconti = NomeFileServerSconti(f) + (risultato == 1 ? QStringLiteral(": lettura interrotta")
                                                                          : QStringLiteral(": lettura non completata"));
        }
    };
    try {
        leggi(sco_0, 0);
        leggi(pn, 2);
        // The index, switched off for the large general files, is built once for the customer's.
        indiceAttivo_ = true;
        indice_.clear();
        const int fCod = TMemSconti.fieldIndex(QStringLiteral("CODFOR"));
        const int fSco = TMemSconti.fieldIndex(QStringLiteral("CODSCO"));
        for (int i = 0; i < TMemSconti.storedRowCount(); ++i) {
            const QString k = chiave(TMemSconti.storedValue(i, fCod).toString(), TMemSconti.storedValue(i, fSco).toString());
            if (!indice_.contains(k)) indice_.insert(k, TMemSconti.storedBookmark(i));
        }
        leggi(sco_cli, 1);
        leggi(pn_cli, 3);
    } catch (const std::exception& e) {
        risultato = 2;
        LastErrorSconti = NomeFileServerSconti(inLettura) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
    indiceAttivo_ = true;
    // A file that yielded nothing of what it must hold (a web page in place of the general
    // discounts would empty the table) replaces nothing either.
    if (risultato == 0)
        for (const TEsitoFile& e : esiti)
            if (!e.Sostituisce()) {
                risultato = 2;
                LastErrorSconti = e.Messaggio();
                break;
            }
    // A failure uploads nothing: TABSCO and its dates stay as they were, and TMemSconti is
    // closed so that no brand is priced from it.
    auto rinuncia = [&](int codice) {
        TMemSconti.close();
        sconti(stima, stima);
        kv::pumpEvents();
        return codice;
    };
    if (risultato != 0) return rinuncia(risultato);

    // The fallback row.
    TMemSconti.append();
    for (const char* c : {"CODFOR", "CODSCO", "LIS", "CODCLI"}) TMemSconti.setValue(QLatin1String(c), QStringLiteral("SYS"));
    TMemSconti.setValue(QStringLiteral("DESCSCO"), QString());
    for (const char* sc : {"SC1", "SC2", "SC3", "SC4", "SC5"}) TMemSconti.setValue(QLatin1String(sc), 0.0);
    TMemSconti.setValue(QStringLiteral("MOLT"), 0);
    TMemSconti.setValue(QStringLiteral("APPLY_EXTRA"), QString());
    TMemSconti.post();
    indice_.insert(chiave(QStringLiteral("SYS"), QStringLiteral("SYS")), TMemSconti.bookmark());

    static const QStringList campi = {QStringLiteral("CODFOR"), QStringLiteral("CODSCO"), QStringLiteral("LIS"),
                                      QStringLiteral("DESCSCO"), QStringLiteral("SC1"), QStringLiteral("SC2"),
                                      QStringLiteral("SC3"), QStringLiteral("SC4"), QStringLiteral("SC5"),
                                      QStringLiteral("SCACC"), QStringLiteral("TIPO"), QStringLiteral("PREZZO"),
                                      QStringLiteral("MOLT"), QStringLiteral("DATAULT"), QStringLiteral("APPLY_EXTRA")};
    // The table is emptied and written in one transaction: when that cannot be committed the
    // earlier table stays, and the run is told.
    const QString tabella = QStringLiteral("TABSCO") + edizione();
    const EsitoUpload caricato =
        UploadTabella(db_, TMemSconti, tabella, campi, campi, QStringLiteral("(CODFOR, CODSCO)"), true, BarraUpload);
    if (!caricato.confermato) {
        LastErrorSconti = tabella + QStringLiteral(": scrittura non riuscita ") +
                          (caricato.errore.isEmpty() ? db_.lastError() : caricato.errore);
        return rinuncia(2);
    }
    sconti(stima, stima);
    TMemSconti.clearFilter();
    TMemSconti.first();
    kv::pumpEvents();
    return risultato;
}

bool TImportaBrenti::CaricaScontiDaDatabase(QObject* barra, QObject* etichetta) {
    LastErrorSconti.clear();
    TMemSconti.close();
    TMemSconti.beforePost = nullptr;
    TMemSconti.open();
    OpzioniCaricaQuery o;
    o.barraEsterna = barra;
    o.didascalia = QStringLiteral("Caricamento sconti");
    o.controlloDidascalia = etichetta;
    o.senzaGauge = true;
    const QString tabella = QStringLiteral("TABSCO") + edizione();
    qint64 attese = -1;
    if (NomeTabellaValido(tabella)) {
        kv::SqlQuery c(db_, QStringLiteral("Select count(*) from ") + tabella);
        if (c.open() && !c.eof()) attese = c.value(0).toLongLong();
        c.close();
        if (!CaricaQueryInMemTable(QStringLiteral("Select * from ") + tabella, db_, TMemSconti, o)) attese = -1;
    }
    // Brands priced from a table read in part would lack their discounts.
    if (attese <= 0 || TMemSconti.recordCount() != attese) {
        LastErrorSconti = tabella + QStringLiteral(": lettura non completata");
        TMemSconti.close();
        return false;
    }
    TMemSconti.first();
    return true;
}

} // namespace kelvara
