#pragma once
// The manufacturer grids of the update windows: rows under their initial-letter group
// (INIZIALE, see GruppoIniziale), the groups always open, no header row, one content colour for
// every row and the group colour for the group rows; and a name column that takes the width
// the other columns leave, so that the columns after it (progress, outcome) stay in view.
#include <QString>

namespace kv {
class GridGroupModel;
class GridModelBase;
class GridView;
} // namespace kv

namespace kelvara {

enum class ContenutoGriglia { Pari, Dispari };

// Puts `righe` under `vista` grouped by `campoGruppo` (hidden in the view) and gives the view
// the look above; returns the group model the view now shows (owned by the view).
kv::GridGroupModel* RaggruppaPerIniziale(kv::GridView& vista, kv::GridModelBase* righe, ContenutoGriglia contenuto,
                                         const QString& campoGruppo = QStringLiteral("INIZIALE"));
// The column of `campo` takes the room the other shown columns leave in the view's width.
void ColonnaElastica(kv::GridView& vista, const QString& campo);

} // namespace kelvara
