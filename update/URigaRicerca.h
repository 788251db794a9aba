#pragma once
// The pieces the price-list windows share at the top: the "search a list by
// description" block and the pair of update/interrupt buttons.

#include <QString>

class QLineEdit;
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

} // namespace kelvara
