#pragma once
// The pieces the price-list windows share: the "search a list by description"
// block, the pair of update/interrupt buttons and the selection items of the
// grid's pop-up menu.

#include <QString>
#include <functional>

class QLineEdit;
class QMenu;
class QObject;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kelvara {

// Adds to `dentro` the caption and, under it, the search field (named
// "Filtro3") beside its button. The widgets belong to `parent`; `allungamento`
// is the stretch the field takes in its row.
void CreaRigaRicerca(QVBoxLayout* dentro, QWidget* parent, const QString& didascalia, const QString& testoBottone,
                     int allungamento, QLineEdit*& campo, QPushButton*& bottone);

// The " Aggiorna" and "Interrompi" buttons (named "BAggiorna", "BInterrompi");
// the caller lays them out.
void CreaBottoniAggiorna(QWidget* parent, QPushButton*& aggiorna, QPushButton*& interrompi);

// Adds "Seleziona tutto", "Deseleziona tutto", a separator and "Inverti selezione";
// each calls `scelta` with its selection mode (1 all, 2 none, 3 inverted) while
// `contesto` lives.
void AggiungiVociSelezione(QMenu* menu, QObject* contesto, const std::function<void(int)>& scelta);

} // namespace kelvara
