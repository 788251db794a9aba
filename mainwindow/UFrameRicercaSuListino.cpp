#include "mainwindow/UFrameRicercaSuListino.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TFrameRicercaSuListino::TFrameRicercaSuListino(QWidget* parent) : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    TopBarra = new QWidget(this);
    TopBarra->setObjectName(QStringLiteral("TopBarra"));
    auto* h = new QHBoxLayout(TopBarra);
    h->setContentsMargins(2, 0, 2, 0);
    h->addWidget(new QLabel(QStringLiteral("SIGLA/CODICE/BARCODE"), TopBarra));
    EdCodice = new QComboBox(TopBarra);
    EdCodice->setObjectName(QStringLiteral("EdCodice"));
    EdCodice->setEditable(true);
    EdCodice->setFixedWidth(98);
    EdCodice->setMaxVisibleItems(16);
    h->addWidget(EdCodice);
    BCerca0 = new QToolButton(TopBarra);
    BCerca0->setObjectName(QStringLiteral("BCerca0"));
    BCerca0->setToolTip(QStringLiteral("RICERCA PER SIGLA (PIU' PERFORMANTE - F10)"));
    BCerca0->setText(QStringLiteral(">"));
    h->addWidget(BCerca0);
    h->addStretch(1);
    v->addWidget(TopBarra);

    GrigliaListino = new QTableView(this);
    GrigliaListino->setObjectName(QStringLiteral("GrigliaListino"));
    v->addWidget(GrigliaListino, 1);

    connect(BCerca0, &QToolButton::clicked, this, [this] { BCerca0Click(); });
}

TFrameRicercaSuListino::~TFrameRicercaSuListino() = default;

void TFrameRicercaSuListino::InitFrame(const QString& NL, int altezzabarra) {
    NomeListino = NL;
    AltezzaTopBarra = altezzabarra;
    TopBarra->setFixedHeight(qMax(altezzabarra, 16) + 6);
    ModificaEdit = true;
}

void TFrameRicercaSuListino::ChiudiQueryLis() {}

void TFrameRicercaSuListino::BCerca0Click() {
    UltimaRicerca = EdCodice->currentText();
    ++NumeroRicerche;
}
