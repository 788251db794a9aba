// Top-level windows fitted to their title and to the work area, counting the frame.
#include "platform/gui/WindowFrame.h"

#include <QApplication>
#include <QDialog>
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

// What the watcher knows of each window shown: whether it lies where its frame wants it, with
// the window manager's own frame counted; how many times it was moved since it was shown (a
// window manager may answer a request with a geometry of its own: the window is fitted again,
// a few times at most); how long it has been watched.
struct Stato {
    bool sistemata = false;
    // Whether the window has its place before the window manager frames it: the program put it
    // there, or it is a dialog (Qt centres a dialog on its parent, or on the screen, in the
    // dialog's own show handler). Any other window is placed by the window manager, and is
    // fitted only once its frame is known, so that the window manager's placement stands.
    bool posizionata = false;
    int tentativi = 0;
    int controlli = 0;
    QMargins ultima; // the frame of the last check
    int ferma = 0;   // checks in a row that found the window in place with that same frame
};

// Checks in a row that settle a window.
constexpr int kFerma = 4;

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
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, &Osservatore::controlla);
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type t = e->type();
        if (t != QEvent::Show && t != QEvent::Move && t != QEvent::Resize && t != QEvent::WindowTitleChange)
            return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !incorniciata(*w)) return false;
        if (t == QEvent::Show) {
            if (!stati_.contains(w)) connect(w, &QObject::destroyed, this, [this, w] { stati_.remove(w); });
            Stato s;
            s.posizionata = w->testAttribute(Qt::WA_Moved) || qobject_cast<QDialog*>(w);
            stati_[w] = s;
            // A window the program placed is fitted before it is mapped, with the frame estimated.
            // A dialog not placed by the program is not touched here: moving it would keep Qt from
            // centring it (a moved dialog keeps its place). Every window is fitted again after its
            // own show handler (message boxes size themselves there) until the frame is known.
            if (w->testAttribute(Qt::WA_Moved)) adatta(*w);
            rinvia(*w);
            if (!timer_.isActive()) timer_.start();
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
        // The window manager places such a window first (given two seconds to frame it: without a
        // window manager no frame ever comes).
        if (!it->posizionata && corniceVera(w).isNull() && it->controlli < kAttesaGestore) return;
        const QRect voluta = geometriaAdatta(w);
        if (voluta == w.geometry()) {
            // Where it should be, with the window manager's own frame counted and the frame no
            // longer changing: done.
            const QMargins vera = corniceVera(w);
            it->ferma = !vera.isNull() && vera == it->ultima ? it->ferma + 1 : 0;
            it->ultima = vera;
            if (it->ferma >= kFerma) it->sistemata = true;
            return;
        }
        it->ferma = 0;
        if (++it->tentativi > kTentativi) {
            it->sistemata = true;
            return;
        }
        applica(w, voluta);
    }

    QHash<QWidget*, Stato> stati_;
    QTimer timer_;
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

QRect geometriaAdatta(const QWidget& w) {
    if (!piattaformaConCornici() || !incorniciata(w)) return w.geometry();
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

void installaCorniciFinestre() {
    static QPointer<Osservatore> installato;
    if (installato || !QCoreApplication::instance() || !piattaformaConCornici()) return;
    installato = new Osservatore(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(installato);
}

} // namespace kv
