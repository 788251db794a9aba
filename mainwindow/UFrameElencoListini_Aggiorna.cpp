// The navigator frame's launchers of the list updates: the command-menu items of the Metel, special
// and thermo-hydraulic update windows, of the wholesaler update window and of the file-choice
// launchers (their click handlers, which hand the chosen file to the importer, are in
// UFrameElencoListini_Drop.cpp), the items' visibility for the frame's kind, and the commands
// that open the update windows.
#include "mainwindow/UFrameElencoListini.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Numeri.h"
#include "database/UInternet.h"
#include "platform/sys/MessageDlg.h"
#include "update/UListiniDaAggiornare.h"
#include "update/UListiniDaAggiornare2.h"
#include "update/UListiniDaAggiornareBrenti.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

namespace {

struct VoceAggiorna {
    const char* nome;
    const char* caption;
    int tag;
    int tipo;            // the panel kind that shows it
    const char* lista;   // the name put into the confirmation
};
const VoceAggiorna kVociAggiorna[] = {
    {"AggioMetel2", "Aggiornamento listini METEL small (sottoscrizione annuale)", 10, 4, "\"LISTINO METEL SMALL 1Y\""},
    {"AggioMetel3", "Aggiornamento listini METEL full (sottoscrizione annuale)", 20, 4, "\"LISTINO METEL FULL 1Y\""},
    {"AggioOrvik", "Aggiornamento listino speciale Orvik", 1, 3, "\"LISTINO SPECIALE Orvik\""},
    {"AggioIdrotermo", "Aggiornamento listini termoidraulica", 2, 2, "\"LISTINO TERMOIDRAULICA\""},
};

} // namespace

void TFrameElencoListini::CreaVociAggiorna() {
    for (int i = 0; i < 4; ++i) {
        const VoceAggiorna& v = kVociAggiorna[i];
        AggioOrvik[i] = PopElencoListini->addAction(QString::fromUtf8(v.caption));
        AggioOrvik[i]->setObjectName(QLatin1String(v.nome));
        AggioOrvik[i]->setData(v.tag);
        const int tag = v.tag;
        connect(AggioOrvik[i], &QAction::triggered, this, [this, tag] { AggioOrvikClick(tag); });
    }
    // The file-choice launchers (wholesaler panel, user's lists); captions follow the current
    // line when the menu opens.
    auto scelta = [this](const char* nome, const QString& caption, void (TFrameElencoListini::*click)()) {
        QAction* a = PopElencoListini->addAction(caption);
        a->setObjectName(QLatin1String(nome));
        connect(a, &QAction::triggered, this, [this, click] { (this->*click)(); });
        return a;
    };
    AggioGrossista = scelta("AggioGrossista", QStringLiteral("Aggiornamento listino grossista"),
                            &TFrameElencoListini::AggioGrossistaClick);
    AggioListinoExt =
        scelta("AggioListinoExt", QStringLiteral("Aggiornamento listini"), &TFrameElencoListini::AggioListinoExtClick);
    AggioListiniExt21 = scelta("AggioListiniExt21", QStringLiteral("Importa listino da file..."),
                               &TFrameElencoListini::AggioListiniExt21Click);
}

void TFrameElencoListini::AggiornaVociAggiorna() {
    for (int i = 0; i < 4; ++i)
        if (AggioOrvik[i]) AggioOrvik[i]->setVisible(tipo == kVociAggiorna[i].tipo);
    if (AggioGrossista) AggioGrossista->setVisible(tipo == 1);
    if (AggioListinoExt) AggioListinoExt->setVisible(tipo == 0);
    if (AggioListiniExt21) AggioListiniExt21->setVisible(tipo == 0);
}

void TFrameElencoListini::AggioBrentiClick() {
    auto* w = new TWAggiornaBrenti(this);
    QPointer<TFrameElencoListini> frame = this;
    w->Refreshelenco1Click = [frame] {
        if (!frame || !DMQuillon) return;
        auto* edizione = frame->window()->findChild<TFrameElencoListini*>(QStringLiteral("FRAME_ELENCO_") + DMQuillon->Progetto);
        (edizione ? edizione : frame.data())->Refreshelenco1Click();
    };
    w->exec(); // frees itself when closed
}

void TFrameElencoListini::AggioMetelClick() {
    // The Metel update items: one window at a time.
    QList<QAction*> metel;
    for (QAction* a : PopElencoListini->actions())
        if (a->objectName() == QLatin1String("AggioMetel") || a->objectName() == QLatin1String("AggioMetel2") ||
            a->objectName() == QLatin1String("AggioMetel3"))
            metel << a;
    for (QAction* a : metel) a->setEnabled(false);
    auto* w = new TWListiniDaAggiornare(this);
    WListiniDaAggiornare = w;
    w->F = this;
    w->M_AggiornaElencoClick = [this] { M_AggiornaElencoClick(); };
    w->exec(); // frees itself when closed
    for (QAction* a : metel) a->setEnabled(true);
}

void TFrameElencoListini::AggioOrvikClick(int tag) {
    QString testo = QStringLiteral("Il download/aggiornamento del *** partirà automaticamente.\rE' necessario avere una "
                                   "connessione internet attiva per poter proseguire.\r\rEseguire l'aggiornamento adesso?");
    QString lista;
    for (const VoceAggiorna& v : kVociAggiorna)
        if (v.tag == tag) lista = QString::fromUtf8(v.lista);
    if (lista.isEmpty()) return;
    SostituisciTutto(testo, QStringLiteral("***"), lista);
    if (kv::MessageDlg(testo, kv::MsgType::Confirmation, kv::mbYesNo) == kv::mrNo) return;
    const QString prg = DMQuillon ? DMQuillon->PRGDIR : QString();
    const QString exe = FileImportatore(prg);
    if (!QFileInfo::exists(exe) && DMQuillon) ScaricaQuendar(DMQuillon->ServerProduttore, prg);
    if (!QFileInfo::exists(exe)) {
        kv::MessageDlg(QStringLiteral("Impossibile procedere.\rModulo di importazione non trovato"), kv::MsgType::Warning,
                       kv::mbOK);
        return;
    }
    auto* w = new TWListiniDaAggiornare2(this);
    w->F = this;
    w->Tipo = tag;
    w->M_AggiornaElencoClick = [this] { M_AggiornaElencoClick(); };
    w->exec(); // frees itself when closed
}
