#pragma once
// Grouping the rows of a search where they live: the groups of a column over the rows of the
// search, counted by the database (GROUP BY over each partition the search reads), and the
// rows of one group read when it is opened, with the search's own conditions and order. The
// grid of a search page shows a grouping of hundreds of thousands of hits this way without
// reading them.
#include "database/UDMQuillon_Ricerca.h"
#include "platform/data/GroupSource.h"

namespace kelvara {

// The search ordered by a column of the article record (the column checked against the record's
// fields, never text from outside), the article code after it; false when the field is no
// such column (then the search is left as it was).
bool OrdinaRicerca(IstruzioniRicerca& r, const QString& campo, bool discendente);

class TGruppiRicerca : public kv::GroupSource {
public:
    explicit TGruppiRicerca(kv::SqlDatabase& db) : db_(db) {}

    // The search whose rows are grouped; Azzera: none (nothing can be grouped here).
    void Imposta(const IstruzioniRicerca& r);
    void Azzera() { valida_ = false; }

    // A column of the article record only; calculated fields are grouped by the grid.
    bool groups(const QString& field, std::vector<Group>& out) override;
    std::unique_ptr<kv::DataSet> groupRows(const QString& field, const QVariant& value) override;

private:
    // The column as the statements name it (empty when it is no column of the article record),
    // and whether it holds text.
    QString colonna(const QString& field, bool* testo) const;

    kv::SqlDatabase& db_;
    IstruzioniRicerca r_;
    bool valida_ = false;
};

} // namespace kelvara
