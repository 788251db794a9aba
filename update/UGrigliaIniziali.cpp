/*
 * Sets up the update windows' manufacturer grids. RaggruppaPerIniziale wraps the row model in a
 * group model parented to the view, sets it on the view and styles it. ColonnaElastica then
 * stretches one column of whatever model the view shows.
 */
#include "update/UGrigliaIniziali.h"

#include "mainwindow/UStiliGriglia.h"
#include "platform/gui/GridGroupModel.h"
#include "platform/gui/GridView.h"

#include <QHeaderView>

namespace kelvara {

kv::GridGroupModel* RaggruppaPerIniziale(kv::GridView& vista, kv::GridModelBase* righe, ContenutoGriglia contenuto,
                                         const QString& campoGruppo) {
    auto* gruppi = new kv::GridGroupModel(righe, campoGruppo, &vista);
    // The group row shows the letters alone.
    gruppi->groupCaption = [](const QString& key, int) { return key; };
    gruppi->setAlwaysExpanded(true);
    vista.setGridModel(gruppi);
    // createColumn can answer null, so the hiding is conditional; the group rows already show the
    // key.
    if (kv::GridColumn* c = vista.createColumn(campoGruppo)) c->setVisible(false);
    vista.bandedHeader()->hide();
    const stili::Stile s = contenuto == ContenutoGriglia::Pari ? stili::StilePari() : stili::StileDispari();
    vista.setRowStyles(s.sfondo, s.testo, s.sfondo, s.testo);
    const stili::Stile g = stili::StileGruppo();
    vista.setGroupRowStyle(g.sfondo, g.testo);
    vista.setShowGrid(true);
    return gruppi;
}

void ColonnaElastica(kv::GridView& vista, const QString& campo) {
    const kv::GridModelBase* m = vista.gridModel();
    // Must run after the view has its model; with no model, or a field the model lacks, it does
    // nothing.
    const int logical = m ? m->columnOf(campo) : -1;
    if (logical < 0) return;
    vista.horizontalHeader()->setSectionResizeMode(logical, QHeaderView::Stretch);
}

} // namespace kelvara
