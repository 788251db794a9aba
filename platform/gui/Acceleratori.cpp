// Accelerators given to menus and windows when they are shown.
#include "platform/gui/Acceleratori.h"
#include "platform/gui/FinestreDelSistema.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QToolButton>

#include <functional>
#include <vector>

namespace kv {

QString testoSenzaAcceleratore(const QString& testo) {
    QString r;
    r.reserve(testo.size());
    for (qsizetype i = 0; i < testo.size(); ++i) {
        if (testo[i] == u'&') {
            if (i + 1 < testo.size() && testo[i + 1] == u'&') r += u'&', ++i;
            continue;
        }
        r += testo[i];
    }
    return r;
}

int posizioneAcceleratore(const QString& testo) {
    for (qsizetype i = 0; i + 1 < testo.size(); ++i) {
        if (testo[i] != u'&') continue;
        if (testo[i + 1] == u'&') {
            ++i;
            continue;
        }
        return int(i + 1);
    }
    return -1;
}

QChar letteraAcceleratore(const QString& testo) {
    const int p = posizioneAcceleratore(testo);
    return p < 0 ? QChar() : testo[p].toUpper();
}

QString didascalia(const QAbstractButton& b) { return testoSenzaAcceleratore(b.text()); }
QString didascalia(const QAction& a) { return testoSenzaAcceleratore(a.text()); }
QString didascalia(const QGroupBox& g) { return testoSenzaAcceleratore(g.title()); }

namespace {

// Letters and digits a keyboard types without a dead key.
bool adatta(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Where a caption could take its letter, best first: the start of each word, then any other
// letter or digit. Positions of the text as written (an escaped "&&" is skipped).
std::vector<qsizetype> candidati(const QString& testo, bool soloInizioParola) {
    std::vector<qsizetype> r;
    bool inizio = true;
    for (qsizetype i = 0; i < testo.size(); ++i) {
        const QChar c = testo[i];
        if (c == u'&') {
            ++i; // "&&": a literal ampersand
            inizio = true;
            continue;
        }
        const bool parola = c.isLetterOrNumber();
        if (adatta(c) && (inizio || !soloInizioParola)) r.push_back(i);
        inizio = !parola;
    }
    return r;
}

// One caption that wants a letter: its text and how to give it the marked text.
struct Voce {
    QString testo;
    std::function<void(const QString&)> imposta;
};

// Gives each caption a free letter: first every caption its first free word start, in order,
// then the ones left any free letter of theirs. `prese`: letters already taken (upper case).
void distribuisci(std::vector<Voce>& voci, QSet<QChar>& prese) {
    std::vector<bool> fatta(voci.size(), false);
    for (bool soloInizio : {true, false}) {
        for (size_t k = 0; k < voci.size(); ++k) {
            if (fatta[k]) continue;
            for (qsizetype i : candidati(voci[k].testo, soloInizio)) {
                const QChar lettera = voci[k].testo[i].toUpper();
                if (prese.contains(lettera)) continue;
                prese.insert(lettera);
                QString marcato = voci[k].testo;
                marcato.insert(i, u'&');
                voci[k].imposta(marcato);
                fatta[k] = true;
                break;
            }
        }
    }
}

// Qt's own dialogs bring their own accelerators.
bool dialogoDiQt(const QWidget* w) {
    for (const char* c : {"QMessageBox", "QFileDialog", "QInputDialog", "QColorDialog", "QFontDialog",
                          "QProgressDialog", "QErrorMessage", "QWizard", "QAbstractPrintDialog",
                          "QPrintPreviewDialog", "QPageSetupDialog"})
        if (w->inherits(c)) return true;
    return false;
}

// A button whose caption the user sees and presses: push buttons, check boxes, radio buttons, and
// tool buttons that show their caption (a toolbar's; one that shows only its picture, or takes its
// caption from an action, is left alone).
bool bottoneConDidascalia(const QAbstractButton* b) {
    if (qobject_cast<const QPushButton*>(b) || qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b))
        return true;
    const auto* t = qobject_cast<const QToolButton*>(b);
    if (!t || t->defaultAction()) return false;
    Qt::ToolButtonStyle stile = t->toolButtonStyle();
    if (stile == Qt::ToolButtonFollowStyle)
        stile = Qt::ToolButtonStyle(t->style()->styleHint(QStyle::SH_ToolButtonStyle, nullptr, t));
    return stile != Qt::ToolButtonIconOnly || t->icon().isNull();
}

// Captions that get no letter, as in Qt's own buttons: Enter answers "OK".
bool senzaLettera(const QString& testo) {
    return testo.trimmed().compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0;
}

class Osservatore : public QObject {
public:
    Osservatore(QObject* parent, AmbitoFinestre ambito) : QObject(parent), ambito_(ambito) {}
    void cambiaAmbito(AmbitoFinestre ambito) { ambito_ = ambito; }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isWindow()) return false;
        if (!finestraDelSistema(w, ambito_)) return false;
        if (auto* m = qobject_cast<QMenu*>(w)) {
            assegnaAcceleratori(*m);
            return false;
        }
        for (const QWidget* p = w; p; p = p->parentWidget())
            if (dialogoDiQt(p)) return false;
        assegnaAcceleratoriFinestra(*w);
        return false;
    }

private:
    AmbitoFinestre ambito_;
};

} // namespace

void assegnaAcceleratori(QMenu& menu) {
    QSet<QChar> prese;
    std::vector<Voce> voci;
    for (QAction* a : menu.actions()) {
        if (a->isSeparator() || !a->isVisible() || a->text().isEmpty()) continue;
        const QChar l = letteraAcceleratore(a->text());
        if (!l.isNull()) {
            prese.insert(l);
            continue;
        }
        QPointer<QAction> p(a);
        voci.push_back({a->text(), [p](const QString& t) {
                            if (p) p->setText(t);
                        }});
    }
    distribuisci(voci, prese);
}

void assegnaAcceleratoriFinestra(QWidget& finestra) {
    QSet<QChar> prese;
    std::vector<Voce> voci;
    const auto considera = [&](QWidget* w, const QString& testo, std::function<void(const QString&)> imposta) {
        if (w->window() != &finestra || testo.isEmpty()) return;
        const QChar l = letteraAcceleratore(testo);
        if (!l.isNull()) {
            prese.insert(l);
            return;
        }
        if (senzaLettera(testo)) return;
        voci.push_back({testo, std::move(imposta)});
    };
    for (QAbstractButton* b : finestra.findChildren<QAbstractButton*>()) {
        if (!bottoneConDidascalia(b)) continue;
        QPointer<QAbstractButton> p(b);
        considera(b, b->text(), [p](const QString& t) {
            if (p) p->setText(t);
        });
    }
    for (QGroupBox* g : finestra.findChildren<QGroupBox*>()) {
        QPointer<QGroupBox> p(g);
        considera(g, g->title(), [p](const QString& t) {
            if (p) p->setTitle(t);
        });
    }
    distribuisci(voci, prese);
}

void installaAcceleratori(AmbitoFinestre ambito) {
    static QPointer<Osservatore> installato;
    if (installato) {
        installato->cambiaAmbito(ambito);
        return;
    }
    if (!QCoreApplication::instance()) return;
    installato = new Osservatore(QCoreApplication::instance(), ambito);
    QCoreApplication::instance()->installEventFilter(installato);
}

} // namespace kv
