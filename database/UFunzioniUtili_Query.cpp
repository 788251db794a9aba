// The query and memory-table helpers of UFunzioniUtili: running statements, reading values and
// lists, copying records between datasets, and SQL over memory tables.
#include "database/UFunzioniUtili_Query.h"

#include "database/UGauge.h"
#include "platform/data/TxQuery.h"
#include "platform/sys/EventPump.h"
#include "platform/text/ItFormat.h"

#include <QHash>
#include <cmath>
#include <exception>
#include <memory>

namespace {

// Frees a query together with its owner, unless LiberaQuery freed it before.
class LegameQuery : public QObject {
public:
    // Made a child of owner, so Qt deletes it together with the owner; its map entry lets
    // LiberaQuery find and disarm it first.
    LegameQuery(kv::SqlQuery* q, QObject* owner);
    ~LegameQuery() override;
    kv::SqlQuery* query;
};

// Function-local static map from each tied query to its LegameQuery, filled by the constructor and
// emptied by the destructor or by LiberaQuery.
QHash<kv::SqlQuery*, LegameQuery*>& legami() {
    static QHash<kv::SqlQuery*, LegameQuery*> h;
    return h;
}

LegameQuery::LegameQuery(kv::SqlQuery* q, QObject* owner) : QObject(owner), query(q) { legami().insert(q, this); }

// A null query means LiberaQuery has already freed it; otherwise the entry is removed before the
// query is deleted, so the map never holds a freed pointer.
LegameQuery::~LegameQuery() {
    if (!query) return;
    legami().remove(query);
    delete query;
}

void lega(kv::SqlQuery& q, const ValoriSQL& valori) {
    for (const auto& [nome, valore] : valori) q.bindValue(nome, valore);
}

// Opens q with the values bound; the index of `campo` among its fields, -1 when the statement
// failed or has no such field.
int apriConCampo(kv::SqlQuery& q, const ValoriSQL& valori, const QString& campo) {
    lega(q, valori);
    if (!q.open()) return -1;
    return q.fieldIndex(campo);
}

// The prefixes are compared case-insensitively: OldPrezzo is skipped unless copiaOld, LookupDesc
// unless copiaLook.
bool saltaPerNome(const QString& nome, bool copiaOld, bool copiaLook) {
    if (!copiaOld && nome.startsWith(QLatin1String("OLD"), Qt::CaseInsensitive)) return true;
    if (!copiaLook && nome.startsWith(QLatin1String("LOOK"), Qt::CaseInsensitive)) return true;
    return false;
}

// Which target field takes which source field, worked out once for a whole copy.
using PianoCopia = std::vector<std::pair<int, int>>;

// Pairs each target field with the source field of the same name, leaving out calculated fields,
// skipped prefixes and names the source lacks; built once, it spares a name lookup per field on
// every row.
PianoCopia pianifica(const kv::MemTable& target, const kv::DataSet& source, bool copiaOld, bool copiaLook) {
    PianoCopia p;
    for (int i = 0; i < target.fieldCount(); ++i) {
        const kv::FieldDef& f = target.field(i);
        if (f.calculated || saltaPerNome(f.name, copiaOld, copiaLook)) continue;
        const int s = source.fieldIndex(f.name);
        if (s >= 0) p.push_back({i, s});
    }
    return p;
}

// Each field is set on its own, so one value the target field refuses does not stop the others.
void copiaCampi(kv::MemTable& target, const kv::DataSet& source, const PianoCopia& piano) {
    for (const auto& [t, s] : piano) {
        try {
            target.setValue(t, source.value(s));
        } catch (const std::exception&) {
            // a value the field cannot take leaves it as it was
        }
    }
}

// A record is appended only when the target is neither editing nor inserting; otherwise the
// current record is overwritten. NRIGA is set only for a nonzero riga and an existing field. An
// exception while opening, appending or posting answers false and leaves the source alone; only a
// MemTable source is ever deleted.
bool copiaRecord(kv::MemTable& target, kv::DataSet& source, const PianoCopia* piano, bool cancellaSorgente, int riga,
                 bool posta, bool copiaLook, bool copiaOld) {
    try {
        if (!target.isOpen()) target.open();
        if (target.state() != kv::MemTable::State::Edit && target.state() != kv::MemTable::State::Insert)
            target.append();
        if (piano) copiaCampi(target, source, *piano);
        else copiaCampi(target, source, pianifica(target, source, copiaOld, copiaLook));
        if (riga != 0) {
            const int n = target.fieldIndex(QStringLiteral("NRIGA"));
            if (n >= 0) {
                try {
                    target.setValue(n, riga);
                } catch (const std::exception&) {
                }
            }
        }
        if (posta) target.post();
    } catch (const std::exception&) {
        return false;
    }
    if (cancellaSorgente) {
        if (auto* m = dynamic_cast<kv::MemTable*>(&source)) {
            try {
                m->deleteRecord();
            } catch (const std::exception&) {
            }
        }
    }
    return true;
}

// Only a MemTable or an SqlQuery is opened; any other dataset kind is left as it is.
void apriDataSet(kv::DataSet& ds) {
    if (ds.isOpen()) return;
    if (auto* m = dynamic_cast<kv::MemTable*>(&ds)) m->open();
    else if (auto* q = dynamic_cast<kv::SqlQuery*>(&ds)) q->open();
}

} // namespace

// With an owner the new query is tied to it through a LegameQuery, so it is freed with the owner
// unless LiberaQuery comes first; on an exception query is null and the answer false.
bool CreaQuery(kv::SqlQuery*& query, const QString& sql, kv::SqlDatabase& connessione, QObject* owner,
               bool refreshDopoPost) {
    try {
        query = new kv::SqlQuery(connessione, sql);
        if (owner) new LegameQuery(query, owner);
        return true;
    } catch (const std::exception&) {
        query = nullptr;
        return false;
    }
}

bool LiberaQuery(kv::SqlQuery*& query) {
    if (!query) return false;
    try {
        query->close();
        // The link leaves the map and its query pointer is cleared before it is deleted, so its
        // destructor does not delete the query a second time.
        if (LegameQuery* l = legami().take(query)) {
            l->query = nullptr;
            delete l;
        }
        delete query;
    } catch (const std::exception&) {
        query = nullptr;
        return false;
    }
    query = nullptr;
    return true;
}

bool EseguiSQL(const QString& sql, kv::SqlDatabase& connessione, QObject* owner, bool transazionePropria,
               const ValoriSQL& valori) {
    // A transaction of its own is started only when asked for and none is open; inside a caller's
    // transaction a failed statement is neither rolled back nor committed here.
    const bool propria = transazionePropria && !connessione.inTransaction();
    try {
        if (propria && !connessione.transaction()) return false;
        bool ok;
        if (valori.empty()) {
            ok = connessione.exec(sql);
        } else {
            kv::SqlQuery q(connessione, sql);
            lega(q, valori);
            ok = q.exec();
            // The query's error is copied to the connection so callers read it there in both
            // branches.
            if (!ok) connessione.setLastError(q.lastError());
        }
        if (!propria) return ok;
        if (!ok) {
            connessione.rollback();
            return false;
        }
        return connessione.commit(); // a failed commit is rolled back and answers false
    } catch (const std::exception&) {
        if (propria && connessione.inTransaction()) connessione.rollback();
        return false;
    }
}

// valore is the field of the first row, or a null QVariant when there is none, and righe the row
// count; false when the statement fails, the field is missing or the query reports an error.
bool LeggiValoreSQL(const QString& sql, kv::SqlDatabase& connessione, const QString& campo, QObject* owner,
                    QVariant& valore, int& righe, const ValoriSQL& valori) {
    try {
        kv::SqlQuery q(connessione, sql);
        const int i = apriConCampo(q, valori, campo);
        if (i < 0) return false;
        valore = q.first() ? q.value(i) : QVariant();
        righe = q.recordCount();
        return !q.isError();
    } catch (const std::exception&) {
        return false;
    }
}

// Applies the whole-record skipping rules to one field: an index out of range, a calculated or
// skipped field, or a name missing from the source leaves the target unchanged.
void CopiaCampo(kv::MemTable& target, const kv::DataSet& source, int campoTarget, bool copiaOld, bool copiaLook) {
    if (campoTarget < 0 || campoTarget >= target.fieldCount()) return;
    const kv::FieldDef& f = target.field(campoTarget);
    if (f.calculated || saltaPerNome(f.name, copiaOld, copiaLook)) return;
    const int s = source.fieldIndex(f.name);
    if (s < 0) return;
    copiaCampi(target, source, {{campoTarget, s}});
}

bool CopiaRecord(kv::MemTable& target, kv::DataSet& source, bool cancellaSorgente, int riga, bool posta,
                 bool copiaLook, bool copiaOld) {
    return copiaRecord(target, source, nullptr, cancellaSorgente, riga, posta, copiaLook, copiaOld);
}

bool CaricaQueryInMemTable(const QString& sql, kv::SqlDatabase& connessione, kv::MemTable& target,
                           const OpzioniCaricaQuery& o, const ValoriSQL& valori) {
    // The afterScroll hook is detached while rows are added and put back at the end, also after an
    // exception.
    const kv::MemTable::Hook dopoScroll = target.afterScroll;
    kv::ProgressWindow* gauge = nullptr;
    bool controlliSospesi = false;
    bool riuscito = false;
    target.afterScroll = nullptr;
    try {
        kv::SqlQuery q(connessione, sql);
        lega(q, valori);
        if (q.open()) {
            // The row count is asked for only when a gauge or an external bar may use it,
            // otherwise righe is 1; either appears only above 100 rows, so 100 rows load without
            // them.
            const int righe = (!o.senzaGauge || o.barraEsterna) ? q.recordCount() : 1;
            if (righe > 100 && !o.senzaGauge)
                ApriGauge(gauge, nullptr, righe - 1, QStringLiteral("Trasferimento in corso..."), false);
            if (!o.didascalia.isEmpty() && o.controlloDidascalia)
                o.controlloDidascalia->setProperty("text", o.didascalia);
            int posizioneBarra = 0;
            if (righe > 100 && o.barraEsterna) {
                o.barraEsterna->setProperty("maximum", righe);
                o.barraEsterna->setProperty("value", 0);
            }
            if (o.creaStruttura) {
                target.close();
                target.copyStructure(q);
            }
            if (!target.isOpen()) target.open();
            target.disableControls();
            controlliSospesi = true;
            if (o.svuotaPrima) {
                target.close();
                target.open();
            }
            // One plan for all rows, copying OLD fields and skipping LOOK ones; with a plan given,
            // copiaRecord ignores its last two flags.
            const PianoCopia piano = pianifica(target, q, true, false);
            qint64 primoNuovo = -1;
            q.first();
            while (!q.eof()) {
                copiaRecord(target, q, &piano, false, 0, true, false, true);
                // Taken after the first row is copied, so it marks the first added record; applied
                // after vaiPrimo and vaiUltimo, it wins over them.
                if (o.tornaAlPrimoNuovo && primoNuovo < 0) primoNuovo = target.bookmark();
                q.next();
                if (gauge) {
                    AvanzaGauge(gauge);
                    kv::pumpEvents();
                }
                if (o.barraEsterna && righe > 100) {
                    o.barraEsterna->setProperty("value", ++posizioneBarra);
                    kv::pumpEvents();
                }
            }
            if (o.vaiPrimo) target.first();
            if (o.vaiUltimo) target.last();
            if (primoNuovo >= 0) target.gotoBookmark(primoNuovo);
            // Success follows the query's error state only; the answer of each copiaRecord is not
            // looked at.
            riuscito = !q.isError();
        } else {
            connessione.setLastError(q.lastError());
        }
        if (q.isError()) connessione.setLastError(q.lastError());
    } catch (const std::exception&) {
        // the loading ends here
        riuscito = false;
    }
    target.afterScroll = dopoScroll;
    // Controls are enabled again only if this call got as far as disabling them.
    if (controlliSospesi) target.enableControls();
    if (gauge) ChiudiGauge(gauge);
    return riuscito;
}

bool CopiaDataSetInMemTable(kv::MemTable& target, kv::DataSet& source, bool progresso, const QString& didascalia,
                            bool copiaLook, bool copiaOld) {
    kv::ProgressWindow* gauge = nullptr;
    bool riuscito = false;
    try {
        if (!target.isOpen()) target.open();
        apriDataSet(source);
        if (progresso) {
            const int righe = source.recordCount();
            if (righe > 100) ApriGauge(gauge, nullptr, righe - 1, didascalia, false);
        }
        const PianoCopia piano = pianifica(target, source, copiaOld, copiaLook);
        source.first();
        while (!source.eof()) {
            copiaRecord(target, source, &piano, false, 0, true, copiaLook, copiaOld);
            source.next();
            if (gauge) {
                AvanzaGauge(gauge);
                kv::pumpEvents();
            }
        }
        riuscito = !source.isError();
    } catch (const std::exception&) {
        riuscito = false;
    }
    if (gauge) ChiudiGauge(gauge);
    return riuscito;
}

bool CaricaListaDaQuery(const QString& sql, kv::SqlDatabase& connessione, QStringList& lista, QObject* owner,
                        const QString& campo, bool primoVuoto, bool svuotaPrima, const ValoriSQL& valori) {
    // The list is cleared and the empty first entry added before the query runs, so both stay even
    // when it fails; a null value becomes an empty string.
    if (svuotaPrima) lista.clear();
    if (primoVuoto) lista.append(QString());
    try {
        kv::SqlQuery q(connessione, sql);
        const int i = apriConCampo(q, valori, campo);
        if (i < 0) return false;
        q.first();
        while (!q.eof()) {
            const QVariant v = q.value(i);
            lista.append(v.isNull() ? QString() : v.toString());
            q.next();
        }
        return !q.isError();
    } catch (const std::exception&) {
        return false;
    }
}

// The target is closed and reopened first, and stays so when the query fails or finds no rows;
// zero rows answer true.
bool FiltraMemTable(kv::MemTable& source, kv::MemTable& target, const QString& sql, const QVariantList& parametri) {
    try {
        target.close();
        target.open();
        kv::MemTable risultato;
        const kv::TxResult r = kv::execTxQuery(source, sql, parametri, &risultato);
        if (!r.ok) return false;
        if (risultato.recordCount() > 0)
            return CopiaDataSetInMemTable(target, risultato, false, QStringLiteral("Trasferimento in corso..."), false,
                                          false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

// Null stays null; a double or float is rounded half away from zero (2.5 gives 3, -2.5 gives -3);
// text is read as an integer, otherwise through kv::it::parseNumber and rounded. Unreadable text
// answers false.
bool comeIntero(const QVariant& v, QVariant& out) {
    if (v.isNull()) {
        out = QVariant();
        return true;
    }
    const int id = v.typeId();
    if (id == QMetaType::Double || id == QMetaType::Float) {
        out = QVariant(static_cast<qlonglong>(std::llround(v.toDouble())));
        return true;
    }
    bool ok = false;
    qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok) {
        const double d = kv::it::parseNumber(v.toString(), &ok);
        if (!ok) return false;
        n = std::llround(d);
    }
    out = QVariant(n);
    return true;
}

// Null stays null; the value is read as a double directly, otherwise its text through
// kv::it::parseNumber; false when neither works.
bool comeFloat(const QVariant& v, QVariant& out) {
    if (v.isNull()) {
        out = QVariant();
        return true;
    }
    bool ok = false;
    double d = v.toDouble(&ok);
    if (!ok) d = kv::it::parseNumber(v.toString(), &ok);
    if (!ok) return false;
    out = QVariant(d);
    return true;
}

} // namespace

bool EseguiTxQuery(kv::MemTable& dataset, const QString& sql, const QVariantList& valori, const QVariantList& tipi,
                   QVariantList* campi, bool eventiDataset) {
    try {
        QVariantList parametri;
        for (int i = 0; i < valori.size(); ++i) {
            // Types are matched to values by position; a value without a type counts as type 0.
            const int tipo = i < tipi.size() ? tipi.at(i).toInt() : 0;
            const QVariant& v = valori.at(i);
            QVariant p;
            if (tipo == TipoTesto) p = v.isNull() ? QString() : v.toString();
            else if (tipo == TipoIntero) {
                // A value its type cannot take answers false before the query runs.
                if (!comeIntero(v, p)) return false;
            } else if (tipo == TipoFloat) {
                if (!comeFloat(v, p)) return false;
            } else p = v;
            parametri.append(p);
        }
        // With names in campi, campi is replaced by the values of the result's first row in the
        // same order, null ones when there are no rows; a name the result lacks answers false and
        // leaves campi unchanged.
        if (campi && !campi->isEmpty()) {
            kv::MemTable risultato;
            const kv::TxResult r = kv::execTxQuery(dataset, sql, parametri, &risultato);
            if (!r.ok) return false;
            QVariantList letti;
            for (const QVariant& nome : *campi) {
                const int i = risultato.fieldIndex(nome.toString());
                if (i < 0) return false;
                letti.append(risultato.recordCount() > 0 ? risultato.valueAt(0, i) : QVariant());
            }
            *campi = letti;
            return true;
        }
        return kv::execTxQuery(dataset, sql, parametri).ok;
    } catch (const std::exception&) {
        return false;
    }
}
