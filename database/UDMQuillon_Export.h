#pragma once
// The data module's two article queries with calculated fields:
//
//  - TQuerySuListini: the search query of the data module. Its fields are those of the search
//    result plus the calculated text SELEZIONATO (label " "), which the module's calculation
//    answers ("N" unless told otherwise).
//  - TQExport: the export query. It presents the export layout (the sheet columns of the
//    calculation, then the article columns, RICARICO, then the newer article columns) over any
//    statement that reads article rows (PreparaQuery fills it). When a sheet export is under
//    way (the sheet and the group are set) the prices are those of the sheet row that applies
//    to each article; otherwise the stored ones. The sheet's rows of a group are read once per
//    pass over the query, not once per article.
#include "database/UDMQuillon_Sconti.h"
#include "platform/data/SqlQuery.h"

#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace kelvara {

class TQuerySuListini : public kv::SqlQuery {
public:
    explicit TQuerySuListini(kv::SqlDatabase& db, const QString& sql = QString());

    // Value of SELEZIONATO for the current row (the module opens its selection and says "N").
    std::function<QString(const kv::DataSet& riga)> CalcFields;

    int fieldCount() const override;
    const kv::FieldDef& field(int index) const override;
    QVariant value(int index) const override;
    using kv::SqlQuery::value;

private:
    kv::FieldDef selezionato_;
};

class TQExport : public kv::SqlQuery {
public:
    explicit TQExport(kv::SqlDatabase& db);

    // The export context: the sheet and the group whose sheet rows apply (both set: a sheet
    // export). Read at every row, so the routines set them before reading and clear them after.
    std::function<QString()> Scheda, Listino;

    int fieldCount() const override;
    const kv::FieldDef& field(int index) const override;
    QVariant value(int index) const override;
    using kv::SqlQuery::value;

    // The names of the export layout, in order.
    static const QStringList& NomiCampi();
    // True for the fields computed per row (the three prices only during a sheet export).
    bool Calcolato(const QString& nome) const;

private:
    // What the query keeps between reads, tied to the statement's cursor. A new opening (or a
    // close) starts it afresh: the layout is mapped onto the statement's fields once and the
    // sheet's rows are read again; any move drops the current row's prices.
    struct StatoCursore {
        quint64 apertura = 0, mossa = 0;
        bool aperto = false; // filled for the opening `apertura`
        std::vector<kv::FieldDef> presentati;
        std::vector<int> daBase;      // index in the statement's fields, -1 when missing
        std::vector<int> articolo;    // the same for the article values the prices read
        std::vector<size_t> commutabili; // places of the prices a sheet export computes
        std::map<std::pair<QString, QString>, std::vector<RigaSchedaSconti>> righe;
        // The prices of the current row, for the export context they were computed in.
        bool prezziValidi = false;
        QString scheda, listino;
        PrezziExport prezzi;
    };

    bool esportaConScheda() const;
    // The state brought up to date with the cursor and the export context.
    StatoCursore& stato() const;
    void mappa(StatoCursore& s) const;
    int indiceBase(const QString& nome) const;
    const PrezziExport& prezzi() const;

    std::vector<kv::FieldDef> layout_;
    mutable StatoCursore stato_;
};

} // namespace kelvara
