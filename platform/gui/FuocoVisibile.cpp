// The frame that shows which control has the focus.
#include "platform/gui/FuocoVisibile.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTextEdit>

namespace kv {
namespace {

// The frame itself: a child of the focused control, over its contents, transparent to the mouse.
class Cornice : public QWidget {
public:
    Cornice() : QWidget(nullptr) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("kvFuocoVisibile"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight));
        pen.setWidth(2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// The controls that get the frame: those whose style may draw no focus of its own. Edit boxes
// (and the editor inside a combo box or spin box) show theirs through the common look.
bool haBisogno(const QWidget* w) {
    if (!w || qobject_cast<const QMenu*>(w)) return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return false;
    if (auto* c = qobject_cast<const QComboBox*>(w)) return !c->isEditable();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTabBar*>(w);
}

class Osservatore : public QObject {
public:
    Osservatore(QObject* parent, AmbitoFinestre ambito) : QObject(parent), ambito_(ambito) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ora) { segui(ora); });
    }
    void cambiaAmbito(AmbitoFinestre ambito) { ambito_ = ambito; }
    QWidget* controllo() const { return controllo_; }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == controllo_ && cornice_) {
            if (e->type() == QEvent::Resize) posa();
            else if (e->type() == QEvent::ChildAdded) cornice_->raise();
        }
        return false;
    }

private:
    void segui(QWidget* ora) {
        if (controllo_) controllo_->removeEventFilter(this);
        controllo_ = nullptr;
        QWidget* dove = ora;
        // An item view's viewport or a combo box's inner parts: the frame goes on the control.
        if (dove && !haBisogno(dove) && dove->parentWidget() && qobject_cast<QAbstractItemView*>(dove->parentWidget()))
            dove = dove->parentWidget();
        if (!dove || !haBisogno(dove) || !finestraDelSistema(dove, ambito_)) {
            if (cornice_) cornice_->hide();
            return;
        }
        if (!cornice_) cornice_ = new Cornice;
        controllo_ = dove;
        cornice_->setParent(dove);
        dove->installEventFilter(this);
        posa();
        cornice_->show();
        cornice_->raise();
    }

    void posa() {
        if (cornice_ && controllo_) cornice_->setGeometry(controllo_->rect());
    }

    AmbitoFinestre ambito_;
    QPointer<Cornice> cornice_;
    QPointer<QWidget> controllo_;
};

QPointer<Osservatore>& osservatore() {
    static QPointer<Osservatore> o;
    return o;
}

} // namespace

void installaFuocoVisibile(AmbitoFinestre ambito) {
    if (osservatore()) {
        osservatore()->cambiaAmbito(ambito);
        return;
    }
    if (!QCoreApplication::instance()) return;
    osservatore() = new Osservatore(QCoreApplication::instance(), ambito);
}

QWidget* controlloConFuocoVisibile() { return osservatore() ? osservatore()->controllo() : nullptr; }

} // namespace kv
