/*
 * Generates reproducible article rows for tests and inserts them into partition tables.
 * GeneraArticoli derives the codes from the row index and the descriptions and prices from a
 * seeded mt19937. TabellaPartizione picks each row's table, and ScriviArticoli groups the rows by
 * table and writes each group through its own BatchWriter, stopping at the first error.
 */
#include "tests/support/ArticleFixture.h"

#include "platform/data/BatchWriter.h"

#include <algorithm>
#include <map>
#include <random>

namespace kvtest {

const QStringList& ParoleDescrizione() {
    static const QStringList p = {"CAVO",   "ROSSO",  "NERO",    "BLU",     "INTERRUTTORE", "PRESA", "SPINA",
                                  "TUBO",   "CORRUGATO", "SCATOLA", "DERIVAZIONE", "LAMPADA", "LED",  "PLAFONIERA",
                                  "RELE",   "MORSETTO", "QUADRO",  "MODULARE", "DIFFERENZIALE", "MAGNETOTERMICO"};
    return p;
}

// Either group name gives the prefix MET. A leading digit gives _0 and a leading letter gives _
// plus that letter: ("LISTINI_METEL", "abc") gives "MET_A" and ("X", "9z") gives "X_0". Anything
// else gives an empty name.
QString TabellaPartizione(const QString& gruppo, const QString& sigla) {
    const QString prefisso = (gruppo == QLatin1String("LISTINI_METEL") || gruppo == QLatin1String("MET"))
                                 ? QStringLiteral("MET")
                                 : gruppo;
    // Uppercasing accepts lowercase sigle; letters outside A..Z still give an empty name.
    const QChar c = sigla.isEmpty() ? QChar() : sigla[0].toUpper();
    if (c.isDigit()) return prefisso + QStringLiteral("_0");
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) return prefisso + QLatin1Char('_') + c;
    return {};
}

std::vector<ArticoloGenerato> GeneraArticoli(const QString& gruppo, const OpzioniArticoli& o) {
    // The same seed always produces the same rows.
    std::mt19937 rng(o.seme);
    std::vector<ArticoloGenerato> r;
    r.reserve(size_t(o.quanti));
    const QStringList& parole = ParoleDescrizione();
    for (int i = 0; i < o.quanti; ++i) {
        ArticoloGenerato a;
        // o.sigle must hold at least one entry, since the index is taken modulo its size.
        a.sigla = o.sigle[i % o.sigle.size()];
        // The letter advances once per full round of sigle. With two sigle, i = 5 gives 'C' and
        // then "0000005", so "C0000005".
        a.codice = QStringLiteral("%1%2").arg(QChar(int('A' + (i / int(o.sigle.size())) % 26))).arg(i, 7, 10, QLatin1Char('0'));
        a.siglacodice = a.sigla + a.codice;
        // i = 3 gives "K0000021".
        a.codice2 = QStringLiteral("K%1").arg(i * 7 % 1000003, 7, 10, QLatin1Char('0'));
        // "80" plus i * 13 + 1 padded to 11 digits makes 13 characters; i = 0 gives
        // "8000000000001". qint64 keeps the product from overflowing.
        a.ean = QStringLiteral("80%1").arg(qint64(i) * 13 + 1, 11, 10, QLatin1Char('0'));
        a.eanConfezione = QStringLiteral("90%1").arg(qint64(i) * 13 + 1, 11, 10, QLatin1Char('0'));
        // The order of the rng() calls fixes every value that follows for a given seed; reordering
        // them changes all generated rows.
        const int nParole = 2 + int(rng() % 3);
        QStringList d;
        for (int k = 0; k < nParole; ++k) d << parole[int(rng() % unsigned(parole.size()))];
        a.descrizione = d.join(QLatin1Char(' '));
        // max(1, ...) keeps a zero count from dividing by zero.
        a.codFamsco = QStringLiteral("F%1").arg(i % std::max(1, o.famiglieSconto));
        a.codFamstat = QStringLiteral("S%1").arg(i % std::max(1, o.famiglieStatistiche));
        // (1000 + 0..99999) / 100 gives prices from 10.00 to 1009.99. sc1 is 0, 10, 20, 30 or 40,
        // so a price of 100 with sc1 20 nets 80.
        a.przPubblico = double(1000 + int(rng() % 100000)) / 100.0;
        a.sc1 = double(int(rng() % 5) * 10);
        a.przNettoBase = a.przPubblico * (100 - a.sc1) / 100.0;
        a.tabella = TabellaPartizione(gruppo, a.sigla);
        r.push_back(std::move(a));
    }
    return r;
}

bool ScriviArticoli(kv::SqlDatabase& db, const std::vector<ArticoloGenerato>& righe, QString* errore) {
    // The map writes the tables in name order. The pointers point into `righe`, which must outlive
    // the loop.
    std::map<QString, std::vector<const ArticoloGenerato*>> perTabella;
    for (const ArticoloGenerato& a : righe) perTabella[a.tabella].push_back(&a);
    for (const auto& [tabella, lista] : perTabella) {
        // Rows whose sigla gives no table are skipped without an error.
        if (tabella.isEmpty()) continue;
        kv::BatchWriter w(db, QStringLiteral("INSERT INTO ") + tabella +
                                  QStringLiteral(" (SIGLACODICE, SIGLA, CODICE, CODICE2, EAN, EANCONFEZIONE, DESCRIZIONE, "
                                                 "UM, NPEZZI, PRZPUBBLICO, SC1, PRZNETTOBASE, SCE1, PRZNETTISSIMO, "
                                                 "COD_FAMSCO, COD_FAMSTAT, PRODUTTORE, IMMAGINI) VALUES (:SIGLACODICE, "
                                                 ":SIGLA, :CODICE, :CODICE2, :EAN, :EANCONFEZIONE, :DESCRIZIONE, :UM, "
                                                 ":NPEZZI, :PRZPUBBLICO, :SC1, :PRZNETTOBASE, :SCE1, :PRZNETTISSIMO, "
                                                 ":COD_FAMSCO, :COD_FAMSTAT, :PRODUTTORE, :IMMAGINI)"));
        w.setTypesFromTable(tabella);
        // Failed rows are not skipped, so the first bad row ends the write with its error.
        w.setSkipFailedRows(false);
        if (!w.begin()) {
            if (errore) *errore = w.lastError();
            return false;
        }
        for (const ArticoloGenerato* a : lista) {
            // Values follow the column order above; PRZNETTISSIMO reuses przNettoBase and IMMAGINI
            // is 0.
            if (!w.addRow({a->siglacodice, a->sigla, a->codice, a->codice2, a->ean, a->eanConfezione, a->descrizione,
                           QStringLiteral("PZ"), 1, a->przPubblico, a->sc1, a->przNettoBase, a->sce1, a->przNettoBase,
                           a->codFamsco, a->codFamstat, QStringLiteral("PRODUTTORE ") + a->sigla, 0})) {
                if (errore) *errore = w.lastError();
                return false;
            }
        }
        if (!w.finish()) {
            if (errore) *errore = w.lastError();
            return false;
        }
    }
    return true;
}

} // namespace kvtest
