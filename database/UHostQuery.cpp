// Host queries: groups, codes, manufacturers, discount sheets, file conversion.
#include "database/UHostQuery.h"

#include "database/UDMQuillon_Ricerca.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/ExportFile.h"
#include "platform/sys/PathGuard.h"
#include "platform/sys/InputDlg.h"
#include "platform/text/ItFormat.h"
#include "platform/text/Win1252.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <stdexcept>

namespace kelvara {
namespace {

// A text file of Windows-1252 lines ended by CR LF, written beside its name (a destination no
// export may replace is refused) and put in place by chiudi(true); chiudi(false) drops it and
// leaves an earlier file as it was.
class FileTesto {
public:
    explicit FileTesto(const QString& nome) : f_(nome) {}
    // Opening the file comes before any riga call; each caller checks it and returns before
    // running a query when it fails.
    bool crea() { return f_.open(); }
    bool riga(const QString& testo) { return f_.writeLine(testo); }
    QString errore() const { return f_.error(); }
    // Dropping always answers false, so callers can return chiudi(ok) directly: the answer is true
    // only when ok was true and the commit also succeeded.
    bool chiudi(bool completo) {
        if (completo) return f_.commit();
        f_.cancel();
        return false;
    }

private:
    kv::ExportFile f_;
};

// An invalid date gives an empty field instead of a formatted text.
QString dataBreve(const QDate& d) { return d.isValid() ? kv::it::formatDate(d) : QString(); }

// Six fields joined by ";" with none after the last; the third is always ABILITATA. For example
// ("ABC", "Rossi", false, "", "G") gives "ABC;Rossi;ABILITATA;NON ATTIVATA;;G".
QString recordProduttore(const QString& sigla, const QString& nome, bool attivata, const QString& data,
                         const QString& gruppo) {
    return sigla + QLatin1Char(';') + nome + QStringLiteral(";ABILITATA;") +
           (attivata ? QStringLiteral("ATTIVATA") : QStringLiteral("NON ATTIVATA")) + QLatin1Char(';') + data +
           QLatin1Char(';') + gruppo;
}

// Every row of a statement (no values), each one handed to `riga`; false when it cannot run or
// reading its rows fails on the way.
template <class F> bool perOgniRiga(kv::SqlDatabase& db, const QString& sql, F riga) {
    kv::SqlQuery q(db, sql);
    if (!q.open()) return false;
    // A false answer from riga ends the walk at once and counts as failure; running out of rows
    // ends it normally.
    for (bool ok = q.first(); ok && !q.eof(); ok = q.next())
        if (!riga(q)) return false;
    // first() or next() also answer false on a read failure, so isError tells a failed read apart
    // from the end of the rows.
    return !q.isError();
}

// Used by the two discount-sheet lists, which differ only in the error answer. Two sheets A and B
// give "A;B;", and an empty table gives empty text.
QString elencoSchede(kv::SqlDatabase& db, const QString& errore) {
    QString out;
    const bool ok = perOgniRiga(db, QStringLiteral("Select distinct IDSCHEDA from SCHEDESCONTO"), [&](kv::SqlQuery& q) {
        out += q.text(QStringLiteral("IDSCHEDA")) + QLatin1Char(';');
        return true;
    });
    // On failure the partly built text is discarded, not returned.
    return ok ? out : errore;
}

// The text of a value in the converted file, by the kind of its column.
QString valoreConvertito(const kv::FieldDef& f, const QVariant& v) {
    using kv::FieldType;
    switch (f.type) {
    case FieldType::Money:
    case FieldType::Float:
        return kv::it::formatNumber(v.toDouble(), 5);
    case FieldType::Date:
    case FieldType::DateTime:
        return v.isNull() ? QString() : dataBreve(v.toDate());
    case FieldType::Integer:
    case FieldType::LargeInt:
        return v.isNull() ? QString() : QString::number(v.toLongLong());
    case FieldType::Memo:
    case FieldType::Blob:
        // Memo and blob contents are never written; the field is always an empty quoted pair.
        return QStringLiteral("\"\"");
    default: {
        // The cut comes before the trim, so leading spaces count toward the width. For size 10, "
        // ABCDEFGHIJ" becomes "  ABCDEFGH" and then "ABCDEFGH". A column without a positive size
        // is cut at 70.
        const int larghezza = f.size > 0 ? std::min(f.size, 70) : 70;
        // A quote inside the text is written twice, so the field stays whole.
        return TraApici(v.toString().left(larghezza).trimmed());
    }
    }
}

} // namespace

QString GetElencoListini(kv::SqlDatabase& db) {
    QString out;
    const bool ok = perOgniRiga(db, QStringLiteral("Select distinct GRUPPO from ELENCOLIS"), [&](kv::SqlQuery& q) {
        out += q.text(QStringLiteral("GRUPPO")) + QLatin1Char(';');
        return true;
    });
    // A group-less table gives empty text; only a failed open or read gives the quoted error.
    return ok ? out : kErroreTraVirgolette;
}

QString GetSigleListino(kv::SqlDatabase& db, const QString& gruppo) {
    // The group is bound as a value. A group with no rows answers empty text, not the error.
    kv::SqlQuery q(db, QStringLiteral("Select distinct SIGLA from ELENCOLIS where GRUPPO = :G"));
    q.bindValue(QStringLiteral("G"), gruppo);
    if (!q.open()) return kErroreTraVirgolette;
    QString out;
    for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) out += q.text(QStringLiteral("SIGLA")) + QLatin1Char(';');
    // The read error is checked after the loop, so partial output is never returned.
    return q.isError() ? kErroreTraVirgolette : out;
}

QString Codice2Sigla(kv::SqlDatabase& db, const QString& listino, const QString& codice) {
    try {
        kv::SqlQuery q(db);
        // A negative answer from PreparaQuery counts as failure. Only the first row is used,
        // whatever the search returns.
        if (PreparaQuery(q, listino, codice, QString(), false, false) < 0) return {};
        if (!q.first() || q.eof()) return {};
        const QString sigla = q.text(QStringLiteral("SIGLA"));
        return q.isError() ? QString() : sigla;
    } catch (...) {
        return {};
    }
}

QString Listino2Sigle(kv::SqlDatabase& db, const QString& listino) {
    QStringList sigle;
    // Codes are made distinct only within each table, so a code present in two partitions appears
    // twice. One missing table or failure throws away everything already collected.
    for (const QString& lettera : PartizioniListino()) {
        const QString tabella = GetNomeTabella(listino, lettera);
        if (tabella.isEmpty() || !EsisteTabella(db, tabella)) return {};
        // The table name is concatenated because an identifier cannot be a bound value; it comes
        // from GetNomeTabella and was just checked with EsisteTabella.
        kv::SqlQuery q(db, QStringLiteral("Select distinct SIGLA from ") + tabella);
        if (!q.open()) return {};
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) sigle << q.text(QStringLiteral("SIGLA"));
        if (q.isError()) return {};
    }
    return sigle.join(QLatin1Char(';'));
}

bool GetElencoListini2(kv::SqlDatabase& db, const QString& nf) {
    FileTesto f(nf);
    if (!f.crea()) return false;
    QStringList propri, altri;
    const bool letto =
        perOgniRiga(db, QStringLiteral("Select distinct GRUPPO,FILETIPO from ELENCOLIS"), [&](kv::SqlQuery& q) {
            // Upper-casing before storing makes groups that differ only in case collapse into one
            // line below.
            const QString gruppo = q.text(QStringLiteral("GRUPPO")).toUpper();
            const QString importatore = QStringLiteral("OrvikLIS_") + gruppo + QStringLiteral("_LIS.EXE");
            // Group "abc" with FILETIPO "orviklis_ABC_lis.exe" is one of its own: both sides
            // upper-case to "ORVIKLIS_ABC_LIS.EXE".
            if (q.text(QStringLiteral("FILETIPO")).toUpper() == importatore.toUpper()) propri << gruppo;
            else altri << gruppo;
            return true;
        });
    // Rows are distinct on the pair GRUPPO,FILETIPO, so a group can sit in both lists. fatti keeps
    // its first occurrence, so a group with any row loaded by its own importer lands in the first
    // block.
    bool scritto = true;
    QStringList fatti;
    for (const QString& gruppo : propri + altri) {
        if (fatti.contains(gruppo)) continue;
        fatti << gruppo;
        if (!f.riga(gruppo)) {
            scritto = false;
            break;
        }
    }
    // Lines are written even when the read failed, but then chiudi gets false and drops the file.
    return f.chiudi(letto && scritto);
}

namespace {

// Cancelling and confirming an empty text both give empty text, so callers cannot tell them apart.
QString chiediTesto(const QString& istruzione, const QString& def) {
    kv::InputRequest r;
    r.title = QCoreApplication::applicationName();
    r.instruction = istruzione;
    r.kind = kv::InputKind::Text;
    // The edit turns every letter to upper case, the starting text included.
    r.initial = def.toUpper();
    const std::optional<QVariant> risposta = kv::askInput(r);
    // Upper-cased again here, so the answer is upper case whatever the dialog returns.
    return risposta ? risposta->toString().toUpper() : QString();
}

} // namespace

QString ChiediSIGLA(const QString& def, int cosa) {
    return chiediTesto(cosa == 1 ? QStringLiteral("Importa con sigla...") : QStringLiteral("Denominazione:"), def);
}

QString ChiediListino(const QString& def) { return chiediTesto(QStringLiteral("Nominativo Grossista"), def); }

int GetSigleProduttori(kv::SqlDatabase& db, const QString& nf) {
    FileTesto f(nf);
    // Answers -1 before any query runs when the file cannot be opened.
    if (!f.crea()) return -1;
    bool ok = perOgniRiga(db,
                          QStringLiteral("Select A.SIGLA, A.RAGSOC, A.ULTAGG, E.GRUPPO as GRUPPO_ELENCO "
                                         "from AZIENDEMETEL A left join ELENCOLIS E on E.SIGLA = A.SIGLA"),
                          [&](kv::SqlQuery& q) {
                              // The left join keeps manufacturers without an ELENCOLIS row: with
                              // an empty group text they are written not activated and get the
                              // fixed placeholder date. A manufacturer with several ELENCOLIS rows
                              // gives one record per row.
                              const bool attivata = !q.text(QStringLiteral("GRUPPO_ELENCO")).isEmpty();
                              return f.riga(recordProduttore(
                                  q.text(QStringLiteral("SIGLA")), q.text(QStringLiteral("RAGSOC")), attivata,
                                  attivata ? dataBreve(q.date(QStringLiteral("ULTAGG"))) : QStringLiteral("01/01/1900"),
                                  QStringLiteral("LISTINI_METEL")));
                          });
    // The thermo-hydraulic group is appended only when the Metel part was written whole. Its rows
    // are always activated and use their own denomination and update date.
    if (ok) {
        kv::SqlQuery q(db, QStringLiteral("Select * from ELENCOLIS where GRUPPO = :G"));
        q.bindValue(QStringLiteral("G"), QStringLiteral("IDROTERMO_Orvik"));
        ok = q.open();
        // avanti follows the cursor and ok follows the writes; the first failed line stops the
        // loop.
        for (bool avanti = ok && q.first(); ok && avanti && !q.eof(); avanti = q.next())
            ok = f.riga(recordProduttore(q.text(QStringLiteral("SIGLA")), q.text(QStringLiteral("DENOMINAZIONE")), true,
                                         dataBreve(q.date(QStringLiteral("ULTIMOAGGIORNAMENTO"))),
                                         QStringLiteral("IDROTERMO_Orvik")));
        // A read error found after the loop makes the file fail even when every line was written.
        if (q.isError()) ok = false;
    }
    return f.chiudi(ok) ? 1 : -1;
}

int GetSigleProduttoriNoMetel(kv::SqlDatabase& db, const QString& nf) {
    FileTesto f(nf);
    if (!f.crea()) return -1;
    // By SQL comparison rules, a row whose GRUPPO is null also fails the <> test and is left out.
    // The group is written from each row.
    const bool ok = perOgniRiga(db, QStringLiteral("Select * from ELENCOLIS where GRUPPO<>'LISTINI_METEL'"),
                                [&](kv::SqlQuery& q) {
                                    return f.riga(recordProduttore(
                                        q.text(QStringLiteral("SIGLA")), q.text(QStringLiteral("DENOMINAZIONE")), true,
                                        dataBreve(q.date(QStringLiteral("ULTIMOAGGIORNAMENTO"))),
                                        q.text(QStringLiteral("GRUPPO"))));
                                });
    return f.chiudi(ok) ? 1 : -1;
}

// Differs from the next function only in the text answered on an error.
QString GetElencoSchedeSco(kv::SqlDatabase& db) { return elencoSchede(db, kErroreTraVirgolette); }

QString GetElencoSchedeScontoSemplice(kv::SqlDatabase& db) { return elencoSchede(db, QStringLiteral("errore")); }

QString GetElencoSchedeSco_csv(kv::SqlDatabase& db, const QString& nf) {
    // A destination no export may replace is answered as a failure, not raised.
    if (!kv::destinationRefusal(nf).isEmpty()) return QStringLiteral("ERRORE");
    FileTesto f(nf);
    // Failing to create the file throws, whereas a failing query only answers "ERRORE".
    if (!f.crea())
        throw std::runtime_error(QStringLiteral("Impossibile creare il file %1: %2").arg(nf, f.errore()).toStdString());
    const bool ok = perOgniRiga(db, QStringLiteral("Select distinct IDSCHEDA from SCHEDESCONTO"),
                                [&](kv::SqlQuery& q) { return f.riga(q.text(QStringLiteral("IDSCHEDA"))); });
    return f.chiudi(ok) ? QStringLiteral("OK") : QStringLiteral("ERRORE");
}

QString ElaboraFile(kv::SqlDatabase& db, const QString& sourcefile, const QString& targetfile) {
    // Checked before the target is opened, so a missing source leaves the target untouched.
    if (!QFile::exists(sourcefile)) return QStringLiteral("ERRORE - SORGENTE NON ESISTENTE");
    QFile sorgente(sourcefile);
    // A source that cannot be read throws before the target is created.
    if (!sorgente.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Impossibile leggere il file %1: %2")
                                     .arg(sourcefile, sorgente.errorString())
                                     .toStdString());
    FileTesto destinazione(targetfile);
    if (!destinazione.crea())
        throw std::runtime_error(QStringLiteral("Impossibile creare il file %1: %2")
                                     .arg(targetfile, destinazione.errore())
                                     .toStdString());
    // Fields come out in this order. A column the chosen table lacks is skipped, so its lines have
    // fewer fields. Indices are looked up again for each source line because each line may use a
    // different table.
    static const char* colonne[] = {"SIGLACODICE", "SIGLA",   "CODICE",        "EAN",        "DESCRIZIONE",
                                    "UM",          "NPEZZI",  "PRZPUBBLICO",   "SCACC",      "PRZNETTOBASE",
                                    "SCEACC",      "PRZNETTISSIMO", "RAEE",    "QTARAEE",    "ULTAGGIORNAMENTO",
                                    "COD_FAMSCO",  "FAMSCO",  "COD_FAMSTAT",   "FAMSTAT",    "PRODUTTORE"};
    // The whole source is read at once and split on LF. The CR removed below lets both CR LF and
    // bare LF files work.
    const QStringList righe = kv::fromWin1252(sorgente.readAll()).split(QLatin1Char('\n'));
    sorgente.close();
    for (QString riga : righe) {
        if (riga.endsWith(QLatin1Char('\r'))) riga.chop(1);
        if (riga.isEmpty()) continue;
        // "abc12" searches the prefix "ABC12" in the partition chosen by "A".
        const QString prefisso = riga.toUpper();
        // The Metel partition of the line's first character (trimmed, upper-cased).
        const QString inizio = riga.trimmed().toUpper().left(1);
        const QString tabella = GetNomeTabella(QStringLiteral("LISTINI_METEL"), inizio);
        if (tabella.isEmpty()) continue;
        // A prefix match, so one source line can add many articles, and an article matched by two
        // lines is written twice.
        kv::SqlQuery q(db, QStringLiteral("Select * from ") + tabella + QStringLiteral(" where SIGLACODICE starting with :P"));
        q.bindValue(QStringLiteral("P"), prefisso);
        if (!q.open()) {
            // The target is dropped before throwing, so an earlier file stays as it was.
            destinazione.chiudi(false);
            throw std::runtime_error(
                QStringLiteral("Ricerca di %1 non riuscita: %2").arg(prefisso, q.lastError()).toStdString());
        }
        std::vector<int> indici;
        for (const char* c : colonne) {
            const int i = q.fieldIndex(QString::fromLatin1(c));
            if (i >= 0) indici.push_back(i);
        }
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) {
            QString linea;
            // Every value is followed by ";", the last one too, unlike recordProduttore.
            for (int i : indici) linea += valoreConvertito(q.field(i), q.value(i)) + QLatin1Char(';');
            if (!destinazione.riga(linea)) {
                destinazione.chiudi(false);
                throw std::runtime_error(QStringLiteral("Scrittura di %1 non riuscita").arg(targetfile).toStdString());
            }
        }
        if (q.isError()) {
            destinazione.chiudi(false);
            throw std::runtime_error(
                QStringLiteral("Ricerca di %1 non riuscita: %2").arg(prefisso, q.lastError()).toStdString());
        }
    }
    // Only here is the finished file put in place; a failed commit throws with the file's own
    // error.
    if (!destinazione.chiudi(true))
        throw std::runtime_error(
            QStringLiteral("Scrittura di %1 non riuscita: %2").arg(targetfile, destinazione.errore()).toStdString());
    return QStringLiteral("OK");
}

} // namespace kelvara
