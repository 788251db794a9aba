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
    bool esportaConScheda() const;
    void mappa() const;
    const PrezziExport& prezzi() const;
    QVariant valoreCalcolato(const QString& nome) const;

    std::vector<kv::FieldDef> layout_;
    mutable std::vector<kv::FieldDef> presentati_;
    mutable std::vector<int> daBase_; // index in the statement's fields, -1 when missing
    mutable QString sqlMappata_;
    mutable int campiMappati_ = -1;
    // The prices of the current row, kept until the cursor moves, is closed or reopened, or the
    // export context changes.
    mutable bool prezziValidi_ = false;
    mutable quint64 mossaPrezzi_ = 0;
    mutable QString schedaPrezzi_, listinoPrezzi_;
    mutable PrezziExport prezzi_;
    // The sheet's rows by sheet and group, read once per opening of the statement.
    mutable quint64 aperturaRighe_ = 0;
    mutable std::map<std::pair<QString, QString>, std::vector<RigaSchedaSconti>> righe_;
};

} // namespace kelvara
