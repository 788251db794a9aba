/*
 * Runs the group-by strip of a grid. It accepts drops of this view's column headers to group by
 * that column, shows the grouped column as a button, and lets that button be dragged back out or
 * opened as a menu to ungroup. The static columnMime and fieldOf build and read the drag data,
 * tagging it with the view's pointer so that only the same view reads it. refresh mirrors the
 * view's groupField into the button or the hint. eventFilter turns presses on the button into
 * either a drag through the view's columnDragExecutor or the menu.
 */
#include "platform/gui/GridGroupBox.h"

#include "platform/gui/GridView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>

namespace kv {

// The box accepts only the header type, so dropping its own button back onto it does nothing.
const QString GridGroupBox::kColumnMime = QStringLiteral("application/x-kv-grid-column");
const QString GridGroupBox::kGroupedMime = QStringLiteral("application/x-kv-grid-grouped");

namespace {
// The drag data names the view it comes from, so that no other grid takes it.
QByteArray viewTag(const GridView* view) { return QByteArray::number(quintptr(view), 16); }
} // namespace

// The payload is the view tag, a space, then the UTF-8 field name, such as "1a2b Price". The
// caller owns the returned object.
QMimeData* GridGroupBox::columnMime(const GridView* view, const QString& field, bool fromBox) {
    auto* mime = new QMimeData;
    mime->setData(fromBox ? kGroupedMime : kColumnMime, viewTag(view) + ' ' + field.toUtf8());
    return mime;
}

// Only the first space separates, so field names containing spaces survive. sp <= 0 rejects data
// with no tag or an empty one, and a different tag rejects another view's data.
QString GridGroupBox::fieldOf(const GridView* view, const QMimeData* mime, bool fromBox) {
    if (!mime) return {};
    const QByteArray data = mime->data(fromBox ? kGroupedMime : kColumnMime);
    const int sp = data.indexOf(' ');
    if (sp <= 0 || data.left(sp) != viewTag(view)) return {};
    return QString::fromUtf8(data.mid(sp + 1));
}

GridGroupBox::GridGroupBox(GridView* view) : QFrame(view), view_(view) {
    setObjectName(QStringLiteral("GroupByBox"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(6, 3, 6, 3);
    h->setSpacing(6);
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("GroupButton"));
    button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A right-click emits customContextMenuRequested and opens the same menu a left click does.
    button_->setContextMenuPolicy(Qt::CustomContextMenu);
    button_->installEventFilter(this);
    connect(button_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* m = createButtonMenu(this);
        // The menu deletes itself when closed, since popup returns at once.
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->popup(button_->mapToGlobal(pos));
    });
    h->addWidget(button_);
    hint_ = new QLabel(QStringLiteral("Trascina qui l'intestazione di una colonna per raggruppare"), this);
    hint_->setObjectName(QStringLiteral("GroupHint"));
    h->addWidget(hint_);
    h->addStretch(1);
    refresh();
}

void GridGroupBox::setHint(const QString& text) { hint_->setText(text); }

QString GridGroupBox::hint() const { return hint_->text(); }

void GridGroupBox::setBoxStyle(const QColor& back, const QColor& text) {
    QPalette p = palette();
    if (back.isValid()) p.setColor(QPalette::Window, back);
    if (text.isValid()) p.setColor(QPalette::WindowText, text);
    setPalette(p);
}

// The taller of the button and the hint, plus 8 pixels.
int GridGroupBox::preferredHeight() const { return std::max(button_->sizeHint().height(), hint_->sizeHint().height()) + 8; }

void GridGroupBox::refresh() {
    const QString field = view_->groupField();
    const GridColumn* c = field.isEmpty() ? nullptr : view_->columnByFieldName(field);
    // Falls back to the field name when the column is unknown or its caption is blank.
    QString caption = c ? c->caption().trimmed() : field;
    if (caption.isEmpty()) caption = field;
    button_->setText(caption);
    button_->setToolTip(field);
    // Exactly one of the button and the hint is shown.
    button_->setVisible(!field.isEmpty());
    hint_->setVisible(field.isEmpty());
}

QMenu* GridGroupBox::createButtonMenu(QWidget* parent) {
    auto* m = new QMenu(parent ? parent : this);
    QAction* a = m->addAction(QStringLiteral("Rimuovi raggruppamento"));
    // view_ is the context object, so the connection ends with the view; grouping by an empty
    // string ungroups.
    connect(a, &QAction::triggered, view_, [v = view_] { v->groupBy(QString()); });
    return m;
}

// Entering uses the same test as moving, so an acceptable drag is accepted from its first event.
void GridGroupBox::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void GridGroupBox::dragMoveEvent(QDragMoveEvent* e) {
    const QString f = fieldOf(view_, e->mimeData(), false);
    const GridColumn* c = f.isEmpty() ? nullptr : view_->columnByFieldName(f);
    if (c && c->groupable()) e->acceptProposedAction();
    else e->ignore();
}

void GridGroupBox::dropEvent(QDropEvent* e) {
    const QString f = fieldOf(view_, e->mimeData(), false);
    const GridColumn* c = f.isEmpty() ? nullptr : view_->columnByFieldName(f);
    if (!c || !c->groupable()) return e->ignore();
    e->acceptProposedAction();
    view_->groupBy(c->fieldName());
}

// The button drags out of the box (back to the headers ungroups) and opens its menu on a click.
bool GridGroupBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched != button_) return QFrame::eventFilter(watched, e);
    if (e->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(e);
        // Only a left press arms the drag or the click; pressPos_ is in button coordinates.
        pressed_ = m->button() == Qt::LeftButton;
        pressPos_ = m->position().toPoint();
    } else if (e->type() == QEvent::MouseMove && pressed_) {
        auto* m = static_cast<QMouseEvent*>(e);
        // With a drag distance of 10, a move of 6 right and 4 down starts the drag.
        if ((m->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            pressed_ = false;
            // The release will happen elsewhere, so the button is un-pressed now; returning true
            // swallows the move.
            button_->setDown(false);
            // Without an executor set on the view, no drag takes place.
            if (view_->columnDragExecutor) view_->columnDragExecutor(columnMime(view_, view_->groupField(), true));
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonRelease && pressed_) {
        pressed_ = false;
        auto* m = static_cast<QMouseEvent*>(e);
        // A release inside the button opens the menu just below it; a release outside does
        // nothing.
        if (button_->rect().contains(m->position().toPoint())) {
            QMenu* menu = createButtonMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(button_->mapToGlobal(QPoint(0, button_->height())));
        }
    }
    return QFrame::eventFilter(watched, e);
}

} // namespace kv
