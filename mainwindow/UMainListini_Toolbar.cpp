// The main window's toolbar commands: the wholesaler row (update window, export, estimating
// module, discount table) and the two "Live update" items (the maker's updater, started here, and
// the program's own update from the wholesaler's server, in UMainListini_Aggiornamento.cpp).
//
// Programs start detached from the program folder with an argument list, never through a shell.
#include "mainwindow/UMainListini.h"

#include "database/UDMQuillon.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/USchedaScontiBrenti.h"
#include "platform/sys/MessageDlg.h"
#include "update/UListiniDaAggiornareBrenti.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QToolButton>

namespace {

// A discount-table window made by the CreaSchedaScontiBrenit hook (tests), kept while it exists;
// without the hook the toolbar keeps its own TWSchedaScontiBrenit in WSchedaScontiBrenit.
QPointer<QWidget> SchedaScontiDaHook;

} // namespace

void TWMainListini::CostruisciComandiBarra() {
    Liveupdate1 = new QAction(QStringLiteral("Live update"), this);
    Liveupdate1->setObjectName(QStringLiteral("Liveupdate1"));
    // First item of the settings menu.
    const QList<QAction*> esistenti = PopInfo->actions();
    PopInfo->insertAction(esistenti.isEmpty() ? nullptr : esistenti.first(), Liveupdate1);
    PopInfo->insertSeparator(esistenti.isEmpty() ? nullptr : esistenti.first());
    connect(Liveupdate1, &QAction::triggered, this, [this] { Liveupdate1Click(); });

    MenuLiveUpd = PopInfoBrentiKormel->addAction(QStringLiteral("Live update"));
    MenuLiveUpd->setObjectName(QStringLiteral("MenuLiveUpd"));
    connect(MenuLiveUpd, &QAction::triggered, this, [this] { MenuLiveUpdClick(); });
    connect(PopInfoBrentiKormel, &QMenu::aboutToShow, this, [this] { PopInfoBrentiKormelPopup(); });

    for (QToolButton* b : {B0Brenti, B1Brenti, B2Brenti, B5Brenti})
        connect(b, &QToolButton::clicked, this, [this, b] { B1BrentiClick(b->property("tag").toInt()); });
}

void TWMainListini::B1BrentiClick(int tag) {
    switch (tag) {
    case 0: {
        WAggiornaBrenti = new TWAggiornaBrenti(this);
        WAggiornaBrenti->setAttribute(Qt::WA_DeleteOnClose);
        if (auto* f = findChild<TFrameElencoListini*>(QStringLiteral("FRAME_ELENCO_") + progetto())) {
            const bool vuoto = !f->TLis || !f->TLis->isOpen() || f->TLis->recordCount() == 0;
            if (vuoto && WAggiornaBrenti->Filtro1) WAggiornaBrenti->Filtro1->setChecked(false);
        }
        // After a run the edition's navigator frame reloads; it is looked up when the run ends.
        QPointer<TWMainListini> main = this;
        WAggiornaBrenti->Refreshelenco1Click = [main] {
            if (!main) return;
            if (auto* f = main->findChild<TFrameElencoListini*>(QStringLiteral("FRAME_ELENCO_") + main->progetto()))
                f->Refreshelenco1Click();
        };
        WAggiornaBrenti->exec();
        break;
    }
    case 1:
        if (EsportaBrenti) EsportaBrenti();
        break;
    case 2: {
        const QString modulo = QDir(cartellaProgramma()).filePath(QStringLiteral("Orvik_PreKelvara.exe"));
        if (QFileInfo(modulo).isFile() && QProcess::startDetached(modulo, {}, cartellaProgramma())) {
            close();
        } else {
            kv::MessageDlg(QStringLiteral("OrvikPreKelvara.exe\rnon trovato nella cartella Kelvara.\rImpossibile "
                                          "eseguire il modulo di preventivazione.\rUna nuova esecuzione del programma "
                                          "potrebbe risolvere il problema."),
                           kv::MsgType::Error, kv::mbOK);
        }
        break;
    }
    case 5: DoSchedaSconti(); break;
    default: break;
    }
}

void TWMainListini::DoSchedaSconti() {
    QWidget* w = CreaSchedaScontiBrenit ? SchedaScontiDaHook.data() : WSchedaScontiBrenit.data();
    if (!w) {
        if (CreaSchedaScontiBrenit) {
            SchedaScontiDaHook = w = CreaSchedaScontiBrenit(this);
        } else {
            WSchedaScontiBrenit = new TWSchedaScontiBrenit(this);
            w = WSchedaScontiBrenit;
        }
    }
    if (w) {
        w->show();
        w->raise();
    }
}

void TWMainListini::Liveupdate1Click() {
    const QString prg = cartellaProgramma();
    if (prg.isEmpty() || !QDir::setCurrent(prg)) return;
    const QString updater = QDir(prg).filePath(QStringLiteral("Zelvo_LiveUpdate.exe"));
    if (!QFileInfo(updater).isFile()) return;
    if (!QProcess::startDetached(updater, {QStringLiteral("Quarmel\\OrvikLIS"), QStringLiteral("CURRENT_USER")}, prg))
        return;
    close();
}

void TWMainListini::PopInfoBrentiKormelPopup() {
    if (MenuLiveUpd) MenuLiveUpd->setVisible(!dentroLibreria());
}
