// The command interface of the main window: GoFunction and its 26 commands, the bulk pricing,
// and the host's selection commands.
#include "mainwindow/UMainListini.h"
#include "mainwindow/UMainListini_Host.h"

#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Selezione.h"
#include "database/UHostEsporta.h"
#include "database/UHostQuery.h"
#include "database/USchedaAlVolo.h"
#include "database/USchedeScontoTesto.h"
#include "platform/data/MemTable.h"
#include "platform/text/Win1252.h"

#include <array>

using namespace kelvara::host;

namespace {

// Upper case of the letters a-z only.
QString maiuscoloAscii(const QString& s) {
    // Copies the text and shifts only the ASCII letters a-z down by 32 code points, so accented
    // letters keep their case; for example "estrai_xml" becomes "ESTRAI_XML" and then matches the
    // command table.
    QString out = s;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return out;
}

// The data module's selection tables.
kelvara::TSelezioneSchede& selezione() {
    // Throws instead of returning an unusable reference when the data module or its selection is
    // absent, so every caller can rely on the reference it gets back.
    if (!DMQuillon || !DMQuillon->Selezione)
        throw ErroreOrvikLis(QStringLiteral("Selezione degli articoli non disponibile."));
    return *DMQuillon->Selezione;
}

// EstraiConScheda of the main window: the export context of the data module is set while the
// file is written and cleared afterwards.
QString estraiConScheda(QObject* owner, const QVariant& a, bool plarko) {
    const QString listino = ElementoTesto(a, 0);
    const QString codice = ElementoTesto(a, 1);
    const QString tipo = ElementoTesto(a, 2);
    const QString nomefile = ElementoTesto(a, 3);
    const QString scheda = ElementoTesto(a, 4);
    kv::SqlDatabase& db = Connessione();
    // The context is set before the export starts and cleared on both the returning path and the
    // throwing path, so no later call sees this sheet or list.
    DMQuillon->EsportaInBaseAScheda = scheda;
    DMQuillon->EsportaInBaseAListino = listino;
    kelvara::OpzioniEstraiConScheda o;
    o.variantePlarko = plarko;
    o.owner = owner;
    QString r;
    try {
        r = kelvara::EstraiConScheda(db, listino, codice, tipo, nomefile, scheda, o);
    } catch (...) {
        DMQuillon->EsportaInBaseAScheda.clear();
        DMQuillon->EsportaInBaseAListino.clear();
        throw;
    }
    DMQuillon->EsportaInBaseAScheda.clear();
    DMQuillon->EsportaInBaseAListino.clear();
    return r;
}

// Runs f and discards any exception it throws, so a command wrapped in it reports nothing to the
// host; whatever f assigned before failing stays assigned.
template <class F> void inSilenzio(F f) {
    try {
        f();
    } catch (...) {
    }
}

} // namespace

namespace kelvara::host {

QString DeSelezionaArticolo(const QString& l, const QString& c) {
    try {
        // The in-memory selection table is opened on demand, and the row is looked up by list and
        // code together; if no row matches, nothing is deleted and the result is still "OK".
        kv::MemTable& t = selezione().TMemSelezionati;
        if (!t.isOpen()) t.open();
        if (t.locate(QStringList{QStringLiteral("LISTINO_PROVENIENZA"), QStringLiteral("SIGLACODICE")}, QVariantList{l, c}))
            t.deleteRecord();
        return QStringLiteral("OK");
    } catch (...) {
        // Every failure gives this same text, including a missing selection or a failed open.
        return QStringLiteral("ERR: ");
    }
}

QString GetSelezionati() {
    kelvara::TSelezioneSchede& s = selezione();
    return s.FromSelezionatiToXML(s.TMemSelezionati);
}

} // namespace kelvara::host

QVariant TWMainListini::GoFunction(const QString& NameFunction, QVariant& a) {
    // A name's position in this table plus one is its case number in the switch below, so
    // inserting a name anywhere but at the end would shift every later case.
    static const std::array<const char*, 26> comandi = {
        "HIDESHOW", "SETSTATE", "SETPOSITION", "SETMENUVISIBLE", "SETELENCOVISIBLE", "GETELENCOLISTINI",
        "INTERROGA", "ESTRAI", "ESTRAI_XML", "GETELENCOSCHEDESCO", "DISABLECLOSEBUTTON", "GETSIGLEPRODUTTORI",
        "GETELENCOSCHEDESCO_CSV", "ESPORTASIGLACONSCHEDA", "CODICE2SIGLA", "LISTINO2SIGLE", "ESPORTASCHEDASCONTI",
        "INSERISCISCHEDASCONTI", "ELIMINASCHEDASCONTI", "CREASCHEDASCONTIALVOLO", "ESPORTASIGLACONSCHEDA_PLARKO",
        "ELABORAFILE", "ESTRAI_XML2", "GETSIGLEPRODUTTORINOMETEL", "GETSELEZIONATI", "DESELEZIONAARTICOLO"};
    // The window and its connection belong to the user-interface thread.
    kelvara::host::RichiediFiloInterfaccia("GoFunction");
    const QString nome = maiuscoloAscii(NameFunction);
    // A value of 0 means no match and leads to the default branch; the loop stops at the first
    // match, so "setstate" is uppercased, matches index 1, and comando becomes 2.
    int comando = 0;
    for (size_t i = 0; i < comandi.size() && !comando; ++i)
        if (nome == QLatin1String(comandi[i])) comando = int(i) + 1;

    QVariant risposta;
    // Window commands run inside inSilenzio and swallow their own errors, while the data commands
    // let their errors reach the handlers at the end.
    try {
        switch (comando) {
        case 1: // HIDESHOW
            // The window is shown only when element 0 compares equal to 1 ("1" works as well as
            // 1); an unreadable argument leaves the visibility as it was.
            inSilenzio([&] { setVisible(UgualeIntero(Elemento(a, 0), 1)); });
            break;
        case 2: // SETSTATE
            inSilenzio([&] {
                // Any value other than 1, 2 or 3 changes nothing.
                switch (ElementoIntero(a, 0)) {
                case 1: setWindowState(Qt::WindowMinimized); break;
                case 2: setWindowState(Qt::WindowMaximized); break;
                case 3: setWindowState(Qt::WindowNoState); break;
                default: break;
                }
            });
            break;
        case 3: { // SETPOSITION: each element on its own; the placement's errors are passed on
            // Each field is set to -1 and then read on its own, so a missing element spoils only
            // its own field: {10, 20} gives top 10, left 20, and height and width -1.
            int* campi[4] = {&__Top, &__Left, &__Height, &__Width};
            for (int i = 0; i < 4; ++i) {
                *campi[i] = -1;
                inSilenzio([&] { *campi[i] = ElementoIntero(a, i); });
            }
            Posiziona();
            break;
        }
        case 4: // SETMENUVISIBLE
            inSilenzio([&] {
                // If reading the element fails, MenuVisibile keeps its old value and
                // ApplicaMenuVisibile is not called.
                MenuVisibile = UgualeIntero(Elemento(a, 0), 1);
                ApplicaMenuVisibile();
            });
            break;
        case 5: // SETELENCOVISIBLE
            // An element equal to 2 collapses the navigator; any other comparable value expands
            // it.
            inSilenzio([&] { SetNavigatoreCollassato(UgualeIntero(Elemento(a, 0), 2)); });
            break;
        case 6: risposta = kelvara::GetElencoListini(Connessione()); break;
        case 7: // INTERROGA
            inSilenzio([&] {
                const QString l = ElementoTesto(a, 0);
                Interroga(l, ElementoTesto(a, 1));
            });
            break;
        case 8: // ESTRAI
            inSilenzio([&] {
                const QString l = ElementoTesto(a, 0), c = ElementoTesto(a, 1), t = ElementoTesto(a, 2),
                              f = ElementoTesto(a, 3);
                risposta = Estrai(l, c, t, f);
            });
            break;
        case 9: // ESTRAI_XML
            inSilenzio([&] {
                const QString l = ElementoTesto(a, 0), c = ElementoTesto(a, 1), s = ElementoTesto(a, 2);
                risposta = EstraiXML(l, c, s);
            });
            break;
        case 10: risposta = kelvara::GetElencoSchedeSco(Connessione()); break;
        // Only raises the flag; no argument is read.
        case 11: CloseDisabled = true; break;
        case 12: // GETSIGLEPRODUTTORI
            // The -1 is preset so that, if reading the file name or building the list fails, the
            // host receives -1 instead of an empty variant.
            risposta = -1;
            inSilenzio([&] {
                const QString nf = ElementoTesto(a, 0);
                risposta = kelvara::GetSigleProduttori(Connessione(), nf);
            });
            break;
        // Unlike case 12, errors here are passed on to the host.
        case 13: {
            const QString nf = ElementoTesto(a, 0);
            risposta = kelvara::GetElencoSchedeSco_csv(Connessione(), nf);
            break;
        }
        case 14: risposta = estraiConScheda(this, a, false); break;
        case 15: {
            const QString l = ElementoTesto(a, 0), c = ElementoTesto(a, 1);
            risposta = kelvara::Codice2Sigla(Connessione(), l, c);
            break;
        }
        case 16: risposta = kelvara::Listino2Sigle(Connessione(), ElementoTesto(a, 0)); break;
        case 17: risposta = EsportaSchedaSconti(Connessione(), ElementoTesto(a, 0)); break;
        case 18: risposta = InserisciSchedaSconti(Connessione(), ElementoTesto(a, 0)); break;
        case 19: risposta = EliminaSchedaSconti(Connessione(), ElementoTesto(a, 0)); break;
        case 20: { // CREASCHEDASCONTIALVOLO: the text as the system code page carries it
            // The round trip through Windows-1252 limits the text to what that code page carries
            // before the sheet is built.
            const QString ele = kv::fromWin1252(kv::toWin1252(ElementoTesto(a, 0)));
            // Called only for its check, which throws when the connection is missing or closed,
            // before DMQuillon is dereferenced.
            Connessione();
            risposta = kelvara::CreaSchedaScontiAlVolo(*DMQuillon, ele);
            break;
        }
        // The same export as case 14, with the Plarko variant option set.
        case 21: risposta = estraiConScheda(this, a, true); break;
        case 22: {
            const QString s = ElementoTesto(a, 0), t = ElementoTesto(a, 1);
            risposta = kelvara::ElaboraFile(Connessione(), s, t);
            break;
        }
        case 23: // ESTRAI_XML2
            inSilenzio([&] {
                const QString l = ElementoTesto(a, 0), s = ElementoTesto(a, 1), c = ElementoTesto(a, 2),
                              d = ElementoTesto(a, 3);
                risposta = EstraiXML2(l, s, c, d);
            });
            break;
        case 24: // GETSIGLEPRODUTTORINOMETEL
            risposta = -1;
            inSilenzio([&] {
                const QString nf = ElementoTesto(a, 0);
                risposta = kelvara::GetSigleProduttoriNoMetel(Connessione(), nf);
            });
            break;
        case 25: risposta = GetSelezionati(); break;
        case 26: {
            const QString l = ElementoTesto(a, 0), c = ElementoTesto(a, 1);
            risposta = DeSelezionaArticolo(l, c);
            break;
        }
        default:
            // An unknown name is not an error: the host gets a message that repeats the name as it
            // was passed, not uppercased.
            risposta = QStringLiteral("Procedura/Funzione ") + NameFunction + QStringLiteral(" non implementata.");
            break;
        }
    } catch (const ErroreOrvikLis&) {
        throw;
    } catch (const std::exception& e) {
        throw ErroreOrvikLis(QString::fromStdString(e.what()));
    }
    return risposta;
}

void TWMainListini::CalcoloMassivo(kv::MemTable& T, const QString& scheda_sco) {
    kelvara::host::RichiediFiloInterfaccia("CalcoloMassivo");
    try {
        kv::SqlDatabase& db = Connessione();
        // The context is written only after the calculation returns, so a failed calculation
        // leaves the earlier sheet and group in place.
        const QString gruppo = kelvara::CalcoloMassivo(db, T, scheda_sco);
        // The context stays set: the prices belong to this sheet and group.
        DMQuillon->EsportaInBaseAScheda = scheda_sco;
        DMQuillon->EsportaInBaseAListino = gruppo;
    } catch (const ErroreOrvikLis&) {
        throw;
    } catch (const std::exception& e) {
        throw ErroreOrvikLis(QString::fromStdString(e.what()));
    }
}
