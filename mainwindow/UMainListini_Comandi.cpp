// The opening of a group's search page.
#include "mainwindow/UMainListini.h"

#include "database/UDMQuillon.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "platform/data/SqlQuery.h"

#include <QComboBox>
#include <QLineEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QToolButton>

void TWMainListini::showEvent(QShowEvent* e) {
    TWAbsMainListini::showEvent(e);
    if (!e->spontaneous()) FormShow();
}

QWidget* TWMainListini::PaginaGruppo(const QString& gruppo) const {
    const QString name = QStringLiteral("OFFICEPAGE_") + gruppo;
    for (int i = 0; i < PaginaPrinc->count(); ++i)
        if (PaginaPrinc->widget(i)->objectName() == name) return PaginaPrinc->widget(i);
    return nullptr;
}

QString TWMainListini::GruppoPredefinito() const {
    // The first group of the catalogue, "LISTINI_METEL" when it is among them.
    QString out = QStringLiteral("*");
    try {
        if (!DMQuillon || !DMQuillon->Connessione) return out;
        kv::SqlQuery q(*DMQuillon->Connessione, QStringLiteral("Select distinct GRUPPO from ELENCOLIS"));
        if (!q.open()) return out;
        bool primo = true;
        for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) {
            const QString g = q.text(QStringLiteral("GRUPPO"));
            if (primo) out = g;
            primo = false;
            if (g == QLatin1String("LISTINI_METEL")) return g;
        }
    } catch (...) {
    }
    return out;
}

TFrameRicercaSuListino* TWMainListini::Interroga(const QString& listino, const QString& codice) {
    QString gruppo = listino;
    if (gruppo.trimmed().isEmpty()) return nullptr;
    if (gruppo.trimmed() == QLatin1String("*")) gruppo = GruppoPredefinito();
    if (gruppo.trimmed().isEmpty()) return nullptr;

    QString cod = codice.isEmpty() ? QStringLiteral("----") : codice;
    TFrameRicercaSuListino* frame = nullptr;
    if (QWidget* page = PaginaGruppo(gruppo)) {
        PaginaPrinc->setCurrentWidget(page);
        frame = FrameRicerca(gruppo);
        if (frame && isVisible()) frame->GrigliaListino->setFocus();
    } else {
        auto* nuova = new QWidget(PaginaPrinc);
        nuova->setObjectName(QStringLiteral("OFFICEPAGE_") + gruppo);
        auto* l = new QVBoxLayout(nuova);
        l->setContentsMargins(0, 0, 0, 0);
        frame = new TFrameRicercaSuListino(nuova);
        frame->setObjectName(QStringLiteral("FRAME_") + gruppo);
        l->addWidget(frame);
        bool ok = false;
        int altezza = AltezzaBarra->text().toInt(&ok);
        if (!ok) altezza = 16;
        frame->InitFrame(gruppo, altezza);
        PaginaPrinc->insertTab(0, nuova, QStringLiteral("Listino: ") + gruppo);
        PaginaPrinc->setCurrentIndex(0);
    }
    if (!frame) return nullptr;
    if (cod == QLatin1String("----")) cod = frame->EdCodice->count() > 0 ? frame->EdCodice->itemText(0) : QString();
    frame->EdCodice->setEditText(cod);
    frame->BCerca0->click();
    if (isVisible()) frame->GrigliaListino->setFocus();
    return frame;
}
