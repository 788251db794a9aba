// DLL_OrvikLis: the exported functions through which the host estimating program creates,
// places and closes the price-list window and pulls lists, articles and discount sheets.
// Only the names of OrvikLis.h leave the library (hidden visibility and a version script).
#include "hostlib/OrvikLis.h"

#include "database/UConnessione.h"
#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UHostQuery.h"
#include "mainwindow/UMainListini.h"
#include "mainwindow/UMainListini_Host.h"
#include "platform/data/SqlDatabase.h"
#include "platform/gui/MessageDialog.h"
#include "platform/gui/Acceleratori.h"
#include "platform/gui/FuocoVisibile.h"
#include "platform/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#define ESPORTA extern "C" __attribute__((visibility("default")))

#ifndef KELVARA_EDITION
#define KELVARA_EDITION "BRENTI"
#endif

using namespace kelvara::host;

// The library's windows, its data module and its connection belong to the host's
// user-interface thread: a call from any other thread is refused at once with the call's own
// failure answer (and a line on standard error), and nothing of the library is touched.
#define SOLO_DAL_FILO_INTERFACCIA(...)                                                                 \
    if (!SulFiloInterfaccia(__func__)) return __VA_ARGS__

namespace {

// Errors leave the library as ErroreOrvikLis only.
template <class F> auto versoOspite(F f) -> decltype(f()) {
    try {
        return f();
    } catch (const ErroreOrvikLis&) {
        throw;
    } catch (const std::exception& e) {
        throw ErroreOrvikLis(QString::fromStdString(e.what()));
    }
}

int32_t maniglia(QWidget* w) { return static_cast<int32_t>(static_cast<quint32>(w->winId())); }
// The host's 32-bit window handle as a window id.
qint64 manigliaOspite(int32_t handle) { return static_cast<qint64>(static_cast<quint32>(handle)); }

// The working folders of the data module inside the host.
void cartelleLavoro(TDMQuillon& dm) {
    const QString base = CartellaSpeciale(CSIDL_APPDATA) + QLatin1Char('/') + dm.Progetto + QStringLiteral("LIS");
    dm.CartellaTemporanea = base + QStringLiteral("/TEMP");
    dm.CartellaExport = CartellaSpeciale(CSIDL_DESKTOP) + QStringLiteral("/EXPORT");
    QDir().mkpath(dm.CartellaTemporanea);
}

// The data module on the host's folder; a failed connection raises instead of ending the host.
TDMQuillon* creaModulo() {
    // Qt's own dialogs speak Italian inside the host too; the library's messages, questions,
    // file choosers, input dialogs and progress windows are the program's windows, shown to the
    // user in the host (never answered unseen).
    kv::installQtTranslations();
    kv::installWidgetDialogs();
    // The library's windows and menus have accelerators and show their focus; the host's own are
    // left as they are.
    kv::installaAcceleratori(kv::AmbitoFinestre::DelSistema);
    kv::installaFuocoVisibile(kv::AmbitoFinestre::DelSistema);
    TDMQuillon* dm = nullptr;
    try {
        dm = new TDMQuillon(nullptr, QCoreApplication::applicationDirPath());
    } catch (const std::exception& e) {
        if (DMQuillon == dm) DMQuillon = nullptr;
        throw ErroreOrvikLis(QString::fromStdString(e.what()));
    }
    DMQuillon = dm;
    return dm;
}

void liberaCoppia(bool azzeraChiusura) {
    if (TWMainListini* w = WMainListini) {
        if (azzeraChiusura) w->CloseDisabled = false;
        w->close();
        delete w;
        WMainListini = nullptr;
    }
    delete DMQuillon;
    DMQuillon = nullptr;
}

// The focus the window takes before placement and searches; a hidden or disabled window cannot.
void daiFuoco(TWMainListini& w) {
    if (!w.isVisible() || !w.isEnabled())
        throw ErroreOrvikLis(QStringLiteral("Impossibile dare il fuoco a una finestra disabilitata o invisibile."));
    w.activateWindow();
    w.setFocus();
}

// A connection found lost (reported to the user when it was met) is attached again by the next
// call, with the same settings; while it cannot be, the calls answer their failures.
void ricollegaSePersa() {
    static quint64 visti = 0;
    if (!DMQuillon || !DMQuillon->Connessione) return;
    kv::SqlDatabase& c = *DMQuillon->Connessione;
    const quint64 persi = kv::lostConnectionsMet();
    if (persi == visti && c.isOpen()) return;
    if (c.answers()) {
        visti = persi;
        return;
    }
    const kv::SqlParams parametri = c.params();
    if (parametri.empty()) return;
    if (c.open(parametri)) {
        visti = kv::lostConnectionsMet();
        return;
    }
    std::fprintf(stderr, "DLL_OrvikLis: connessione al database non ripristinata: %s\n", c.lastError().toLocal8Bit().constData());
}

QVariant comando(const char* nome, QVariant& V) {
    return WMainListini->GoFunction(QString::fromLatin1(nome), V);
}

} // namespace

// --- window life -------------------------------------------------------------------------------

ESPORTA TWAbsMainListini* CreateWMainListini(int32_t handle) {
    if (!SulFiloInterfaccia(__func__))
        throw ErroreOrvikLis(QStringLiteral("CreateWMainListini rifiutata: chiamata da un thread diverso da quello dell'interfaccia."));
    return versoOspite([&]() -> TWAbsMainListini* {
        // One pair at a time: an earlier one is freed first.
        liberaCoppia(true);
        ProgettoAvvio = QStringLiteral(KELVARA_EDITION);
        Is_DLL_Avvio = QStringLiteral("SI");
        TDMQuillon& dm = *creaModulo();
        dm.Is_DLL = QStringLiteral("SI");
        dm.Progetto = ProgettoAvvio;
        cartelleLavoro(dm);
        const bool grossista = dm.EdizioneGrossista();
        if (grossista) {
            const QString p = dm.Progetto;
            if (!dm.EsisteTabella(QStringLiteral("LISTINO_") + p + QStringLiteral("_0"), 44))
                dm.CreaTabellaListino(QStringLiteral("LISTINO_") + p);
            if (!dm.EsisteTabella(QStringLiteral("AZIENDE") + p)) dm.CreaTabellaAziendeGrossista(p);
            if (!dm.EsisteTabella(QStringLiteral("TABSCO") + p)) dm.CreaTabellaScontiGrossista(p);
        }
        try {
            WMainListini = new TWMainListini(nullptr, manigliaOspite(handle));
        } catch (...) {
            liberaCoppia(true);
            throw;
        }
        AdattaAllEdizione(*WMainListini, dm.Progetto);
        return WMainListini;
    });
}

ESPORTA void DestroyWMainListini() {
    SOLO_DAL_FILO_INTERFACCIA();
    versoOspite([] {
        if (!WMainListini) return;
        liberaCoppia(true);
    });
}

ESPORTA int32_t CreateAndShowOrvikLis(QVariant V) {
    if (!SulFiloInterfaccia(__func__))
        throw ErroreOrvikLis(QStringLiteral("CreateAndShowOrvikLis rifiutata: chiamata da un thread diverso da quello dell'interfaccia."));
    return versoOspite([&]() -> int32_t {
        // Every element is read before anything is created.
        const int handle = ElementoIntero(V, 0);
        const int top = ElementoIntero(V, 1), left = ElementoIntero(V, 2), height = ElementoIntero(V, 3),
                  width = ElementoIntero(V, 4);
        const bool menu = ElementoBooleano(V, 5);
        const QString gruppo = ElementoTesto(V, 6), codice = ElementoTesto(V, 7);
        int modo = 2;
        try {
            modo = ElementoIntero(V, 8);
        } catch (...) {
            modo = 2;
        }
        if (WMainListini) return maniglia(WMainListini);
        // The edition code stays as an earlier creation of this load left it; the library flag
        // is set so that a failed connection raises to the host instead of ending it.
        Is_DLL_Avvio = QStringLiteral("SI");
        TDMQuillon& dm = *creaModulo();
        dm.Is_DLL = QStringLiteral("SI");
        cartelleLavoro(dm);
        TWMainListini* w = nullptr;
        try {
            w = new TWMainListini(nullptr);
        } catch (...) {
            liberaCoppia(true);
            throw;
        }
        WMainListini = w;
        // The host's window owns the library's window; OrvikHandle stays as it was.
        AffidaAllOspite(*w, manigliaOspite(handle));
        w->MenuVisibile = menu;
        w->__Top = top;
        w->__Left = left;
        w->__Height = height;
        w->__Width = width;
        if (modo == 2)
            w->FormShow();
        else
            w->show();
        w->Posiziona();
        w->Interroga(gruppo, codice);
        return maniglia(w);
    });
}

ESPORTA int32_t CloseOrvikLis() {
    SOLO_DAL_FILO_INTERFACCIA(-1);
    versoOspite([] {
        if (!WMainListini) return;
        liberaCoppia(false);
    });
    return -1;
}

// --- placement ---------------------------------------------------------------------------------

ESPORTA int32_t HideShow(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(0);
    return versoOspite([&]() -> int32_t {
        if (!WMainListini) return 0;
        const int32_t h = maniglia(WMainListini);
        bool visibile = true;
        try {
            visibile = UgualeIntero(Elemento(V, 0), 1);
        } catch (...) {
            visibile = true;
        }
        WMainListini->setVisible(visibile);
        return h;
    });
}

ESPORTA int32_t SetState(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(0);
    return versoOspite([&]() -> int32_t {
        if (!WMainListini) return 0;
        const int32_t h = maniglia(WMainListini);
        switch (ElementoIntero(V, 0)) {
        case 1: WMainListini->setWindowState(Qt::WindowMinimized); break;
        case 2: WMainListini->setWindowState(Qt::WindowMaximized); break;
        case 3: WMainListini->setWindowState(Qt::WindowNoState); break;
        default: break;
        }
        return h;
    });
}

ESPORTA int32_t SetPosition(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(0);
    return versoOspite([&]() -> int32_t {
        const int top = ElementoIntero(V, 0), left = ElementoIntero(V, 1), height = ElementoIntero(V, 2),
                  width = ElementoIntero(V, 3);
        if (!WMainListini) return 0;
        WMainListini->__Top = top;
        WMainListini->__Left = left;
        WMainListini->__Height = height;
        WMainListini->__Width = width;
        daiFuoco(*WMainListini);
        WMainListini->Posiziona();
        return 0;
    });
}

ESPORTA int32_t SetMenuVisible(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(0);
    return versoOspite([&]() -> int32_t {
        if (!WMainListini) return 0;
        const int32_t h = maniglia(WMainListini);
        if (WMainListini->isVisible()) comando("SETMENUVISIBLE", V);
        return h;
    });
}

ESPORTA int32_t SetElencoVisible(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(0);
    return versoOspite([&]() -> int32_t {
        if (!WMainListini) return 0;
        const int32_t h = maniglia(WMainListini);
        bool collassato = false;
        try {
            collassato = UgualeIntero(Elemento(V, 0), 2);
        } catch (...) {
            collassato = false;
        }
        WMainListini->SetNavigatoreCollassato(collassato);
        return h;
    });
}

// --- lists and codes ---------------------------------------------------------------------------

ESPORTA void GetElencoLis(QString* risultato) {
    if (!SulFiloInterfaccia(__func__)) {
        if (risultato) *risultato = QStringLiteral("\"errore\"");
        return;
    }
    ricollegaSePersa();
    versoOspite([&] {
        if (!WMainListini || !risultato) return;
        *risultato = kelvara::GetElencoListini(Connessione());
    });
}

ESPORTA void GetSigleListino(QString* risultato, QVariant gruppo) {
    if (!SulFiloInterfaccia(__func__)) {
        if (risultato) *risultato = QStringLiteral("\"errore\"");
        return;
    }
    ricollegaSePersa();
    versoOspite([&] {
        if (!WMainListini || !risultato) return;
        *risultato = kelvara::GetSigleListino(Connessione(), gruppo.toString());
    });
}

ESPORTA int32_t Interroga(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(0);
    ricollegaSePersa();
    return versoOspite([&]() -> int32_t {
        const QString gruppo = ElementoTesto(V, 0), codice = ElementoTesto(V, 1);
        if (!WMainListini) return 0;
        daiFuoco(*WMainListini);
        WMainListini->Interroga(gruppo, codice);
        return 0;
    });
}

ESPORTA int32_t GetSigleProduttori(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(-1);
    ricollegaSePersa();
    return versoOspite([&]() -> int32_t {
        if (!WMainListini) return 0;
        return comando("GETSIGLEPRODUTTORI", V).toInt();
    });
}

ESPORTA int32_t GetSigleProduttoriNoMetel(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(-1);
    ricollegaSePersa();
    return versoOspite([&]() -> int32_t {
        if (!WMainListini) return 0;
        return comando("GETSIGLEPRODUTTORINOMETEL", V).toInt();
    });
}

// --- extraction --------------------------------------------------------------------------------

ESPORTA int32_t Estrai(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(-1);
    ricollegaSePersa();
    return versoOspite([&]() -> int32_t {
        for (int i = 0; i < 4; ++i) ElementoTesto(V, i);
        if (!WMainListini) return 0;
        return comando("ESTRAI", V).toString() == QLatin1String("OK") ? 1 : -1;
    });
}

ESPORTA void Estrai_XML(QVariant* risultato, QVariant V) {
    if (!SulFiloInterfaccia(__func__)) {
        if (risultato) *risultato = QString();
        return;
    }
    ricollegaSePersa();
    versoOspite([&] {
        for (int i = 0; i < 3; ++i) ElementoTesto(V, i);
        if (!WMainListini) return;
        const QVariant r = comando("ESTRAI_XML", V);
        if (r.isValid() && risultato) *risultato = r;
    });
}

ESPORTA void Estrai_XML2(QVariant* risultato, QVariant V) {
    if (!SulFiloInterfaccia(__func__)) {
        if (risultato) *risultato = QString();
        return;
    }
    ricollegaSePersa();
    versoOspite([&] {
        for (int i = 0; i < 4; ++i) ElementoTesto(V, i);
        if (!WMainListini) return;
        const QVariant r = comando("ESTRAI_XML2", V);
        if (r.isValid() && risultato) *risultato = r;
    });
}

// --- discount sheets ---------------------------------------------------------------------------

ESPORTA void GetElencoSchedeSconto(QString* risultato) {
    if (!SulFiloInterfaccia(__func__)) {
        if (risultato) *risultato = QStringLiteral("errore");
        return;
    }
    ricollegaSePersa();
    versoOspite([&] {
        if (!WMainListini || !DMQuillon || !risultato) return;
        *risultato = kelvara::GetElencoSchedeScontoSemplice(Connessione());
    });
}

ESPORTA int32_t GetElencoSchedeScontoCSV(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(0);
    ricollegaSePersa();
    return versoOspite([&]() -> int32_t {
        if (!WMainListini) return 0;
        return comando("GETELENCOSCHEDESCO_CSV", V).toString() == QLatin1String("OK") ? -1 : 0;
    });
}

ESPORTA int32_t EsportaSiglaConScheda(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(0);
    ricollegaSePersa();
    return versoOspite([&]() -> int32_t {
        if (!WMainListini || !DMQuillon) return 0;
        return comando("ESPORTASIGLACONSCHEDA", V).toString() == QLatin1String("OK") ? -1 : 0;
    });
}

ESPORTA int32_t EsportaSiglaConScheda_Plarko(QVariant V) {
    SOLO_DAL_FILO_INTERFACCIA(0);
    ricollegaSePersa();
    return versoOspite([&]() -> int32_t {
        if (!WMainListini) return 0;
        return comando("ESPORTASIGLACONSCHEDA_PLARKO", V).toString() == QLatin1String("OK") ? -1 : 0;
    });
}

// --- the drawing library of the old user-interface pack: nothing to start or end here ------------

ESPORTA void dxInitializeGDIPlus() {}
ESPORTA void dxFinalizeGDIPlus() {}
