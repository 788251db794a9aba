// Top-level windows fitted to their title and to the work area, counting the frame.
#include "platform/gui/WindowFrame.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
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
void applica(QWidget& w, const QRect& r);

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

// Places a window, at its present size, with its frame centred on `riferimento` (the client
// rectangle is set, so that the frame estimated now lands where it is centred).
void centraSu(QWidget& w, const QRect& riferimento) {
    if (riferimento.isEmpty()) return;
    const QMargins m = marginiCornice(w);
    const QSize conCornice = w.size().grownBy(m);
    const QPoint angolo = riferimento.center() - QPoint(conCornice.width() / 2, conCornice.height() / 2);
    w.setGeometry(QRect(angolo + QPoint(m.left(), m.top()), w.size()));
}

// What the watcher knows of each window shown: whether it lies where its frame wants it, with
// the window manager's own frame counted; how many times it was moved since it was shown (a
// window manager may answer a request with a geometry of its own: the window is fitted again,
// a few times at most); how long it has been watched.
struct Stato {
    bool sistemata = false;
    // Whether the window has its place before the window manager frames it: the program put it
    // there, or it is a dialog (centred over its parent's window, or on the screen, before it is
    // mapped). Any other window is placed by the window manager, and is fitted only once its
    // frame is known, so that the window manager's placement stands.
    bool posizionata = false;
    int tentativi = 0;
    int controlli = 0;
    // The geometry the window asked for when it was mapped, and the one the watcher gave it: while
    // nobody else has moved the window, a fit once the real frame is known starts again from the
    // request (a window shrunk for an estimated frame wider than the real one grows back).
    QRect richiesta;
    QRect applicata;
    QRect ultimaGeometria; // the geometry of the last check
    QMargins ultima;       // the frame of the last check
    qint64 cambiata = 0;   // when the geometry or the frame last changed (the watcher's clock, ms)
};

// How long a mapped window must keep its geometry and frame before it is fitted again: while
// the window manager frames a window Qt may report passing states (the window at the frame's
// origin, the frame not yet measured), which must not be fitted.
constexpr qint64 kStabileMs = 250;

// How long a window must lie in place, with the window manager's frame, to be left alone.
constexpr qint64 kSistemataMs = 500;

// Moves at most per showing; checks (every 50 ms) until the frame is known, at most.
constexpr int kTentativi = 10;
constexpr int kControlli = 200;
constexpr int kAttesaGestore = 40;

// The window manager's frame as Qt has measured it; none while it is not known. While the
// window manager reparents the window Qt may measure a passing state (negative margins, or the
// frame of another moment): only a frame that can be one counts.
QMargins corniceVera(const QWidget& w) {
    const QMargins m = w.windowHandle() ? w.windowHandle()->frameMargins() : QMargins();
    const auto plausibile = [](int v) { return v >= 0 && v <= 200; };
    if (!plausibile(m.left()) || !plausibile(m.top()) || !plausibile(m.right()) || !plausibile(m.bottom())) return {};
    return m;
}

class Osservatore : public QObject {
public:
    explicit Osservatore(QObject* parent) : QObject(parent) {
        orologio_.start();
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, &Osservatore::controlla);
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::Show && t != QEvent::Move && t != QEvent::Resize && t != QEvent::WindowTitleChange)
            return false;
        if (t == QEvent::Show && o->isWindowType()) {
            // The native window is about to be mapped: the widget's own show handlers have run
            // (a dialog has been centred by Qt, a message box has sized itself, a window has
            // placed itself), the window manager has not seen the window yet.
            if (QWidget* w = QWidget::find(static_cast<QWindow*>(o)->winId())) primaDellaMappa(*w);
            return false;
        }
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !incorniciata(*w)) return false;
        if (t == QEvent::Show) {
            if (!stati_.contains(w)) connect(w, &QObject::destroyed, this, [this, w] { stati_.remove(w); });
            stati_[w] = Stato{};
            return false;
        }
        auto it = stati_.find(w);
        if (it == stati_.end() || !w->isVisible()) return false;
        if (t == QEvent::WindowTitleChange) {
            const bool posizionata = it->posizionata;
            *it = Stato{};
            it->posizionata = posizionata;
            rinvia(*w);
            if (!timer_.isActive()) timer_.start();
            return false;
        }
        // Moved or resized while the frame is not settled: the window manager has framed or
        // placed the window.
        if (!it->sistemata) rinvia(*w);
        return false;
    }

private:
    // Fitted before it is mapped, with the frame estimated: a window the program placed, and a
    // dialog, which is first centred again with its frame counted (over its parent's window, or
    // on the work area when it has none). A window nobody placed is left to the window manager
    // and fitted once its frame is known. Every window is looked at again until the frame is
    // known and steady.
    void primaDellaMappa(QWidget& w) {
        auto it = stati_.find(&w);
        if (it == stati_.end() || !incorniciata(w)) return;
        // A window maximised, full screen or minimised is the window manager's to place.
        if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) {
            it->sistemata = true;
            return;
        }
        const bool dialogo = qobject_cast<QDialog*>(&w) != nullptr;
        it->posizionata = w.testAttribute(Qt::WA_Moved) || dialogo;
        if (dialogo && !w.testAttribute(Qt::WA_Moved)) centraDialogo(w);
        if (it->posizionata) {
            it->richiesta = w.geometry();
            it->applicata = geometriaAdatta(w);
            applica(w, it->applicata);
        }
        rinvia(w);
        if (!timer_.isActive()) timer_.start();
    }

    static void centraDialogo(QWidget& w) {
        const QWidget* sopra = w.parentWidget() ? w.parentWidget()->window() : nullptr;
        if (sopra && sopra->isVisible()) centraSu(w, sopra->geometry().marginsAdded(marginiCornice(*sopra)));
        else centraSu(w, areaLavoro(w));
    }

    void rinvia(QWidget& w) {
        QPointer<QWidget> p(&w);
        QTimer::singleShot(0, this, [this, p] {
            if (p && p->isVisible()) adatta(*p);
        });
    }

    // The windows whose frame is not settled yet are looked at again.
    void controlla() {
        bool altri = false;
        for (auto it = stati_.begin(); it != stati_.end(); ++it) {
            if (it->sistemata || !it.key()->isVisible()) continue;
            if (++it->controlli > kControlli) {
                it->sistemata = true;
                continue;
            }
            adatta(*it.key());
            altri = altri || !it->sistemata;
        }
        if (!altri) timer_.stop();
    }

    void adatta(QWidget& w) {
        auto it = stati_.find(&w);
        if (it == stati_.end() || it->sistemata) return;
        if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
        // The window manager places such a window first (given two seconds to frame it: without a
        // window manager no frame ever comes).
        if (!it->posizionata && corniceVera(w).isNull() && it->controlli < kAttesaGestore) return;
        const QRect ora = w.geometry();
        const QMargins vera = corniceVera(w);
        if (ora != it->ultimaGeometria || vera != it->ultima) {
            it->ultimaGeometria = ora;
            it->ultima = vera;
            it->cambiata = orologio_.elapsed();
            return;
        }
        if (orologio_.elapsed() - it->cambiata < kStabileMs) return;
        const bool soloNostra = !it->richiesta.isNull() && ora == it->applicata;
        const QRect voluta = geometriaAdatta(w, soloNostra ? it->richiesta : ora);
        if (voluta == ora) {
            // Where it should be, with the window manager's own frame counted and the frame no
            // longer changing: done.
            if (!vera.isNull() && orologio_.elapsed() - it->cambiata >= kSistemataMs) it->sistemata = true;
            return;
        }
        if (++it->tentativi > kTentativi) {
            it->sistemata = true;
            return;
        }
        it->applicata = voluta;
        applica(w, voluta);
    }

    QHash<QWidget*, Stato> stati_;
    QTimer timer_;
    QElapsedTimer orologio_;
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
    const QMargins m = corniceVera(w);
    if (!m.isNull()) return m;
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

QRect geometriaAdatta(const QWidget& w) { return geometriaAdatta(w, w.geometry()); }

QRect geometriaAdatta(const QWidget& w, QRect r) {
    if (!piattaformaConCornici() || !incorniciata(w)) return r;
    const QMargins m = marginiCornice(w);
    const QRect area = areaLavoro(w);
    // Wide enough for the caption, as far as the work area goes.
    const int perTitolo = std::min(larghezzaPerTitolo(w.windowTitle()) - m.left() - m.right(),
                                   area.isEmpty() ? INT_MAX : area.width() - m.left() - m.right());
    if (r.width() < perTitolo) {
        r.setLeft(r.left() - (perTitolo - r.width()) / 2);
        r.setWidth(perTitolo);
    }
    return dentroAreaLavoro(r, m, area);
}

namespace {
void applica(QWidget& w, const QRect& r) {
    if (r == w.geometry()) return;
    // A fixed or minimum size gives way to the work area and the caption.
    if (w.minimumWidth() > r.width() || w.minimumHeight() > r.height())
        w.setMinimumSize(std::min(w.minimumWidth(), r.width()), std::min(w.minimumHeight(), r.height()));
    if (w.maximumWidth() < r.width()) w.setMaximumWidth(r.width());
    w.setGeometry(r);
}
} // namespace

void adattaAreaLavoro(QWidget& w) { applica(w, geometriaAdatta(w)); }

void centraSulloSchermo(QWidget& w) { centraSu(w, areaLavoro(w)); }

void installaCorniciFinestre() {
    static QPointer<Osservatore> installato;
    if (installato || !QCoreApplication::instance() || !piattaformaConCornici()) return;
    installato = new Osservatore(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installato);
}

} // namespace kv
