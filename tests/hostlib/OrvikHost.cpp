// A test host for DLL_OrvikLis: it loads the library by absolute path from its own program
// folder, as the estimating program does, resolves every export by name and drives the library
// both ways (the window object with its commands, and the plain exports). It prints one line
// "name=value" per result; the test that runs it checks them and the files written.
//
//   orvik_host_test tabella <program folder>            every export without a window
//   orvik_host_test vita <program folder> <work folder> a whole session, twice
//   orvik_host_test destinazioni <program folder> <file>...  every file export to each file
#include "hostlib/OrvikLis.h"
#include "platform/data/MemTable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <dlfcn.h>

namespace {

#define ESPORTAZIONI(X)                                                                                          \
    X(CreateWMainListini) X(DestroyWMainListini) X(CreateAndShowOrvikLis) X(CloseOrvikLis) X(HideShow) X(SetState) \
    X(SetPosition) X(SetMenuVisible) X(SetElencoVisible) X(GetElencoLis) X(Interroga) X(Estrai) X(Estrai_XML)      \
    X(Estrai_XML2) X(GetSigleProduttori) X(GetSigleProduttoriNoMetel) X(GetElencoSchedeSconto)                     \
    X(GetElencoSchedeScontoCSV) X(EsportaSiglaConScheda) X(EsportaSiglaConScheda_Plarko) X(dxInitializeGDIPlus)    \
    X(dxFinalizeGDIPlus) X(GetSigleListino)

struct Libreria {
#define CAMPO(n) decltype(&::n) n = nullptr;
    ESPORTAZIONI(CAMPO)
#undef CAMPO
};

Libreria L;

void scrivi(const QString& nome, const QString& valore) {
    QString v = valore;
    v.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    std::printf("%s=%s\n", nome.toUtf8().constData(), v.toUtf8().constData());
    std::fflush(stdout);
}
void scrivi(const QString& nome, qint64 n) { scrivi(nome, QString::number(n)); }

// Runs f; the result, or "!ERRORE:" and the message of the library's error ("!ALTRO:" for any
// other exception type, which would mean the library let an internal type out).
template <class F> void prova(const QString& nome, F f) {
    try {
        scrivi(nome, f());
    } catch (const ErroreOrvikLis& e) {
        scrivi(nome, QStringLiteral("!ERRORE:") + e.messaggio());
    } catch (const std::exception& e) {
        scrivi(nome, QStringLiteral("!ALTRO:") + QString::fromUtf8(e.what()));
    }
}

QVariant V(std::initializer_list<QVariant> valori) { return QVariantList(valori); }

int conta(const QString& testo, const QString& cosa) { return int(testo.count(cosa)); }

// A click on the selection cell of a row of the first visible item view inside the widget,
// then the double-click interval lets the view take it as a single click.
bool clicRiga(QWidget* dentro, int riga) {
    for (QAbstractItemView* v : dentro->findChildren<QAbstractItemView*>()) {
        if (!v->isVisible() || !v->model() || v->model()->rowCount() <= riga) continue;
        // The selection cell: the column of the field SELEZIONATO (the grid's field-name role).
        constexpr int kRuoloNomeCampo = Qt::UserRole + 2;
        int colonna = 0;
        for (int c = 0; c < v->model()->columnCount(); ++c)
            if (v->model()->headerData(c, Qt::Horizontal, kRuoloNomeCampo).toString() == QLatin1String("SELEZIONATO"))
                colonna = c;
        v->scrollTo(v->model()->index(riga, colonna));
        const QRect r = v->visualRect(v->model()->index(riga, colonna));
        if (!r.isValid()) continue;
        const QPointF p = r.center();
        const QPointF g = v->viewport()->mapToGlobal(p);
        QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &press);
        QApplication::sendEvent(v->viewport(), &release);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < QApplication::doubleClickInterval() + 150) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        return true;
    }
    return false;
}

int tabella() {
    // Nothing is created: the exports answer 0 or leave the caller's variable alone; those that
    // read their elements first raise for a missing one.
    L.DestroyWMainListini();
    scrivi("destroy", "ok");
    prova("close", [] { return QString::number(L.CloseOrvikLis()); });
    prova("hideshow", [] { return QString::number(L.HideShow(V({1}))); });
    prova("hideshow_vuoto", [] { return QString::number(L.HideShow(V({}))); });
    prova("setstate", [] { return QString::number(L.SetState(V({2}))); });
    prova("setposition_3", [] { return QString::number(L.SetPosition(V({1, 2, 3}))); });
    prova("setposition_4", [] { return QString::number(L.SetPosition(V({1, 2, 3, 4}))); });
    prova("setmenuvisible", [] { return QString::number(L.SetMenuVisible(V({1}))); });
    prova("setelencovisible", [] { return QString::number(L.SetElencoVisible(V({2}))); });
    prova("getelencolis", [] {
        QString s = QStringLiteral("invariato");
        L.GetElencoLis(&s);
        return s;
    });
    prova("getsiglelistino", [] {
        QString s = QStringLiteral("invariato");
        L.GetSigleListino(&s, QVariant(QStringLiteral("LISTINI_METEL")));
        return s;
    });
    prova("interroga_1", [] { return QString::number(L.Interroga(V({"LISTINI_METEL"}))); });
    prova("interroga_2", [] { return QString::number(L.Interroga(V({"LISTINI_METEL", "QZX"}))); });
    prova("interroga_lista", [] { return QString::number(L.Interroga(V({"LISTINI_METEL", QVariantList{1}}))); });
    prova("estrai_3", [] { return QString::number(L.Estrai(V({"A", "B", "C"}))); });
    prova("estrai_4", [] { return QString::number(L.Estrai(V({"A", "B", "C", "D"}))); });
    prova("estrai_non_lista", [] { return QString::number(L.Estrai(QVariant(QStringLiteral("A")))); });
    prova("estraixml_2", [] {
        QVariant v(QStringLiteral("invariato"));
        L.Estrai_XML(&v, V({"A", "B"}));
        return v.toString();
    });
    prova("estraixml_3", [] {
        QVariant v(QStringLiteral("invariato"));
        L.Estrai_XML(&v, V({"A", "B", "C"}));
        return v.toString();
    });
    prova("estraixml2_3", [] {
        QVariant v(QStringLiteral("invariato"));
        L.Estrai_XML2(&v, V({"A", "B", "C"}));
        return v.toString();
    });
    prova("estraixml2_4", [] {
        QVariant v(QStringLiteral("invariato"));
        L.Estrai_XML2(&v, V({"A", "B", "C", "CODICE"}));
        return v.toString();
    });
    prova("sigleproduttori", [] { return QString::number(L.GetSigleProduttori(V({"x.txt"}))); });
    prova("sigleproduttorinometel", [] { return QString::number(L.GetSigleProduttoriNoMetel(V({"x.txt"}))); });
    prova("elencoschedesconto", [] {
        QString s = QStringLiteral("invariato");
        L.GetElencoSchedeSconto(&s);
        return s;
    });
    prova("elencoschedescontocsv", [] { return QString::number(L.GetElencoSchedeScontoCSV(V({"x.txt"}))); });
    prova("esportasigla", [] { return QString::number(L.EsportaSiglaConScheda(V({"A", "B", "C", "D", "E"}))); });
    prova("esportasiglaplarko", [] { return QString::number(L.EsportaSiglaConScheda_Plarko(V({}))); });
    L.dxInitializeGDIPlus();
    L.dxFinalizeGDIPlus();
    scrivi("gdiplus", "ok");
    prova("createandshow_7", [] {
        return QString::number(L.CreateAndShowOrvikLis(V({0, 1, 2, 3, 4, true, "LISTINI_METEL"})));
    });
    prova("close_dopo", [] { return QString::number(L.CloseOrvikLis()); });
    return 0;
}

// Builds the table of articles from "LISTINO;ARTICOLO" lines, prices it and writes back
// "ARTICOLO;SIGLACODICE;PREZZOVENDITA;SCHEDA" per row, in the table's order.
void calcoloMassivo(TWAbsMainListini* w, const QString& cartella) {
    QFile in(cartella + QStringLiteral("/massivo.txt"));
    if (!in.open(QIODevice::ReadOnly)) {
        scrivi("massivo", "!nessun file");
        return;
    }
    kv::MemTable T(QStringLiteral("T"));
    T.addField(kv::FieldDef::str(QStringLiteral("LISTINO"), 50));
    T.addField(kv::FieldDef::str(QStringLiteral("ARTICOLO"), 50));
    T.open();
    const QStringList righe = QString::fromUtf8(in.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& r : righe) T.appendRowRaw(QVariantList{r.section(';', 0, 0), r.section(';', 1, 1)});
    QElapsedTimer t;
    t.start();
    prova("massivo", [&] {
        w->CalcoloMassivo(T, QStringLiteral("BASE"));
        return QStringLiteral("ok");
    });
    scrivi("massivo_us_articolo", QString::number(double(t.nsecsElapsed()) / 1000.0 / qMax(1, righe.size()), 'f', 2));
    QFile out(cartella + QStringLiteral("/massivo_out.txt"));
    if (!out.open(QIODevice::WriteOnly)) return;
    QTextStream s(&out);
    for (bool ok = T.first(); ok && !T.eof(); ok = T.next())
        s << T.text(QStringLiteral("ARTICOLO")) << ';' << T.text(QStringLiteral("SIGLACODICE")) << ';'
          << (T.isNull(QStringLiteral("PREZZOVENDITA")) ? QStringLiteral("-")
                                                        : QString::number(T.number(QStringLiteral("PREZZOVENDITA")), 'f', 5))
          << ';' << T.text(QStringLiteral("SCHEDA")) << "\r\n";
}

int vita(const QString& cartella) {
    const QString f = cartella + QLatin1Char('/');
    TWAbsMainListini* w = nullptr;
    prova("crea", [&] {
        w = L.CreateWMainListini(0);
        return QString::number(w ? 1 : 0);
    });
    if (!w) return 1;
    prova("hideshow", [&] { return QString::number(L.HideShow(V({1})) != 0 ? 1 : 0); });
    scrivi("visibile", w->isVisible() ? 1 : 0);
    prova("setposition", [&] { return QString::number(L.SetPosition(V({10, 20, 500, 800}))); });
    scrivi("geometria", QStringLiteral("%1,%2").arg(w->height()).arg(w->width()));
    prova("interroga", [&] { return QString::number(L.Interroga(V({"LISTINI_METEL", "QZX"}))); });
    prova("estraixml2", [&] {
        QVariant v;
        L.Estrai_XML2(&v, V({"LISTINI_METEL", "", "ABB", "CODICE"}));
        return QString::number(conta(v.toString(), QStringLiteral("<RIGA>")));
    });
    // Two articles picked in the search page of QZX, one of them dropped again.
    QWidget* frame = w->findChild<QWidget*>(QStringLiteral("FRAME_LISTINI_METEL"));
    scrivi("frame", frame ? 1 : 0);
    if (frame) {
        scrivi("clic", (clicRiga(frame, 0) && clicRiga(frame, 1)) ? 1 : 0);
    }
    QVariant nessuno;
    prova("selezionati", [&] {
        return QString::number(conta(w->GoFunction(QStringLiteral("GETSELEZIONATI"), nessuno).toString(), QStringLiteral("<RIGA>")));
    });
    prova("deseleziona", [&] {
        QVariant a = V({"LISTINI_METEL", "QZX100"});
        return w->GoFunction(QStringLiteral("deselezionaarticolo"), a).toString();
    });
    prova("selezionati_dopo", [&] {
        return QString::number(conta(w->GoFunction(QStringLiteral("GETSELEZIONATI"), nessuno).toString(), QStringLiteral("<RIGA>")));
    });
    prova("estrai", [&] { return QString::number(L.Estrai(V({"LISTINI_METEL", "QZX", "CSV", f + "estrai.txt"}))); });
    prova("elencolis", [&] {
        QString s;
        L.GetElencoLis(&s);
        return s;
    });
    prova("siglelistino", [&] {
        QString s;
        L.GetSigleListino(&s, QVariant(QStringLiteral("LISTINI_METEL")));
        return s;
    });
    prova("sigleproduttori", [&] { return QString::number(L.GetSigleProduttori(V({f + "produttori.txt"}))); });
    prova("sigleproduttori_cartella", [&] { return QString::number(L.GetSigleProduttori(V({f + "manca/x.txt"}))); });
    prova("nometel", [&] { return QString::number(L.GetSigleProduttoriNoMetel(V({f + "nometel.txt"}))); });
    prova("elencoschede", [&] {
        QString s;
        L.GetElencoSchedeSconto(&s);
        return s;
    });
    prova("elencoschedecsv", [&] { return QString::number(L.GetElencoSchedeScontoCSV(V({f + "schede.csv"}))); });
    prova("esporta_csv", [&] { return QString::number(L.EsportaSiglaConScheda(V({"LISTINI_METEL", "QZX", "CSV", f + "std.csv", "BASE"}))); });
    prova("esporta_txt", [&] { return QString::number(L.EsportaSiglaConScheda(V({"LISTINI_METEL", "QZX", "TXT", f + "std.txt", "BASE"}))); });
    prova("plarko_csv", [&] { return QString::number(L.EsportaSiglaConScheda_Plarko(V({"LISTINI_METEL", "QZX", "CSV", f + "plarko.csv", "BASE"}))); });
    prova("plarko_txt", [&] { return QString::number(L.EsportaSiglaConScheda_Plarko(V({"LISTINI_METEL", "QZX", "TXT", f + "plarko.txt", "BASE"}))); });
    prova("esporta_cartella", [&] { return QString::number(L.EsportaSiglaConScheda(V({"LISTINI_METEL", "QZX", "CSV", f + "manca/x.csv", "BASE"}))); });
    calcoloMassivo(w, cartella);
    prova("gofunction_ignota", [&] {
        QVariant a = V({});
        return w->GoFunction(QStringLiteral("Nessuna "), a).toString();
    });
    prova("gofunction_csv_vuoto", [&] {
        QVariant a = V({});
        return w->GoFunction(QStringLiteral("GETELENCOSCHEDESCO_CSV"), a).toString();
    });
    L.DestroyWMainListini();
    scrivi("distrutto", "ok");

    // A second pair in the same load.
    prova("ricrea", [&] {
        w = L.CreateWMainListini(0);
        return QString::number(w ? 1 : 0);
    });
    prova("elencolis2", [&] {
        QString s;
        L.GetElencoLis(&s);
        return s;
    });
    prova("ricrea_ancora", [&] { return QString::number(L.CreateWMainListini(0) ? 1 : 0); });
    L.DestroyWMainListini();
    // The other way of use: created and shown by one call, closed by another.
    int32_t h1 = 0, h2 = 0;
    prova("createandshow", [&] {
        h1 = L.CreateAndShowOrvikLis(V({0, 10, 10, 400, 600, true, "LISTINI_METEL", "QZX"}));
        return QString::number(h1 != 0 ? 1 : 0);
    });
    prova("createandshow_ancora", [&] {
        h2 = L.CreateAndShowOrvikLis(V({0, 10, 10, 400, 600, true, "LISTINI_METEL", "QZX"}));
        return QString::number(h1 == h2 ? 1 : 0);
    });
    prova("closeorviklis", [&] { return QString::number(L.CloseOrvikLis()); });
    prova("elencolis_chiuso", [&] {
        QString s = QStringLiteral("invariato");
        L.GetElencoLis(&s);
        return s;
    });
    return 0;
}

// Every export that writes a file, to each of the files, with a window; the answers are named
// after the export and the file's position.
int destinazioni(const QStringList& files) {
    TWAbsMainListini* w = nullptr;
    prova("crea", [&] {
        w = L.CreateWMainListini(0);
        return QString::number(w ? 1 : 0);
    });
    if (!w) return 1;
    for (int k = 0; k < files.size(); ++k) {
        const QString f = files.at(k);
        const QString n = QLatin1Char('_') + QString::number(k);
        prova("estrai" + n, [&] { return QString::number(L.Estrai(V({"LISTINI_METEL", "QZX", "CSV", f}))); });
        prova("sigleproduttori" + n, [&] { return QString::number(L.GetSigleProduttori(V({f}))); });
        prova("nometel" + n, [&] { return QString::number(L.GetSigleProduttoriNoMetel(V({f}))); });
        prova("elencoschedecsv" + n, [&] { return QString::number(L.GetElencoSchedeScontoCSV(V({f}))); });
        prova("esporta" + n, [&] { return QString::number(L.EsportaSiglaConScheda(V({"LISTINI_METEL", "QZX", "CSV", f, "BASE"}))); });
        prova("plarko" + n, [&] { return QString::number(L.EsportaSiglaConScheda_Plarko(V({"LISTINI_METEL", "QZX", "TXT", f, "BASE"}))); });
    }
    L.DestroyWMainListini();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "uso: orvik_host_test tabella|vita|destinazioni <cartella programma> [cartella lavoro | file...]\n");
        return 2;
    }
    const QString libreria = args.at(2) + QStringLiteral("/DLL_OrvikLis.so");
    void* h = dlopen(libreria.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "dlopen: %s\n", dlerror());
        return 3;
    }
    int mancanti = 0;
#define RISOLVI(n)                                                                                       \
    L.n = reinterpret_cast<decltype(L.n)>(dlsym(h, #n));                                                \
    if (!L.n) {                                                                                          \
        std::fprintf(stderr, "export mancante: %s\n", #n);                                                \
        ++mancanti;                                                                                      \
    }
    ESPORTAZIONI(RISOLVI)
#undef RISOLVI
    scrivi("esportazioni_mancanti", mancanti);
    if (mancanti) return 4;
    int rc = 2;
    if (args.at(1) == QLatin1String("tabella")) rc = tabella();
    else if (args.at(1) == QLatin1String("vita") && args.size() >= 4) rc = vita(args.at(3));
    else if (args.at(1) == QLatin1String("destinazioni")) rc = destinazioni(args.mid(3));
    scrivi("fine", rc);
    // The library stays loaded until the process ends, as inside the estimating program.
    return rc;
}
