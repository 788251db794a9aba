// The data module's search query, export query and selection tables.
#include "database/UDMQuillon.h"

#include "database/UDMQuillon_Ricerca.h"

// Does nothing until the connection exists. Tables are opened only if closed, so repeated calls do
// not reopen them, but each call replaces both queries with new ones.
void TDMQuillon::CollegaSelezione() {
    if (!Connessione) return;
    Selezione->Connessione = Connessione.get();
    Selezione->QuantitaMinima = [this] { return QuantitaMinima; };
    if (!Selezione->TMemSelezionati.isOpen()) Selezione->TMemSelezionati.open();
    if (!Selezione->TMemSelezionato.isOpen()) Selezione->TMemSelezionato.open();
    if (!Selezione->TMemSchedeAttive.isOpen()) Selezione->TMemSchedeAttive.open();
    QuerySuListini = std::make_unique<kelvara::TQuerySuListini>(*Connessione);
    QuerySuListini->CalcFields = [this](const kv::DataSet&) { return QuerySuListiniCalcFields(); };
    QExport = std::make_unique<kelvara::TQExport>(*Connessione);
    // The callbacks read the fields at call time, so setting EsportaInBaseAScheda later changes
    // the export without binding again.
    QExport->Scheda = [this] { return EsportaInBaseAScheda; };
    QExport->Listino = [this] { return EsportaInBaseAListino; };
}

int TDMQuillon::PreparaQuery(kv::SqlQuery& Q, const QString& listino, const QString& codice, const QString& filtro,
                             bool use_like, bool usa_codice2) {
    return kelvara::PreparaQuery(Q, listino, codice, filtro, use_like, usa_codice2);
}

// Opens the selection table on first need; the answer is always "N", whatever the row.
QString TDMQuillon::QuerySuListiniCalcFields() {
    if (!Selezione->TMemSelezionati.isOpen()) Selezione->TMemSelezionati.open();
    return QStringLiteral("N");
}
