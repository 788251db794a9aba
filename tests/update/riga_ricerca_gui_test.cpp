// The pieces the price-list windows share: the search block, the update/interrupt buttons and
// the selection items of the grid's pop-up menu.
#include "update/URigaRicerca.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

TEST(RigaRicerca, SearchBlockAndButtons) {
    QWidget w;
    auto* v = new QVBoxLayout(&w);
    QLineEdit* campo = nullptr;
    QPushButton* bottone = nullptr;
    kelvara::CreaRigaRicerca(v, &w, "Cerca un listino", "cerca (F10)", 1, campo, bottone);
    ASSERT_TRUE(campo && bottone);
    EXPECT_EQ(campo->objectName(), "Filtro3");
    EXPECT_EQ(campo->parent(), &w);
    EXPECT_EQ(bottone->text(), "cerca (F10)");
    ASSERT_EQ(v->count(), 2);
    auto* didascalia = qobject_cast<QLabel*>(v->itemAt(0)->widget());
    ASSERT_TRUE(didascalia);
    EXPECT_EQ(didascalia->text(), "Cerca un listino");
    auto* riga = qobject_cast<QHBoxLayout*>(v->itemAt(1)->layout());
    ASSERT_TRUE(riga);
    EXPECT_EQ(riga->itemAt(0)->widget(), campo);
    EXPECT_EQ(riga->stretch(0), 1);
    EXPECT_EQ(riga->itemAt(1)->widget(), bottone);

    QPushButton* aggiorna = nullptr;
    QPushButton* interrompi = nullptr;
    kelvara::CreaBottoniAggiorna(&w, aggiorna, interrompi);
    ASSERT_TRUE(aggiorna && interrompi);
    EXPECT_EQ(aggiorna->objectName(), "BAggiorna");
    EXPECT_EQ(aggiorna->text(), " Aggiorna");
    EXPECT_EQ(interrompi->objectName(), "BInterrompi");
    EXPECT_EQ(interrompi->text(), "Interrompi");
}

TEST(RigaRicerca, SelectionItemsCallTheirModes) {
    QWidget w;
    QMenu menu(&w);
    std::vector<int> modi;
    kelvara::AggiungiVociSelezione(&menu, &w, [&modi](int m) { modi.push_back(m); });
    const QList<QAction*> voci = menu.actions();
    ASSERT_EQ(voci.size(), 4);
    EXPECT_EQ(voci[0]->text(), "Seleziona tutto");
    EXPECT_EQ(voci[1]->text(), "Deseleziona tutto");
    EXPECT_TRUE(voci[2]->isSeparator());
    EXPECT_EQ(voci[3]->text(), "Inverti selezione");
    voci[3]->trigger();
    voci[0]->trigger();
    voci[1]->trigger();
    EXPECT_EQ(modi, (std::vector<int>{3, 1, 2}));
}
