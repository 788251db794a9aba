// A small host of AboutBrenti: loads the library by absolute path with dlopen, as the program
// does, and runs the steps given on its command line, printing one "key=value" line per fact
// (newlines in values written as "\n"). Steps:
//   crea:<creator>     create the window with that export
//   stile:<name>       GoFunction("CAMBIASTILE", name)
//   comando:<name>[=<argument>]  GoFunction(name, argument); a message box that opens is read
//                      and closed
//   mostra:<command>   GoFunction(command), e.g. "SHOWMODAL"; the steps up to "chiudi" run while
//                      the window is shown, and "chiudi" presses "Chiudi"
//   stato              the window's look, label, picture, credits and cursor
//   clic               a mouse click on the maker's label; prints the address that was opened
//   foto:<file>        saves a picture of the window
//   libera             deletes the window
//   scarica            unloads the library
#include "about/AboutBrenti.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <dlfcn.h>

namespace {

// Backslashes are doubled before newlines become "\n", so a value that already holds a backslash
// followed by "n" stays distinct from a real line break. Paragraph separators are turned into "\n"
// too. The flush sends each line to a piped stdout straight away, before the next step runs.
void stampa(const QString& chiave, const QString& valore) {
    QString v = valore;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    v.replace(QChar::ParagraphSeparator, QStringLiteral("\\n"));
    std::printf("%s=%s\n", chiave.toUtf8().constData(), v.toUtf8().constData());
    std::fflush(stdout);
}

// Registered as the http and https handler in main, so an address the window opens through
// QDesktopServices arrives at apri and is printed as "aperto" instead of going to a browser.
class Indirizzi : public QObject {
    Q_OBJECT
public slots:
    void apri(const QUrl& url) { stampa(QStringLiteral("aperto"), url.toString()); }
};

// Holds the state that lasts across steps. pos is shared between main's loop and passiVisibili, so
// steps consumed while the window is shown are not run again afterwards.
struct Ospite {
    QString libreria;
    void* handle = nullptr;
    TFAbsAbout* finestra = nullptr;
    QStringList passi;
    qsizetype pos = 0;

    // Loads the library only once. RTLD_NOW resolves every symbol at load time, so an unresolved
    // symbol shows up here as an "errore" line with the dlerror text.
    bool carica() {
        if (handle) return true;
        handle = dlopen(libreria.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) stampa(QStringLiteral("errore"), QString::fromLocal8Bit(dlerror()));
        return handle != nullptr;
    }

    void crea(const QString& nome) {
        if (!carica()) return;
        // A missing export prints an error and leaves finestra as it was.
        void* f = dlsym(handle, nome.toLatin1().constData());
        if (!f) {
            stampa(QStringLiteral("errore"), QStringLiteral("export mancante ") + nome);
            return;
        }
        // The export name picks the creator's signature, and any name other than the first two is
        // called as the AppData creator. Every creator gets zero, empty texts and false flags.
        if (nome == QLatin1String("CreateAboutForm"))
            finestra = reinterpret_cast<TCreateAboutForm>(f)(0, QString(), QString());
        else if (nome == QLatin1String("CreateAboutFormXml"))
            finestra = reinterpret_cast<TCreateAboutFormXml>(f)(0, QString(), QString(), false, false);
        else
            finestra = reinterpret_cast<TCreateAboutFormAppData>(f)(0, QString(), QString(), false);
        stampa(QStringLiteral("creata"), finestra ? QStringLiteral("si") : QStringLiteral("no"));
        if (finestra) stampa(QStringLiteral("visibile"), finestra->isVisible() ? QStringLiteral("si") : QStringLiteral("no"));
    }

    // Children are found by object name, and the lines of a child that is absent are skipped.
    // Title, size and the Stile properties are always printed; a property that is not set prints
    // as an empty value.
    void stato() {
        auto* label = finestra->findChild<QLabel*>(QStringLiteral("RxLabel1"));
        auto* immagine = finestra->findChild<QLabel*>(QStringLiteral("Image1"));
        auto* credits = finestra->findChild<QTextEdit*>(QStringLiteral("RichEdit2"));
        auto* pagine = finestra->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        auto* pannello = finestra->findChild<QWidget*>(QStringLiteral("Panel1"));
        stampa(QStringLiteral("titolo"), finestra->windowTitle());
        stampa(QStringLiteral("dimensioni"), QStringLiteral("%1x%2").arg(finestra->width()).arg(finestra->height()));
        stampa(QStringLiteral("Stile"), finestra->property("Stile").toString());
        for (int i = 1; i <= 5; ++i) {
            const QString nome = QStringLiteral("Stile_%1").arg(i);
            stampa(nome, finestra->property(nome.toLatin1().constData()).toString());
        }
        if (pagine) {
            stampa(QStringLiteral("pagina"), pagine->tabText(pagine->currentIndex()));
            stampa(QStringLiteral("stilePagine"), pagine->property("kvStyle").toString());
        }
        if (pannello) stampa(QStringLiteral("stilePannello"), pannello->property("kvStyle").toString());
        if (label) {
            stampa(QStringLiteral("etichetta"), label->text());
            stampa(QStringLiteral("cursore"), label->cursor().shape() == Qt::PointingHandCursor ? QStringLiteral("mano")
                                                                                               : QStringLiteral("altro"));
        }
        if (immagine) {
            const QPixmap p = immagine->pixmap();
            stampa(QStringLiteral("logo"), p.isNull() ? QStringLiteral("vuoto")
                                                      : QStringLiteral("%1x%2").arg(p.width()).arg(p.height()));
        }
        if (credits) {
            stampa(QStringLiteral("credits"), credits->toPlainText());
            // Bold credits are detected only by the "font-weight:700" text in the generated HTML.
            stampa(QStringLiteral("creditsHtml"), credits->toHtml().contains(QLatin1String("font-weight:700"))
                                                      ? QStringLiteral("grassetto")
                                                      : QStringLiteral("normale"));
        }
    }

    // Press and release are sent synchronously at the label's centre. If the label opens an
    // address, Indirizzi prints it before clic returns.
    void clic() {
        auto* label = finestra->findChild<QLabel*>(QStringLiteral("RxLabel1"));
        if (!label) return;
        const QPointF centro = QRectF(label->rect()).center();
        QMouseEvent premi(QEvent::MouseButtonPress, centro, label->mapToGlobal(centro), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(label, &premi);
        QMouseEvent rilascia(QEvent::MouseButtonRelease, centro, label->mapToGlobal(centro), Qt::LeftButton,
                             Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &rilascia);
    }

    // Reads and closes the message box the command opens (or notes that none opened).
    void rispondiAlMessaggio() {
        // The counter sits behind a shared pointer, so the timer's lambda keeps it alive. The
        // timer is started before GoFunction because a message box blocks inside its own event
        // loop, and the 20 ms ticks fire inside that loop. After 200 ticks (about 4 s) it reports
        // "<nessuno>"; in either case the parentless timer deletes itself.
        auto tentativi = std::make_shared<int>(0);
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, tentativi] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                stampa(QStringLiteral("messaggio"), box->text());
                box->done(QMessageBox::Ok);
                timer->deleteLater();
            } else if (++*tentativi > 200) {
                stampa(QStringLiteral("messaggio"), QStringLiteral("<nessuno>"));
                timer->deleteLater();
            }
        });
        timer->start(20);
    }

    // The steps that run while the window is shown, up to "chiudi".
    void passiVisibili() {
        // On "chiudi" the window is closed through the BChiudi button, or with done(0) when that
        // button is absent. When the steps run out without "chiudi", done(0) still ends the modal
        // display so GoFunction can return.
        while (pos < passi.size()) {
            const QString passo = passi.at(pos++);
            if (passo == QLatin1String("chiudi")) {
                auto* chiudi = finestra->findChild<QAbstractButton*>(QStringLiteral("BChiudi"));
                stampa(QStringLiteral("pulsante"), chiudi ? chiudi->text() : QStringLiteral("<manca>"));
                if (chiudi) chiudi->click();
                else finestra->done(0);
                return;
            }
            // Ordinary steps, including a nested "mostra", run here while the window is shown.
            esegui(passo);
        }
        finestra->done(0);
    }

    void esegui(const QString& passo) {
        // The step is split at the first colon only, so "foto:/tmp/a:b.png" keeps "/tmp/a:b.png"
        // as its argument.
        const qsizetype duePunti = passo.indexOf(QLatin1Char(':'));
        const QString verbo = duePunti < 0 ? passo : passo.left(duePunti);
        const QString arg = duePunti < 0 ? QString() : passo.mid(duePunti + 1);
        // crea and scarica are the only steps that need no window. handle is cleared even when
        // dlclose fails, so a later crea loads the library again.
        if (verbo == QLatin1String("crea")) return crea(arg);
        if (verbo == QLatin1String("scarica")) {
            if (handle) stampa(QStringLiteral("scaricata"), dlclose(handle) == 0 ? QStringLiteral("si") : QStringLiteral("no"));
            handle = nullptr;
            return;
        }
        if (!finestra) {
            stampa(QStringLiteral("errore"), QStringLiteral("nessuna finestra per ") + passo);
            return;
        }
        if (verbo == QLatin1String("stile")) {
            const QVariant r = finestra->GoFunction(QStringLiteral("CAMBIASTILE"), arg);
            stampa(QStringLiteral("risposta"), r.isValid() ? r.toString() : QStringLiteral("<nessuna>"));
        } else if (verbo == QLatin1String("comando")) {
            rispondiAlMessaggio();
            // The argument is split at the first "="; without one, the command receives an invalid
            // QVariant.
            const qsizetype uguale = arg.indexOf(QLatin1Char('='));
            const QVariant r = uguale < 0 ? finestra->GoFunction(arg, QVariant())
                                          : finestra->GoFunction(arg.left(uguale), arg.mid(uguale + 1));
            stampa(QStringLiteral("risposta"), r.isValid() ? r.toString() : QStringLiteral("<nessuna>"));
        } else if (verbo == QLatin1String("mostra")) {
            // The zero-delay timer is queued before GoFunction so that it fires inside the event
            // loop a modal display (for example SHOWMODAL) opens. main never runs app.exec, so the
            // timer fires only once some event loop runs.
            QTimer::singleShot(0, [this] { passiVisibili(); });
            const QVariant r = finestra->GoFunction(arg, QVariant());
            stampa(QStringLiteral("modale"), r.isValid() ? r.toString() : QStringLiteral("<nessuna>"));
            stampa(QStringLiteral("visibile"), finestra->isVisible() ? QStringLiteral("si") : QStringLiteral("no"));
        } else if (verbo == QLatin1String("stato")) {
            stato();
        } else if (verbo == QLatin1String("clic")) {
            clic();
        } else if (verbo == QLatin1String("foto")) {
            // Renders the window into a picture and saves it as PNG at the given path, printing
            // whether the save succeeded.
            stampa(QStringLiteral("foto"), finestra->grab().save(arg, "PNG") ? QStringLiteral("si") : QStringLiteral("no"));
        } else if (verbo == QLatin1String("libera")) {
            // Clearing the pointer makes later steps report "nessuna finestra" instead of using a
            // deleted window.
            delete finestra;
            finestra = nullptr;
            stampa(QStringLiteral("liberata"), QStringLiteral("si"));
        } else {
            stampa(QStringLiteral("errore"), QStringLiteral("passo sconosciuto ") + passo);
        }
    }
};

} // namespace

// Needs at least the library path and exits with 2 without it. The steps run directly without
// app.exec, so events are processed only in the loops the window or its message boxes open.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "uso: %s <libreria> [passi...]\n", argv[0]);
        return 2;
    }
    Indirizzi indirizzi;
    // Installed before any step so that a click's address is caught, and removed again before the
    // final line.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &indirizzi, "apri");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &indirizzi, "apri");

    Ospite ospite;
    ospite.libreria = args.at(1);
    ospite.passi = args.mid(2);
    while (ospite.pos < ospite.passi.size()) ospite.esegui(ospite.passi.at(ospite.pos++));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // "fine=si" marks that every step has run.
    stampa(QStringLiteral("fine"), QStringLiteral("si"));
    return 0;
}

#include "AboutHost.moc"
