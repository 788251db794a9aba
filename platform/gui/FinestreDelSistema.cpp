/*
 * Marks a window with a dynamic property; in the DelSistema scope a widget belongs to the system
 * when it, or any widget up its chain of parents, carries that mark.
 */
#include "platform/gui/FinestreDelSistema.h"

#include <QVariant>
#include <QWidget>

namespace kv {
namespace {
const char* const kDelSistema = "kvFinestraDelSistema";
} // namespace

void segnaFinestraDelSistema(QWidget* finestra) {
    if (finestra) finestra->setProperty(kDelSistema, true);
}

bool finestraDelSistema(const QWidget* w, AmbitoFinestre ambito) {
    // In the Tutte scope the mark is never read: any non-null widget belongs.
    if (ambito == AmbitoFinestre::Tutte) return w != nullptr;
    for (; w; w = w->parentWidget())
        if (w->property(kDelSistema).toBool()) return true;
    return false;
}

} // namespace kv
