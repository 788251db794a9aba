#include "update/URigaRicerca.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvara {

void CreaRigaRicerca(QVBoxLayout* dentro, QWidget* parent, const QString& didascalia, const QString& testoBottone,
                     int allungamento, QLineEdit*& campo, QPushButton*& bottone) {
    dentro->addWidget(new QLabel(didascalia, parent));
    auto* riga = new QHBoxLayout;
    campo = new QLineEdit(parent);
    campo->setObjectName(QStringLiteral("Filtro3"));
    bottone = new QPushButton(testoBottone, parent);
    riga->addWidget(campo, allungamento);
    riga->addWidget(bottone);
    dentro->addLayout(riga);
}

void CreaBottoniAggiorna(QWidget* parent, QPushButton*& aggiorna, QPushButton*& interrompi) {
    aggiorna = new QPushButton(QStringLiteral(" Aggiorna"), parent);
    aggiorna->setObjectName(QStringLiteral("BAggiorna"));
    interrompi = new QPushButton(QStringLiteral("Interrompi"), parent);
    interrompi->setObjectName(QStringLiteral("BInterrompi"));
}

void AggiungiVociSelezione(QMenu* menu, QObject* contesto, const std::function<void(int)>& scelta) {
    menu->addAction(QStringLiteral("Seleziona tutto"), contesto, [scelta] { scelta(1); });
    menu->addAction(QStringLiteral("Deseleziona tutto"), contesto, [scelta] { scelta(2); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Inverti selezione"), contesto, [scelta] { scelta(3); });
}

} // namespace kelvara
