#include "mainwindow/UKelvara.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "mainwindow/UIntroBrenti.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UMainListiniGeometria.h"
#include "platform/gui/Acceleratori.h"
#include "platform/gui/ChiusuraSottoModale.h"
#include "platform/gui/FormDialog.h"
#include "platform/gui/FuocoVisibile.h"
#include "platform/gui/MessageDialog.h"
#include "platform/gui/QtTranslations.h"
#include "platform/gui/WindowFrame.h"
#include "platform/sys/CartelleUtente.h"
#include "platform/sys/MessageDlg.h"
#include "platform/sys/TerminationSignals.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>

#ifndef KELVARA_EDITION
#define KELVARA_EDITION "BRENTI"
#endif

void InizializzaApplicazione(QApplication& app) {
    QApplication::setApplicationName(QStringLiteral("Kelvara"));
    // Window titles are the windows' captions, whole: no application name after them.
    QApplication::setApplicationDisplayName(QStringLiteral(""));
    kv::installWidgetDialogs();
    kv::installQtTranslations();
    kv::installaCorniciFinestre();
    kv::installaAcceleratori(kv::AmbitoFinestre::Tutte);
    kv::installaFuocoVisibile(kv::AmbitoFinestre::Tutte);
    // Dates, numbers and Qt's own texts in Italian whatever the process locale (CI runs in C).
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
}

namespace {

// How many SIGTERM and SIGINT have come while EseguiKelvara runs, and whether the first one has
// asked the windows to close.
int g_segnaliRicevuti = 0;
bool g_chiusuraChiesta = false;

void ChiudiComeUtente();

// The windows close as the user closes them: the modal windows over the main window first, the
// topmost first, each with its own close query, then the main window with its close query and
// close handlers; the data module detaches the database when the loop has ended. A window that
// refuses keeps the program open; one that agreed to close once its work has stopped (an update
// being interrupted) lets the closing go on when it has closed.
void ChiudiComeUtente() {
    TWMainListini* w = WMainListini;
    if (!w || !w->isVisible()) return;
    while (QWidget* m = QApplication::activeModalWidget()) {
        QPointer<QWidget> finestra(m);
        if (m->close()) {
            if (finestra && QApplication::activeModalWidget() == m) return; // it stays on screen
            continue;
        }
        auto* dialogo = qobject_cast<kv::FormDialog*>(finestra.data());
        if (dialogo && dialogo->closeDeferred())
            QObject::connect(
                dialogo, &QDialog::finished, qApp,
                [] { QMetaObject::invokeMethod(qApp, [] { ChiudiComeUtente(); }, Qt::QueuedConnection); },
                Qt::SingleShotConnection);
        return;
    }
    w->close();
}

// A further signal ends the program whatever its windows say: long work that can stop takes it
// as its cancel request (the Metel update rolls the current code back as an interruption), a
// question on screen is answered as by closing it, and every event loop ends; the main window's
// close handlers run once the loops have unwound (EseguiKelvara).
void TermineForzato() {
    kv::forceTermination();
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(t); box && box->isVisible()) box->close();
    // The windows at work are asked once more: being ended, they stop without a question and
    // close (with their close work) as soon as their work has stopped.
    ChiudiComeUtente();
    QCoreApplication::exit(0);
}

// The close button of a window that a modal window blocks (the main window during an update):
// the same request as closing the windows one by one from the topmost, unless a question is on
// screen, which is answered first.
void ChiusuraBloccata() {
    if (QWidget* m = QApplication::activeModalWidget(); qobject_cast<QMessageBox*>(m)) {
        m->raise();
        m->activateWindow();
        return;
    }
    ChiudiComeUtente();
}

// One signal: during the start-up a message on screen is closed as the user closes it and the
// main window closes once it is shown; afterwards the windows close as the user closes them.
// A signal after that first request ends the program (TermineForzato).
void TerminePerSegnale() {
    ++g_segnaliRicevuti;
    TWMainListini* w = WMainListini;
    if (!w || !w->isVisible()) {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->close();
        return;
    }
    if (g_chiusuraChiesta) {
        TermineForzato();
        return;
    }
    g_chiusuraChiesta = true;
    ChiudiComeUtente();
}

// The edition's own tables: the partitions of its list group, its companies and discount tables.
// The start-up window says what is being made while a table is missing (a new database).
void AssicuraTabelleEdizione(int avanzamento, TWIntroBrenti& intro) {
    TDMQuillon& dm = *DMQuillon;
    const QString p = dm.Progetto;
    const auto crea = [&](const QString& cosa) {
        intro.Testo(QStringLiteral("Preparazione dell'archivio: ") + cosa + QStringLiteral("..."));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    switch (avanzamento) {
    case 1:
        // A current partition has 52 columns, so this asks for the missing partitions every time;
        // only those are created.
        if (!dm.EsisteTabella(QStringLiteral("LISTINO_") + p + QStringLiteral("_0"), 44)) {
            crea(QStringLiteral("tabelle del listino ") + p);
            dm.CreaTabellaListino(QStringLiteral("LISTINO_") + p);
        }
        break;
    case 2:
        if (!dm.EsisteTabella(QStringLiteral("AZIENDE") + p)) {
            crea(QStringLiteral("tabella dei marchi"));
            dm.CreaTabellaAziendeGrossista(p);
        }
        break;
    case 3:
        if (!dm.EsisteTabella(QStringLiteral("TABSCO") + p)) {
            crea(QStringLiteral("tabella degli sconti"));
            dm.CreaTabellaScontiGrossista(p);
        }
        break;
    default:
        break;
    }
}

// The folder of the downloads, made with the folders above it and tried by writing a file there:
// one that cannot be used (a home on a disk that is read-only or failing) is said at the start,
// with its reason, rather than taken later for a server that does not answer.
void PreparaCartellaDownload(const QString& cartella) {
    int errore = kv::creaPercorso(cartella);
    if (!errore) errore = kv::provaScrittura(cartella);
    if (!errore) return;
    kv::MessageDlg(QStringLiteral("La cartella dei download \"%1\" non può essere usata: %2.\r"
                                  "I listini non potranno essere scaricati finché la cartella non sarà scrivibile.")
                       .arg(QDir::toNativeSeparators(cartella), kv::erroreDiSistema(errore)),
                   kv::MsgType::Warning, kv::mbOK);
}

// The text of the start-up window for a step.
QString TestoPasso(int passo) {
    if (passo <= 3) return QStringLiteral("Controllo dell'archivio...");
    if (passo < 13) return QStringLiteral("Lettura delle impostazioni...");
    if (passo == 13) return QStringLiteral("Preparazione degli stili...");
    return QStringLiteral("Apertura della finestra principale...");
}

} // namespace

TWMainListini* PreparaKelvara(const OpzioniAvvio& o) {
    ProgettoAvvio = o.progetto.isEmpty() ? QStringLiteral(KELVARA_EDITION) : o.progetto;
    Is_DLL_Avvio.clear();
    OrvikHandle = -1;

    // The data module: connection (or the end of the process), schema, first list.
    new TDMQuillon(qApp, o.cartellaProgramma);
    TDMQuillon& dm = *DMQuillon;
    // The Firebird client library took SIGTERM and SIGINT at its first attach; every attach
    // gives them back, and so does this point whatever the data module did.
    kv::TerminationSignals::reclaim();

    // Working folders.
    const QString appData = o.cartellaAppData.isEmpty() ? CartellaSpeciale(CSIDL_APPDATA) : o.cartellaAppData;
    const QString desktop = o.cartellaDesktop.isEmpty() ? CartellaSpeciale(CSIDL_DESKTOP) : o.cartellaDesktop;
    const QString base = appData + QLatin1Char('/') + dm.Progetto + QStringLiteral("LIS");
    dm.CartellaTemporanea = base + QStringLiteral("/TEMP");
    dm.CartellaExport = desktop + QStringLiteral("/EXPORT");
    PreparaCartellaDownload(dm.CartellaTemporanea);
    if (kv::mainwin::EdizioneGrossista(dm.Progetto)) dm.SetBrentiFolders();

    WIntroBrenti = new TWIntroBrenti(dm.Progetto);
    WIntroBrenti->show();
    WIntroBrenti->Azzera(15);

    for (int i = 1; i <= 16; ++i) {
        WIntroBrenti->Testo(TestoPasso(i));
        WIntroBrenti->Avanza(1);
        if (o.dopoAvanzamento) o.dopoAvanzamento(i, *WIntroBrenti);
        if (i <= 3) {
            AssicuraTabelleEdizione(i, *WIntroBrenti);
        } else if (i == 4) {
            dm.Amministrazione = o.argomenti.value(0);
            dm.Stile_1 = kv::mainwin::StileDaArgomento(o.argomenti.value(1));
        } else if (i == 13) {
            dm.SettaStili();
        } else if (i == 14) {
            WMainListini = new TWMainListini(nullptr);
        }
    }

    WIntroBrenti->hide();
    delete WIntroBrenti;
    WIntroBrenti = nullptr;
    return WMainListini;
}

void ChiudiKelvara() {
    delete WMainListini;
    WMainListini = nullptr;
    delete DMQuillon;
    DMQuillon = nullptr;
}

int EseguiKelvara(QApplication& app, const OpzioniAvvio& opzioni) {
    kv::TerminationSignals segnali([](int) { TerminePerSegnale(); });
    segnali.install();
    kv::ChiusuraSottoModale chiusura([](QWidget*) { ChiusuraBloccata(); });
    g_segnaliRicevuti = 0;
    g_chiusuraChiesta = false;
    kv::clearForcedTermination();
    TWMainListini* w = PreparaKelvara(opzioni);
    int rc = 0;
    if (w) {
        QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
        w->show();
        if (g_segnaliRicevuti > 0)
            QMetaObject::invokeMethod(
                w,
                [] {
                    g_chiusuraChiesta = true;
                    ChiudiComeUtente();
                },
                Qt::QueuedConnection);
        rc = app.exec();
        // An end forced by a signal leaves the loops with the main window open: its close
        // handlers run now that nothing runs above them.
        if (kv::terminationForced() && WMainListini == w && w->isVisible()) w->FormClose();
    }
    ChiudiKelvara();
    return rc;
}
