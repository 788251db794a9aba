/*
 * Draws a grid's filter row under the headers and, on a click, turns it into a row of live
 * editors, one per shown column, placed over the header sections. startEditing fills editors_, and
 * a non-empty editors_ is what editing() reports. refresh and placeEditors keep the editors lined
 * up with the header and in step with the view's filter. apply writes one field into a copy of the
 * view's filter, finishEditing writes every field at once, and closeEditors tears the editors
 * down. While that teardown runs, closing_ stops the focus handlers from applying values again.
 */
#include "platform/gui/GridFilterRow.h"

#include "platform/gui/GridFilter.h"
#include "platform/gui/GridView.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

namespace kv {

// The first item of each check-box choice stands for no value: apply and finishEditing turn it
// into an empty string, and an empty filter value selects it again.
const QString GridFilterRow::kTutti = QStringLiteral("(tutti)");

GridFilterRow::GridFilterRow(GridView* view)
    : QWidget(view), view_(view), prompt_(QStringLiteral("Clicca qui per definire un filtro")) {
    setObjectName(QStringLiteral("FilterRow"));
    // paintEvent fills the whole rectangle with the Base colour first, so Qt need not erase the
    // background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    clear_ = new QToolButton(this);
    clear_->setObjectName(QStringLiteral("FilterClear"));
    clear_->setText(QStringLiteral("x"));
    clear_->setToolTip(QStringLiteral("Rimuovi il filtro"));
    clear_->setAutoRaise(true);
    clear_->setCursor(Qt::ArrowCursor);
    clear_->hide();
    // The editors are closed before the filter is cleared, so their text is dropped rather than
    // applied by the focus change that follows.
    connect(clear_, &QToolButton::clicked, this, [this] {
        closeEditors();
        view_->clearFilter();
    });
    // Leaving the row (focus elsewhere) applies what was typed and closes the editors.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Nothing is done while closeEditors runs, because hiding a focused editor moves the focus
        // by itself and would otherwise apply the values again.
        if (!editing() || closing_) return;
        // The list of a choice opens in a window of its own, still part of the row.
        for (QWidget* w = now; w; w = w->parentWidget())
            if (w == this) return;
        // The focus went outside the row, so every editor's value is written in a single filter
        // change.
        finishEditing();
    });
}

void GridFilterRow::setPrompt(const QString& text) {
    prompt_ = text;
    update();
}

// Font height plus 8 pixels of padding; a 16-pixel font gives a 24-pixel row.
int GridFilterRow::rowHeight() const { return fontMetrics().height() + 8; }

void GridFilterRow::setIndicatorWidth(int w) {
    // A negative width is clamped to 0; refresh then moves the clear button and the editors.
    indicator_ = std::max(0, w);
    refresh();
}

// Maps a logical column to its rectangle in the row: the section's position in the viewport,
// shifted right by the indicator width, at full row height. Scrolled sections give rectangles
// partly or wholly outside the widget, which callers clip or skip.
QRect GridFilterRow::cellRect(int logical) const {
    const QHeaderView* h = view_->bandedHeader();
    return QRect(indicator_ + h->sectionViewportPosition(logical), 0, h->sectionSize(logical), height());
}

// Field names match without regard to case, so "name" finds an editor stored as "NAME"; this is
// why the map is scanned rather than looked up.
QWidget* GridFilterRow::editor(const QString& field) const {
    for (const auto& [f, w] : editors_)
        if (f.compare(field, Qt::CaseInsensitive) == 0) return w;
    return nullptr;
}

void GridFilterRow::refresh() {
    const bool any = !view_->filter().isEmpty();
    clear_->setVisible(any);
    const int side = height();
    // An indicator at least 10 pixels wide holds the button at the left. A narrower one puts a
    // square button, as tall as the row, at the right end: a 24-pixel row gives a 24×24 button
    // starting at width()-24.
    if (indicator_ >= 10) clear_->setGeometry(0, 0, indicator_, side);
    else clear_->setGeometry(width() - side, 0, side, side);
    // Editors are created after the button and would stack above it; raise keeps the button on
    // top.
    clear_->raise();
    if (editing()) {
        // Values changed elsewhere show in the editors that do not have the focus.
        const GridFilter f = view_->filter();
        for (const auto& [field, w] : editors_) {
            // The editor being typed into keeps its text, so a refresh during typing does not
            // overwrite it.
            if (w->hasFocus()) continue;
            const QString v = f.value(field);
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(v);
            else if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(std::max(0, c->findText(v.isEmpty() ? kTutti : v)));
        }
    }
    placeEditors();
    update();
}

void GridFilterRow::placeEditors() {
    // The editors stop short of the clear button only when it sits at the right end and is shown;
    // otherwise they may reach the row's full width.
    const int right = indicator_ >= 10 || !clear_->isVisible() ? width() : width() - height();
    for (const auto& [field, w] : editors_) {
        const int logical = view_->gridModel() ? view_->gridModel()->columnOf(field) : -1;
        const GridColumn* c = view_->gridModel() ? view_->gridModel()->column(logical) : nullptr;
        // An editor whose column has become unknown or hidden is hidden, not deleted, so editors_
        // still holds every column that was shown when editing began.
        if (!c || !view_->columnShown(c)) {
            w->hide();
            continue;
        }
        QRect r = cellRect(logical);
        // Clipped between the indicator and the right limit: with indicator 20 and a section
        // scrolled to -30 of width 100, the left edge -10 becomes 20.
        if (r.left() < indicator_) r.setLeft(indicator_);
        if (r.right() >= right) r.setRight(right - 1);
        // An editor squeezed to 2 pixels or less is hidden instead of drawn as a sliver.
        w->setVisible(r.width() > 2);
        w->setGeometry(r);
    }
}

// Shows the italic prompt when nothing is being edited and no filter is set. Otherwise each shown
// cell gets its filter value and a separator at its right edge, and non-filterable cells are
// greyed; while editing, the editors cover these cells.
void GridFilterRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    GridModelBase* m = view_->gridModel();
    const GridFilter f = view_->filter();
    const QColor line = pal.color(QPalette::Mid);
    if (indicator_ > 0) p.fillRect(QRect(0, 0, indicator_, height()), pal.color(QPalette::Button));
    if (!editing() && f.isEmpty()) {
        QFont it = font();
        it.setItalic(true);
        p.setFont(it);
        p.setPen(pal.color(QPalette::Disabled, QPalette::Text));
        p.drawText(rect().adjusted(indicator_ + 4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, prompt_);
    } else if (m) {
        for (GridColumn* c : view_->columnsInOrder()) {
            if (!view_->columnShown(c)) continue;
            const QRect r = cellRect(m->columnOf(c));
            // Cells lying wholly left of the indicator or past the right edge are skipped.
            if (r.right() < indicator_ || r.left() > width()) continue;
            if (!c->filterable()) p.fillRect(r, pal.color(QPalette::Disabled, QPalette::Window));
            p.setPen(pal.color(QPalette::Text));
            p.drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, f.value(c->fieldName()));
            p.setPen(line);
            p.drawLine(r.topRight(), r.bottomRight());
        }
    }
    p.setPen(line);
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// A click outside every cell, such as on the indicator, passes an empty field, and startEditing
// then focuses the first usable editor.
void GridFilterRow::mousePressEvent(QMouseEvent* e) {
    QString field;
    if (GridModelBase* m = view_->gridModel())
        for (GridColumn* c : view_->columnsInOrder())
            if (view_->columnShown(c) && cellRect(m->columnOf(c)).contains(e->position().toPoint())) field = c->fieldName();
    startEditing(field);
}

void GridFilterRow::resizeEvent(QResizeEvent*) { refresh(); }

// Keys of the editors stop here: Enter applies a value and must not reach the grid's own keys.
void GridFilterRow::keyPressEvent(QKeyEvent* e) { e->accept(); }

// The editors are built only on the first call; a later call while editing only moves the focus.
// Each editor starts from the view's current value for its field.
void GridFilterRow::startEditing(const QString& field) {
    GridModelBase* m = view_->gridModel();
    if (!m) return;
    if (!editing()) {
        const GridFilter f = view_->filter();
        for (GridColumn* c : view_->columnsInOrder()) {
            if (!view_->columnShown(c)) continue;
            const QString name = c->fieldName();
            const QString v = f.value(name);
            QWidget* w;
            if (c->kind() == GridColumnKind::CheckBox) {
                auto* box = new QComboBox(this);
                box->addItems({kTutti, c->checkedValue(), c->uncheckedValue()});
                box->setCurrentIndex(std::max(0, box->findText(v.isEmpty() ? kTutti : v)));
                // activated fires only on a user's pick, not on the setCurrentIndex done by
                // refresh, so refreshing never reapplies a value.
                connect(box, &QComboBox::activated, this, [this, name, box](int) {
                    apply(name, box->currentText() == kTutti ? QString() : box->currentText());
                });
                w = box;
            } else {
                auto* e = new QLineEdit(v, this);
                e->setFrame(false);
                connect(e, &QLineEdit::returnPressed, this, [this, name, e] { apply(name, e->text()); });
                w = e;
            }
            w->setObjectName(QStringLiteral("Filtro_") + name);
            // Non-filterable columns still get a disabled editor, so the row stays lined up with
            // the columns; apply and finishEditing skip them as well.
            w->setEnabled(c->filterable());
            // Lets eventFilter see each editor's Escape and focus-out.
            w->installEventFilter(this);
            editors_[name] = w;
        }
        refresh();
        update();
    }
    QWidget* target = editor(field);
    // When the requested field has no editor or its editor is disabled, the first enabled and
    // visible editor in column order takes the focus; if there is none, the focus stays where it
    // is.
    if (!target || !target->isEnabled()) {
        target = nullptr;
        for (GridColumn* c : view_->columnsInOrder())
            if (QWidget* w = editor(c->fieldName()); w && w->isEnabled() && w->isVisible()) {
                target = w;
                break;
            }
    }
    if (target) {
        target->setFocus(Qt::MouseFocusReason);
        // The old text is selected so that typing replaces it.
        if (auto* e = qobject_cast<QLineEdit*>(target)) e->selectAll();
    }
}

bool GridFilterRow::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        // Escape leaves the row without applying what was typed.
        closeEditors();
        // editors_ is already empty, so the focusChanged handler ignores this focus change.
        view_->setFocus();
        return true;
    }
    if (e->type() == QEvent::FocusOut && !closing_) {
        // Leaving an editor applies its value.
        if (auto* le = qobject_cast<QLineEdit*>(watched))
            for (const auto& [field, w] : editors_)
                if (w == le) {
                    const QString f = field, v = le->text();
                    // The field and text are copied now because the editor may be deleted before
                    // the queued call runs. If finishEditing has already applied the same value,
                    // apply finds it unchanged and returns.
                    QMetaObject::invokeMethod(this, [this, f, v] { apply(f, v); }, Qt::QueuedConnection);
                }
    }
    return QWidget::eventFilter(watched, e);
}

// Unknown or non-filterable fields are ignored. The value is trimmed before the comparison, so "
// 12 " over an existing "12" leaves the filter as it is and setFilter is not called.
void GridFilterRow::apply(const QString& field, const QString& value) {
    const GridColumn* c = view_->columnByFieldName(field);
    if (!c || !c->filterable()) return;
    GridFilter f = view_->filter();
    if (f.value(field) == value.trimmed() || (f.value(field).isEmpty() && value.trimmed().isEmpty())) return;
    f.setValue(field, value.trimmed());
    view_->setFilter(f);
}

void GridFilterRow::finishEditing() {
    if (!editing()) return;
    // The whole filter is built before closeEditors, which empties editors_.
    GridFilter f = view_->filter();
    for (const auto& [field, w] : editors_) {
        const GridColumn* c = view_->columnByFieldName(field);
        if (!c || !c->filterable()) continue;
        if (auto* e = qobject_cast<QLineEdit*>(w)) f.setValue(field, e->text().trimmed());
        else if (auto* b = qobject_cast<QComboBox*>(w)) f.setValue(field, b->currentText() == kTutti ? QString() : b->currentText());
    }
    closeEditors();
    view_->setFilter(f);
}

void GridFilterRow::closeEditors() {
    // closing_ stays set while the editors are hidden, because hiding a focused editor sends
    // FocusOut and focusChanged.
    closing_ = true;
    for (auto& [field, w] : editors_) {
        // Editors waiting for deleteLater no longer reach eventFilter.
        w->removeEventFilter(this);
        w->hide();
        // deleteLater is used because this can run from inside an editor's own event, as with
        // Escape in eventFilter.
        w->deleteLater();
    }
    editors_.clear();
    closing_ = false;
    refresh();
}

} // namespace kv
