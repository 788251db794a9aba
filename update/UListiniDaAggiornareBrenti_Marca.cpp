// One brand's price file ("VOVAZ" + brand + ".txt") into the partitions of "LISTINO_" + edition,
// each line an article record priced with the customer's discounts and net prices.
#include "update/UListiniDaAggiornareBrenti_Import.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UFunzioniUtili_Query.h"
#include "database/UTabelleListino.h"
#include "database/UTextStream.h"
#include "platform/data/BatchWriter.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/EventPump.h"
#include "update/UEsitoFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace kelvara {

namespace {

constexpr int kDimensioneArray = 500;

// A brand code names a file and an address: letters and digits only (and "_" or "-" after the first).
bool marcaValida(const QString& marca) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]*$"));
    return re.match(marca).hasMatch();
}

QString gruppoEdizione(const QString& ed) { return QStringLiteral("LISTINO_") + ed; }

} // namespace

void TImportaBrenti::GetFileMarcaBrenti(const QString& marca, QString& nf, int record_idx, int col_idx) {
    nf = QStringLiteral("ERR");
    if (!marcaValida(marca)) return;
    const QString dest = base_ + QStringLiteral("/VOVAZ") + marca + QStringLiteral(".txt");
    if (!dm_.SetBrentiFolders()) return;
    if (download_.DoDownload(dm_.FLISTINO + marca + QStringLiteral(".txt"), dest, TargetGriglia, TDownload::pbGriglia, {},
                             record_idx, col_idx) &&
        QFileInfo::exists(dest))
        nf = dest;
}

void TImportaBrenti::PreparaScontiMarca(const QStringList& produttori) {
    TMemSconti2.close();
    TMemSconti2.open();
    indice2_.clear();
    QStringList segnaposto;
    QVariantList valori;
    for (const QString& p : produttori) {
        segnaposto << QStringLiteral(":P%1").arg(valori.size());
        valori << p.trimmed();
    }
    QString sql = QStringLiteral("select * from DATASET where trim(CODSCO) = 'SYS'");
    if (!segnaposto.isEmpty()) sql += QStringLiteral(" or trim(CODFOR) in (") + segnaposto.join(QStringLiteral(", ")) + u')';
    if (TMemSconti.isOpen()) FiltraMemTable(TMemSconti, TMemSconti2, sql, valori);
    const int fCod = TMemSconti2.fieldIndex(QStringLiteral("CODFOR"));
    const int fSco = TMemSconti2.fieldIndex(QStringLiteral("CODSCO"));
    for (int i = 0; i < TMemSconti2.storedRowCount(); ++i) {
        const QString k = chiave(TMemSconti2.storedValue(i, fCod).toString(), TMemSconti2.storedValue(i, fSco).toString());
        if (!indice2_.contains(k)) indice2_.insert(k, TMemSconti2.storedBookmark(i));
    }
}

bool RigaMarcaValida(const QString& riga, const QString& marca) {
    // The fields beyond the end of a short line read as blanks (CampoRiga); only the key fields
    // must be there.
    if (CampoRiga(riga, 10, 2).toUpper().trimmed() != marca.toUpper().trimmed()) return false;
    const QString prezzo = CampoRiga(riga, 83, 14);
    return !CampoRiga(riga, 1, 9).trimmed().isEmpty() && !CampoRiga(riga, 15, 20).trimmed().isEmpty() &&
           !prezzo.trimmed().isEmpty() && CampoNumericoValido(prezzo);
}

QVariantList TImportaBrenti::RecordDaRiga(const QString& riga, const QString& produttore) {
    auto campo = [&](int da, int n, bool maiuscolo) {
        const QString v = CampoRiga(riga, da, n);
        return (maiuscolo ? v.toUpper() : v).trimmed();
    };
    const QString articolo = campo(1, 9, true);
    const QString marca = campo(10, 2, true);
    const QString metel = campo(12, 3, true);
    const QString codice = campo(15, 20, true);
    const QString descrizione = campo(35, 40, false);
    const QString codfor = campo(75, 6, false);
    const QString codsco = campo(81, 2, false);
    const double listino = TestoInNumero(campo(83, 14, false), 1);
    const double multiplo = TestoInNumero(campo(97, 5, false), 1);
    const QString iva = campo(102, 4, true);
    const QString um = campo(106, 2, false);
    const double minimo = TestoInNumero(campo(108, 5, false), 1);
    const QString ean = campo(113, 13, true);
    const QString stato = campo(126, 2, true);

    // The discount row: the article's net price, else its family's discount, else the fallback.
    kv::MemTable& t = TMemSconti2;
    auto vai = [&](const QString& a, const QString& b) {
        const auto it = indice2_.constFind(chiave(a, b));
        return it != indice2_.constEnd() && t.gotoBookmark(it.value());
    };
    bool trovato = vai(QStringLiteral("0000") + articolo, QStringLiteral("SYS"));
    bool netto = trovato && t.number(QStringLiteral("PREZZO")) != 0;
    if (!trovato) trovato = vai(codfor, codsco);
    if (!trovato) trovato = vai(QStringLiteral("SYS"), QStringLiteral("SYS"));
    double sc[5] = {0, 0, 0, 0, 0};
    double prezzoNetto = 0;
    int molt = 0;
    QString famsco, applyExtra;
    if (trovato) {
        famsco = t.text(QStringLiteral("DESCSCO"));
        prezzoNetto = t.number(QStringLiteral("PREZZO"));
        molt = t.integer(QStringLiteral("MOLT"));
        applyExtra = t.text(QStringLiteral("APPLY_EXTRA")).trimmed();
        if (!netto)
            for (int i = 0; i < 5; ++i) sc[i] = t.number(QStringLiteral("SC%1").arg(i + 1));
    }
    const double scacc = netto ? 0.0 : ScontoComposto(sc[0], sc[1], sc[2], sc[3], sc[4], 0);
    double przNettoBase = 0;
    if (netto) {
        if (applyExtra == QLatin1String("F")) {
            przNettoBase = prezzoNetto;
        } else {
            // The customer's own discount of the article's family.
            double famiglia = 0;
            if (vai(codfor, codsco) && t.integer(QStringLiteral("TIPO")) == 1 &&
                t.text(QStringLiteral("APPLY_EXTRA")).trimmed() != QLatin1String("F"))
                famiglia = t.number(QStringLiteral("SCACC"));
            przNettoBase = ApplicaPercentuale(QStringLiteral("-"), 2, QStringLiteral("v"), famiglia, prezzoNetto);
        }
    } else {
        przNettoBase = ApplicaPercentuale(QStringLiteral("-"), 2, QStringLiteral("v"), scacc, listino);
    }

    QVariantList r;
    r.reserve(NumeroCampiArticolo);
    for (const CampoArticolo& c : RecordArticolo) {
        if (c.tipo == kv::FieldType::Date) r << QVariant();
        else if (kv::isNumeric(c.tipo)) r << QVariant(0);
        else r << QVariant(QString());
    }
    auto set = [&](const char* nome, const QVariant& v) { r[IndiceCampoArticolo(QLatin1String(nome))] = v; };
    set("SIGLACODICE", marca + codice);
    set("SIGLA", marca);
    set("CODICE", codice);
    set("CODICE2", (metel.isEmpty() ? marca : metel) + codice);
    set("EAN", ean);
    set("EANCONFEZIONE", QStringLiteral("0000") + articolo);
    set("DESCRIZIONE", descrizione);
    set("UM", um);
    set("NPEZZI", (netto && molt > 0) ? molt : ArrotondaPari(multiplo));
    set("PRZPUBBLICO", listino);
    for (int i = 0; i < 5; ++i) set(QStringLiteral("SC%1").arg(i + 1).toLatin1().constData(), sc[i]);
    set("SCACC", scacc);
    set("PRZNETTOBASE", przNettoBase);
    set("PRZNETTISSIMO", przNettoBase);
    set("QTARAEE", ArrotondaPari(minimo));
    set("RAEEVISIBLE", QStringLiteral("N"));
    set("ULTAGGIORNAMENTO", oggi());
    set("COD_FAMSCO", codfor + codsco);
    set("FAMSCO", famsco);
    set("PRODUTTORE", produttore);
    set("CATEGORIE_MERC", iva);
    set("VALRAME", double(ArrotondaPari(multiplo)));
    set("VALUTA", QStringLiteral("EUR"));
    set("STATO", StatoArticoloBrenti(stato));
    return r;
}

bool TImportaBrenti::ImportaMarcaBrenti(const QString& marca, const QString& nf, int record_idx, int col_idx) {
    RigheLette = RigheScritte = RigheScartate = RigheIgnorate = RigheDoppie = 0;
    LastErrorMarca.clear();
    TEsitoFile esito(QStringLiteral("VOVAZ") + marca + QStringLiteral(".txt"), GenereRiga::Marca, marca);
    // No brand is priced without the customer's discount table.
    if (!TMemSconti.isOpen()) return false;
    const QString ed = edizione();
    const QString aziende = QStringLiteral("AZIENDE") + ed;
    if (!NomeTabellaValido(aziende)) return false;
    // 1. The brand's companies: their producer codes and the company name.
    QStringList produttori;
    QString produttore;
    {
        kv::SqlQuery q(db_, QStringLiteral("select SIGLA3, RAGSOC from ") + aziende + QStringLiteral(" where SIGLA1 = :M"));
        q.bindValue(QStringLiteral("M"), marca);
        if (!q.open()) return false;
        for (bool r = q.first(); r && !q.eof(); r = q.next()) {
            produttori << q.text(QStringLiteral("SIGLA3"));
            produttore = q.text(QStringLiteral("RAGSOC"));
        }
        if (q.isError()) return false;
    }
    if (produttori.isEmpty()) return false;
    // 2. The discount rows of these producers and the net prices.
    PreparaScontiMarca(produttori);
    // 3. The partition of the brand.
    const QString gruppo = gruppoEdizione(ed);
    const QString tabella = GetNomeTabella(gruppo, marca);
    if (tabella.isEmpty()) return false;
    if (!EsisteTabella(db_, tabella)) CreaTabellaListino(db_, gruppo, ed);
    // The file is measured before the brand's rows go: an empty or unreadable file keeps them.
    std::unique_ptr<TTextStream> s;
    qint64 stima = 0;
    try {
        s = std::make_unique<TTextStream>(nf);
        const qint64 l = s->ReadLn().size();
        if (l == 0) return false;
        stima = s->Size() / l;
        s->Seek(0);
    } catch (...) {
        return false;
    }
    auto cella = [&](qint64 totale) {
        if (TargetGriglia)
            TargetGriglia->setCellPercent(record_idx, col_idx,
                                          stima > 0 ? int(std::min<qint64>(100, std::llround(double(totale) * 100.0 / double(stima)))) : 0);
    };

    // 4.-8. The brand's rows are replaced in one transaction: a failure keeps the old ones.
    const bool propria = !db_.inTransaction();
    if (propria && !db_.transaction()) return false;
    auto annulla = [&]() {
        if (propria && db_.inTransaction()) db_.rollback();
        return false;
    };
    {
        kv::SqlQuery d(db_, QStringLiteral("delete from ") + tabella + QStringLiteral(" where SIGLA = :M"));
        d.bindValue(QStringLiteral("M"), marca);
        if (!d.exec()) return annulla();
    }
    QStringList colonne, parametri;
    for (const CampoArticolo& c : RecordArticolo) {
        colonne << QLatin1String(c.nome);
        parametri << u':' + QLatin1String(c.nome);
    }
    // One row per article: a line that repeats an article replaces the earlier one.
    kv::BatchWriter w(db_, QStringLiteral("update or insert into ") + tabella + QStringLiteral(" (") +
                               colonne.join(QStringLiteral(", ")) + QStringLiteral(") values(") +
                               parametri.join(QStringLiteral(", ")) + QStringLiteral(") matching (SIGLACODICE)"));
    w.setTypesFromTable(tabella);
    w.setBlockSize(kDimensioneArray);
    w.setSkipFailedRows(true); // a row the database refuses is skipped
    if (!w.begin()) return annulla();
    cella(0);
    int nelBlocco = 0;
    QSet<QString> articoli;
    const int colonnaChiave = IndiceCampoArticolo(QStringLiteral("SIGLACODICE"));
    try {
        while (!s->Eof() && !annullato()) {
            const QString riga = s->ReadLn();
            ++RigheLette;
            if (riga.trimmed().isEmpty()) {
                kv::pumpEvents();
                continue; // a blank line makes no article
            }
            // Only whole records of this brand are articles of its list: a short line or a line
            // of another brand would land in this brand's partition under a code the next
            // import's delete never reaches.
            if (!RigaMarcaValida(riga, marca)) {
                ++RigheIgnorate;
                esito.Scartata();
                kv::pumpEvents();
                continue;
            }
            esito.Riga();
            const QVariantList record = RecordDaRiga(riga, produttore);
            const QString chiave = record.at(colonnaChiave).toString();
            if (articoli.contains(chiave)) ++RigheDoppie;
            else articoli.insert(chiave);
            ++nelBlocco;
            // A row refused for its own values is skipped inside; any other error stops the
            // writer and the brand keeps its earlier rows.
            if (!w.addRow(record)) break;
            if (nelBlocco == kDimensioneArray) {
                if (!w.flush()) break;
                nelBlocco = 0;
                cella(RigheLette);
            }
            kv::pumpEvents();
        }
    } catch (...) {
        return annulla();
    }
    // An import stopped half way would leave the brand with part of its list, dated as new:
    // the brand keeps its earlier rows instead and counts as not imported.
    if (!s->Eof()) {
        w.abort();
        return annulla();
    }
    // A file without one article of the brand (a web page, another brand's list) would leave
    // the brand with no rows, dated as new: the brand keeps its rows and counts as not imported.
    if (!esito.Sostituisce()) {
        LastErrorMarca = esito.Messaggio();
        w.abort();
        return annulla();
    }
    if (nelBlocco > 0) cella(RigheLette);
    const bool scritto = w.finish();
    RigheScritte = w.written();
    RigheScartate = w.failed();
    if (!scritto) return annulla();
    if (propria && !db_.commit()) return false;
    kv::pumpEvents(true);
    return true;
}

void TImportaBrenti::AttivaMarcaBrenti(const QString& marca) {
    try {
        const QString ed = edizione();
        const QString aziende = QStringLiteral("AZIENDE") + ed;
        if (!NomeTabellaValido(aziende)) return;
        kv::SqlQuery q(db_, QStringLiteral("select first 1 SIGLA1, SIGLA2, RAGSOC from ") + aziende +
                                QStringLiteral(" where SIGLA1 = :M"));
        q.bindValue(QStringLiteral("M"), marca);
        if (!q.open() || q.eof()) return;
        kv::SqlQuery e(db_, QStringLiteral(
            "update or insert into ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, TIPO, ULTIMOAGGIORNAMENTO, ZIPPATO, "
            "ESTENSIONEFILE, CONFIGURAZIONE, FILETIPO) values (:G, :S, :D, 'ONLIN', :U, '.ZIP', :E, '', '') "
            "matching (GRUPPO, SIGLA)"));
        e.bindValue(QStringLiteral("G"), gruppoEdizione(ed));
        e.bindValue(QStringLiteral("S"), q.text(QStringLiteral("SIGLA1")));
        e.bindValue(QStringLiteral("D"), q.text(QStringLiteral("RAGSOC")));
        e.bindValue(QStringLiteral("U"), QDate(2000, 1, 1));
        e.bindValue(QStringLiteral("E"), q.text(QStringLiteral("SIGLA2")));
        e.exec(); // an error is ignored
    } catch (...) {
    }
}

void TImportaBrenti::DataMarcaBrenti(const QString& marca, const QDate& data) {
    try {
        const QString ed = edizione();
        kv::SqlQuery e(db_, QStringLiteral("update ELENCOLIS set ULTIMOAGGIORNAMENTO = :D where SIGLA = :S and GRUPPO = :G"));
        e.bindValue(QStringLiteral("D"), data);
        e.bindValue(QStringLiteral("S"), marca);
        e.bindValue(QStringLiteral("G"), gruppoEdizione(ed));
        e.exec();
        const QString aziende = QStringLiteral("AZIENDE") + ed;
        if (!NomeTabellaValido(aziende)) return;
        kv::SqlQuery a(db_, QStringLiteral("update ") + aziende + QStringLiteral(" set ULTAGG = :D where SIGLA1 = :S"));
        a.bindValue(QStringLiteral("D"), data);
        a.bindValue(QStringLiteral("S"), marca);
        a.exec();
    } catch (...) {
    }
}

} // namespace kelvara
