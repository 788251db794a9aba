// The print preview's zoom box in Italian numbers.
#include "platform/gui/AnteprimaStampa.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QSignalBlocker>

namespace kv {
namespace {

// "58.1%" as "58,1%".
QString allItaliana(QString testo) { return testo.replace(QLatin1Char('.'), QLatin1Char(',')); }

// The zoom a text of the box asks for (a decimal comma or point, the percent sign optional),
// or 0 when it is no number.
double zoomDaTesto(QString testo) {
    testo.remove(QLatin1Char('%'));
    testo.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = testo.trimmed().toDouble(&ok);
    return ok && v > 0 ? qBound(1.0, v, 1000.0) : 0.0;
}

} // namespace

void zoomAnteprimaInItaliano(QPrintPreviewDialog& dlg) {
    auto* anteprima = dlg.findChild<QPrintPreviewWidget*>();
    QComboBox* zoom = nullptr;
    for (QComboBox* c : dlg.findChildren<QComboBox*>())
        if (c->isEditable() && c->lineEdit()) zoom = c;
    if (!anteprima || !zoom) return;
    for (int i = 0; i < zoom->count(); ++i) zoom->setItemText(i, allItaliana(zoom->itemText(i)));
    QLineEdit* riga = zoom->lineEdit();
    QObject::connect(riga, &QLineEdit::textChanged, riga, [riga](const QString& t) {
        if (!t.contains(QLatin1Char('.'))) return;
        const QSignalBlocker b(riga);
        const int cursore = riga->cursorPosition();
        riga->setText(allItaliana(t));
        riga->setCursorPosition(cursore);
    });
    riga->setText(allItaliana(riga->text()));
    // Qt's own handler does not read a comma: the zoom asked for is applied here (after it).
    auto applica = [&dlg, anteprima, riga] {
        const double v = zoomDaTesto(riga->text());
        if (v <= 0 || qAbs(anteprima->zoomFactor() * 100 - v) < 0.05) return;
        anteprima->setZoomFactor(v / 100.0);
        for (QAction* a : dlg.findChildren<QAction*>())
            if (a->objectName() == QLatin1String("fitWidthAction") || a->objectName() == QLatin1String("fitPageAction"))
                a->setChecked(false);
    };
    QObject::connect(riga, &QLineEdit::editingFinished, &dlg, applica);
    QObject::connect(zoom, &QComboBox::currentIndexChanged, &dlg, applica);
    QObject::connect(zoom, &QComboBox::activated, &dlg, applica);
}

} // namespace kv
