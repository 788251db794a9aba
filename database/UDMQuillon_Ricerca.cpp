#include "database/UDMQuillon_Ricerca.h"

#include "database/UTabelleListino.h"

#include <limits>

namespace kelvara {

namespace {

QString maiuscoleAscii(const QString& s) {
    QString r = s;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 'a' + 'A');
    return r;
}

void sostituisciTutto(QString& t, const QString& vecchio, const QString& nuovo) {
    while (t.contains(vecchio)) t.replace(vecchio, nuovo);
}

// Cuts the first word off t: up to the first blank, "+" or "|"; the rest is trimmed.
QString estraiParola(QString& t) {
    int i = 0;
    while (i < t.size() && t[i] != u' ' && t[i] != u'+' && t[i] != u'|') ++i;
    const QString parola = t.left(i);
    t = i < t.size() ? t.mid(i + 1).trimmed() : QString();
    return parola;
}

// The literal beginning of a LIKE pattern, before its first wildcard.
QString inizioLetterale(const QString& codice) {
    int i = 0;
    while (i < codice.size() && codice[i] != u'%' && codice[i] != u'_') ++i;
    return codice.left(i);
}

// Widths of the columns the search compares values with.
constexpr int kLarghezzaCodice = 50;       // SIGLACODICE, CODICE2
constexpr int kLarghezzaDescrizione = 100; // DESCRIZIONE
// The widest parameter a statement takes (in UTF-8, the connection's character set, 8000
// characters stay within the 32765 bytes of a VARCHAR); a longer value cannot match a column of
// the article record and the search finds nothing.
constexpr int kLarghezzaMassima = 8000;

// The placeholder of a value compared with a column. Firebird gives the parameter the column's
// width and a longer value fails the whole statement ("string right truncation"): such a value
// goes in a parameter as wide as itself (rounded up to hundreds, so few statement texts arise).
QString segnaposto(const QString& nome, const QString& valore, int larghezzaColonna) {
    if (valore.size() <= larghezzaColonna) return QLatin1Char(':') + nome;
    const int larghezza = int((valore.size() + 99) / 100 * 100);
    return QStringLiteral("CAST(:%1 AS VARCHAR(%2))").arg(nome).arg(larghezza);
}

bool eBarcode(const QString& codice) {
    if (codice.size() != 13) return false;
    for (QChar c : codice)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

QStringList ParoleRicerca(const QString& filtro) {
    QString t = maiuscoleAscii(filtro.trimmed());
    t.replace(u'&', u'+');
    sostituisciTutto(t, QStringLiteral(" + "), QStringLiteral("+"));
    sostituisciTutto(t, QStringLiteral("+ "), QStringLiteral("+"));
    sostituisciTutto(t, QStringLiteral(" +"), QStringLiteral("+"));
    QStringList parole;
    while (true) {
        const QString p = estraiParola(t);
        if (p.isEmpty()) break;
        parole << p;
    }
    return parole;
}

bool CostruisciRicerca(const QString& listino, const QString& codiceDigitato, const QString& filtro, bool use_like,
                       bool usa_codice2, IstruzioniRicerca& out) {
    out = IstruzioniRicerca();
    QString codice = maiuscoleAscii(codiceDigitato.trimmed());
    const QString descrizione = filtro.trimmed();
    if (codice.isEmpty() && descrizione.isEmpty()) codice = kCodiceRicercaVuota;
    const QStringList parole = ParoleRicerca(filtro);

    QString condParole;
    for (int i = 0; i < parole.size(); ++i) {
        const QString nome = QStringLiteral("W%1").arg(i);
        condParole += QStringLiteral(" AND DESCRIZIONE CONTAINING ") + segnaposto(nome, parole[i], kLarghezzaDescrizione);
        out.parametri.emplace_back(nome, parole[i]);
    }
    bool troppoLungo = codice.size() > kLarghezzaMassima;
    for (const QString& p : parole) troppoLungo = troppoLungo || p.size() > kLarghezzaMassima;

    QStringList tutte;
    for (const QString& p : PartizioniListino()) {
        const QString t = GetNomeTabella(listino, p);
        if (t.isEmpty()) return false;
        tutte << t;
    }

    QString condizione;
    QString ordine;
    if (eBarcode(codiceDigitato)) {
        out.tipo = TipoRicerca::Barcode;
        out.tabelle = tutte;
        out.parametri.clear();
        out.parametri.emplace_back(QStringLiteral("B"), codiceDigitato);
        condizione = QStringLiteral("(EAN = :B OR EANCONFEZIONE = :B)");
    } else if (use_like || codice.isEmpty()) {
        out.tipo = TipoRicerca::Ovunque;
        out.tabelle = tutte;
        if (codice.isEmpty()) {
            condizione = QStringLiteral("SIGLACODICE IS NOT NULL");
        } else {
            const QString motivo = QLatin1Char('%') + codice + QLatin1Char('%');
            const QString l = segnaposto(QStringLiteral("L"), motivo, kLarghezzaCodice);
            out.parametri.emplace_back(QStringLiteral("L"), motivo);
            condizione = QStringLiteral("(SIGLACODICE LIKE ") + l + QStringLiteral(" OR CODICE2 LIKE ") + l +
                         QLatin1Char(')');
        }
        condizione += condParole;
        ordine = QStringLiteral(" ORDER BY 1");
    } else {
        // A pattern without wildcards is a plain beginning (STARTING WITH, which the indexes
        // serve); with wildcards its literal beginning narrows the rows the LIKE then checks.
        const QString inizio = inizioLetterale(codice);
        const bool soloInizio = inizio == codice;
        const QString motivo = codice + QLatin1Char('%');
        out.parametri.emplace_back(QStringLiteral("S"), inizio);
        if (!soloInizio) out.parametri.emplace_back(QStringLiteral("L"), motivo);
        const QString s = segnaposto(QStringLiteral("S"), inizio, kLarghezzaCodice);
        const QString l = segnaposto(QStringLiteral("L"), motivo, kLarghezzaCodice);
        auto prefisso = [&](const QString& col) {
            QString c = col + QStringLiteral(" STARTING WITH ") + s;
            if (!soloInizio) c += QStringLiteral(" AND ") + col + QStringLiteral(" LIKE ") + l;
            return c;
        };
        if (usa_codice2) {
            out.tipo = TipoRicerca::PrefissoConCodice2;
            out.tabelle = tutte;
            condizione = QLatin1Char('(') + prefisso(QStringLiteral("SIGLACODICE")) + QStringLiteral(" OR ") +
                         prefisso(QStringLiteral("CODICE2")) + QLatin1Char(')');
        } else {
            out.tipo = TipoRicerca::Prefisso;
            const QString t = GetNomeTabella(listino, codice);
            if (t.isEmpty()) return false;
            out.tabelle = {t};
            condizione = prefisso(QStringLiteral("SIGLACODICE"));
            ordine = QStringLiteral(" ORDER BY SIGLACODICE");
        }
        condizione += condParole;
    }

    if (troppoLungo && out.tipo != TipoRicerca::Barcode) {
        // Wider than any parameter: nothing can match it.
        condizione = QStringLiteral("1 = 0");
        out.parametri.clear();
    }

    QStringList dati, conta;
    for (const QString& t : out.tabelle) {
        dati << QStringLiteral("SELECT * FROM ") + t + QStringLiteral(" WHERE ") + condizione;
        conta << QStringLiteral("SELECT COUNT(*) FROM ") + t + QStringLiteral(" WHERE ") + condizione;
    }
    out.condizione = condizione;
    out.ordine = ordine;
    out.dati = dati.join(QStringLiteral(" UNION ALL ")) + ordine;
    out.conteggio = conta.join(QStringLiteral(" UNION ALL "));
    return true;
}

int ContaRicerca(kv::SqlDatabase& db, const IstruzioniRicerca& r, bool* riuscito) {
    kv::SqlQuery c(db, r.conteggio);
    for (const auto& [n, v] : r.parametri) c.bindValue(n, v);
    qint64 somma = 0;
    bool ok = c.open();
    if (ok) {
        for (bool riga = c.first(); riga && !c.eof(); riga = c.next()) somma += c.value(0).toLongLong();
        ok = !c.isError();
    }
    if (riuscito) *riuscito = ok;
    if (!ok) return 1;
    return int(qMin<qint64>(somma, std::numeric_limits<int>::max()));
}

bool ApriRicerca(kv::SqlQuery& Q, const IstruzioniRicerca& r) {
    Q.close();
    Q.setSql(QString());
    kv::SqlDatabase& db = Q.database();
    // The catalogue never keeps the lists BNN and ASS of the group PELKO; the delete runs on
    // its own, apart from the search's cursor, and never reports an error.
    // Looking first keeps the common case (nothing to remove) free of a write and its commit.
    {
        kv::SqlQuery c(db, QStringLiteral("SELECT FIRST 1 1 FROM ELENCOLIS WHERE GRUPPO = 'PELKO' AND SIGLA IN ('BNN', 'ASS')"));
        const bool presenti = !c.open() || !c.isEmpty();
        c.close();
        if (presenti) {
            kv::SqlQuery d(db, QStringLiteral("DELETE FROM ELENCOLIS WHERE GRUPPO = 'PELKO' AND SIGLA IN ('BNN', 'ASS')"));
            d.exec();
        }
    }

    Q.setSql(r.dati);
    for (const auto& [n, v] : r.parametri) Q.bindValue(n, v);
    return Q.open();
}

int PreparaQuery(kv::SqlQuery& Q, const QString& listino, const QString& codice, const QString& filtro,
                 bool use_like, bool usa_codice2) {
    Q.close();
    Q.setSql(QString());
    IstruzioniRicerca r;
    if (!CostruisciRicerca(listino, codice, filtro, use_like, usa_codice2, r)) return -1;
    const int conteggio = ContaRicerca(Q.database(), r);
    Q.tag = conteggio;
    if (!ApriRicerca(Q, r)) return -1;
    return conteggio;
}

} // namespace kelvara
