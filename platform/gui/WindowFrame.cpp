// Top-level windows fitted to their title and to the work area, counting the frame.
#include "platform/gui/WindowFrame.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <climits>

namespace kv {
namespace {

QFont fontTitolo() {
    QFont f = QApplication::font("QMdiSubWindowTitleBar");
    f.setBold(true);
    if (f.pointSizeF() > 0 && f.pointSizeF() < 10) f.setPointSizeF(10);
    return f;
}

// Room of the title bar beside its text: the window's icon, minimise, maximise and close, the
// margins between them and at the ends.
constexpr int kStanzaBottoni = 4 * 28 + 24;

// Windows the window manager frames: ordinary windows and dialogs that keep their title bar.
bool incorniciata(const QWidget& w) {
    if (!w.isWindow()) return false;
    const Qt::WindowType t = w.windowType();
    if (t != Qt::Window && t != Qt::Dialog) return false;
    return !w.windowFlags().testFlag(Qt::FramelessWindowHint);
}

QRect areaLavoro(const QWidget& w) {
    const QScreen* s = w.screen();
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

// What the watcher knows of each window shown: the frame it was last fitted with, and whether
// the window manager's own frame has been counted since it was shown.
struct Stato {
    QMargins usata;
    bool sistemata = false;
};

class Osservatore : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::Show && t != QEvent::Move && t != QEvent::Resize && t != QEvent::WindowTitleChange)
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !incorniciata(*w)) return false;
        if (t == QEvent::Show) {
            stati_[w] = Stato{};
            connect(w, &QObject::destroyed, this, [this, w] { stati_.remove(w); }, Qt::UniqueConnection);
            // After the window's own show handler, which may still size it (message boxes do).
            QPointer<QWidget> p(w);
            QTimer::singleShot(0, this, [this, p] {
                if (p && p->isVisible()) adatta(*p);
            });
            return false;
        }
        auto it = stati_.find(w);
        if (it == stati_.end() || !w->isVisible()) return false;
        if (t == QEvent::WindowTitleChange) {
            adatta(*w);
            return false;
        }
        // Moved or resized: the window manager has framed the window. Once its frame is known
        // and differs from the one the window was fitted with, the window is fitted again.
        if (it->sistemata) return false;
        const QMargins vera = w->windowHandle() ? w->windowHandle()->frameMargins() : QMargins();
        if (vera.isNull()) return false;
        if (vera == it->usata) {
            it->sistemata = true;
            return false;
        }
        QPointer<QWidget> p(w);
        QTimer::singleShot(0, this, [this, p] {
            if (p && p->isVisible()) adatta(*p);
        });
        return false;
    }

private:
    void adatta(QWidget& w) {
        const QMargins m = marginiCornice(w);
        auto it = stati_.find(&w);
        if (it != stati_.end()) {
            it->usata = m;
            const QMargins vera = w.windowHandle() ? w.windowHandle()->frameMargins() : QMargins();
            if (!vera.isNull() && vera == m) it->sistemata = true;
        }
        adattaAreaLavoro(w);
    }

    QHash<QWidget*, Stato> stati_;
};

} // namespace

bool piattaformaConCornici() {
    const QString p = QGuiApplication::platformName();
    return !p.isEmpty() && p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

int larghezzaPerTitolo(const QString& caption) {
    return QFontMetrics(fontTitolo()).horizontalAdvance(caption) + kStanzaBottoni;
}

QMargins marginiCornice(const QWidget& w) {
    if (!piattaformaConCornici() || !incorniciata(w)) return {};
    if (const QWindow* h = w.windowHandle()) {
        const QMargins m = h->frameMargins();
        if (!m.isNull()) return m;
    }
    const int barra = QFontMetrics(fontTitolo()).height() + 10;
    return QMargins(4, barra, 4, 4);
}

QRect dentroAreaLavoro(const QRect& client, const QMargins& cornice, const QRect& area) {
    if (area.isEmpty()) return client;
    const QRect cornicePiena = client.marginsAdded(cornice);
    const int larghezza = std::min(cornicePiena.width(), area.width());
    const int altezza = std::min(cornicePiena.height(), area.height());
    const int sinistra = std::clamp(cornicePiena.left(), area.left(), area.left() + area.width() - larghezza);
    const int alto = std::clamp(cornicePiena.top(), area.top(), area.top() + area.height() - altezza);
    return QRect(sinistra, alto, larghezza, altezza).marginsRemoved(cornice);
}

void adattaAreaLavoro(QWidget& w) {
    if (!piattaformaConCornici() || !incorniciata(w)) return;
    const QMargins m = marginiCornice(w);
    const QRect area = areaLavoro(w);
    QRect r = w.geometry();
    // Wide enough for the caption, as far as the work area goes.
    const int perTitolo = std::min(larghezzaPerTitolo(w.windowTitle()) - m.left() - m.right(),
                                   area.isEmpty() ? INT_MAX : area.width() - m.left() - m.right());
    if (r.width() < perTitolo) {
        r.setLeft(r.left() - (perTitolo - r.width()) / 2);
        r.setWidth(perTitolo);
    }
    r = dentroAreaLavoro(r, m, area);
    if (r == w.geometry()) return;
    // A fixed or minimum size gives way to the work area and the caption.
    if (w.minimumWidth() > r.width() || w.minimumHeight() > r.height())
        w.setMinimumSize(std::min(w.minimumWidth(), r.width()), std::min(w.minimumHeight(), r.height()));
    if (w.maximumWidth() < r.width()) w.setMaximumWidth(r.width());
    w.setGeometry(r);
}

void installaCorniciFinestre() {
    static QPointer<Osservatore> installato;
    if (installato || !QCoreApplication::instance() || !piattaformaConCornici()) return;
    installato = new Osservatore(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installato);
}

} // namespace kv
