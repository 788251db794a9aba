// What the grid tests share: the event pump, the article table and the mouse on a grid.
#include "tests/support/GridTestKit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleOptionViewItem>

namespace kvtest {

using kv::GridColumn;

void pump() {
    // Several rounds, so that events posted while earlier ones are handled get processed too.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void fillArticles(MemTable& t, int rows) {
    // Closing and clearing the fields first lets a table that is already filled be rebuilt with
    // this layout.
    t.close();
    t.clearFields();
    t.addField(FieldDef::str("SELEZIONATO", 1));
    t.addField(FieldDef::str("SIGLACODICE", 30, "Codice"));
    t.addField(FieldDef::str("DESCRIZIONE", 60, "Descrizione"));
    FieldDef price = FieldDef::of("PRZPUBBLICO", FieldType::Money, "Listino");
    price.displayFormat = "#,##0.00";
    t.addField(price);
    t.addField(FieldDef::of("QTA", FieldType::Integer, "Q.tà"));
    t.open();
    for (int i = 0; i < rows; ++i)
        t.appendRowRaw({"N", QStringLiteral("COD%1").arg(i), QStringLiteral("Articolo %1").arg(i), 1234.5 * (i + 1), i});
    t.first();
}

QStringList order(const GridView& v) {
    QStringList r;
    for (GridColumn* c : v.columnsInOrder()) r << c->fieldName();
    return r;
}

bool styledBold(const GridView& v, const QModelIndex& index) {
    QStyleOptionViewItem o;
    // Asks the view for the style it would give the cell, then reads the bold flag from its font.
    v.styleCell(o, index);
    return o.font.bold();
}

QPoint cellCentre(GridView& v, int row, int logical) { return v.visualRect(v.model()->index(row, logical)).center(); }

void mouse(GridView& v, QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
    // The button that changes is always the left one, and `buttons` is the state after the event,
    // which is why a release passes NoButton.
    QMouseEvent e(type, QPointF(at), v.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(v.viewport(), &e);
}

void click(GridView& v, const QPoint& at) {
    mouse(v, QEvent::MouseButtonPress, at);
    mouse(v, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

void doubleClick(GridView& v, const QPoint& at) {
    click(v, at);
    // Qt's sequence for a double click: a press and release, then a double-click event in place of
    // the second press, then the final release.
    mouse(v, QEvent::MouseButtonDblClick, at);
    mouse(v, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

} // namespace kvtest
