// A test host for DLL_OrvikLis: it loads the library by absolute path from its own program
// folder, as the estimating program does, resolves every export by name and drives the library
// both ways (the window object with its commands, and the plain exports). It prints one line
// "name=value" per result; the test that runs it checks them and the files written.
//
//   orvik_host_test tabella <program folder>            every export without a window
//   orvik_host_test vita <program folder> <work folder> a whole session, twice
//   orvik_host_test destinazioni <program folder> <file>...  every file export to each file
//   orvik_host_test filo <program folder>   calls from a second thread, then from this one
//   orvik_host_test conferma <program folder>  a deletion in the shown window, answered No
//   orvik_host_test descrittori <program folder>  the window made with no descriptor left
//   orvik_host_test riavvio <program folder>  the database server restarts between two calls
//        (the host says "pronto=1" and waits for a line on its input meanwhile)
//   orvik_host_test cicli <program folder> <work folder> <cycles> <database>
//        both ways of use with every extraction, again and again; after each end the database
//        is opened by another program (isql-fb)
#include "hostlib/OrvikLis.h"
#include "platform/data/MemTable.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTextStream>
#include <QThread>
#include <QDir>
#include <QProcess>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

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

// The user in front of the host: every dialog of the library that opens is read (a line
// "dialogo_<n>=<text>") and answered with a click on its button, "No" for a question, "OK" for
// a message; any other dialog is closed with Escape.
int dialoghi = 0;
void rispondiComeUtente() {
    QWidget* m = QApplication::activeModalWidget();
    if (!m || !m->isVisible()) return;
    ++dialoghi;
    if (auto* box = qobject_cast<QMessageBox*>(m)) {
        scrivi(QStringLiteral("dialogo_%1").arg(dialoghi), box->text());
        QAbstractButton* scelto = nullptr;
        // A button's text carries its accelerator ("&No"): the user reads it without.
        const auto testo = [](const QAbstractButton* b) { return QString(b->text()).remove(u'&'); };
        for (QAbstractButton* b : box->buttons())
            if (testo(b) == QLatin1String("No") || (!scelto && testo(b) == QLatin1String("OK"))) scelto = b;
        if (!scelto && !box->buttons().isEmpty()) scelto = box->buttons().constLast();
        if (scelto) {
            const QPointF p = QRectF(scelto->rect()).center();
            const QPointF g = scelto->mapToGlobal(p);
            QMouseEvent press(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(scelto, &press);
            QApplication::sendEvent(scelto, &release);
            scrivi(QStringLiteral("risposta_%1").arg(dialoghi), testo(scelto));
        }
        return;
    }
    scrivi(QStringLiteral("dialogo_%1").arg(dialoghi), QStringLiteral("<") + QString::fromLatin1(m->metaObject()->className()) + QLatin1Char('>'));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m, &esc);
}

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
    // The smallest 32-bit integer (the host's "default position") is an integer like any other.
    const QVariant minimo = QVariant(qint32(-2147483647 - 1));
    prova("setposition_minimo", [&] { return QString::number(L.SetPosition(V({minimo, minimo, minimo, minimo}))); });
    prova("setstate_minimo", [&] { return QString::number(L.SetState(V({minimo}))); });
    prova("setposition_minimo_testo", [] { return QString::number(L.SetPosition(V({"-2147483648", -2147483648.0, 1, 2}))); });
    prova("setposition_oltre", [] { return QString::number(L.SetPosition(V({-2147483649.0, 0, 0, 0}))); });
    prova("createandshow_minimo", [&] {
        const int32_t h = L.CreateAndShowOrvikLis(V({0, minimo, minimo, minimo, minimo, true, "LISTINI_METEL", "QZX"}));
        return QString::number(h != 0 ? 1 : 0);
    });
    prova("setposition_minimo_finestra", [&] { return QString::number(L.SetPosition(V({minimo, minimo, 400, 600}))); });
    prova("setstate_minimo_finestra", [&] { return QString::number(L.SetState(V({minimo})) != 0 ? 1 : 0); });
    prova("close_minimo", [] { return QString::number(L.CloseOrvikLis()); });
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

// Every export called from a second thread while the window exists: each answers its failure
// at once, and the window then works from this thread.
int filo(const QString& cartella) {
    const QString f = cartella + QLatin1Char('/');
    prova("crea", [] { return QString::number(L.CreateWMainListini(0) ? 1 : 0); });
    std::thread altro([&] {
        prova("t_crea", [] { return QString::number(L.CreateWMainListini(0) ? 1 : 0); });
        prova("t_createandshow", [] { return QString::number(L.CreateAndShowOrvikLis(V({0, 1, 2, 3, 4, true, "LISTINI_METEL", "QZX"}))); });
        prova("t_hideshow", [] { return QString::number(L.HideShow(V({1}))); });
        prova("t_setstate", [] { return QString::number(L.SetState(V({2}))); });
        prova("t_setposition", [] { return QString::number(L.SetPosition(V({1, 2, 3, 4}))); });
        prova("t_setmenuvisible", [] { return QString::number(L.SetMenuVisible(V({1}))); });
        prova("t_setelencovisible", [] { return QString::number(L.SetElencoVisible(V({2}))); });
        prova("t_elencolis", [] {
            QString s = QStringLiteral("invariato");
            L.GetElencoLis(&s);
            return s;
        });
        prova("t_siglelistino", [] {
            QString s = QStringLiteral("invariato");
            L.GetSigleListino(&s, QVariant(QStringLiteral("LISTINI_METEL")));
            return s;
        });
        prova("t_interroga", [] { return QString::number(L.Interroga(V({"LISTINI_METEL", "QZX"}))); });
        prova("t_estrai", [&] { return QString::number(L.Estrai(V({"LISTINI_METEL", "QZX", "CSV", f + "filo.txt"}))); });
        for (const char* n : {"t_estraixml", "t_estraixml2"})
            prova(QString::fromLatin1(n), [n] {
                QVariant v(QStringLiteral("invariato"));
                if (qstrcmp(n, "t_estraixml") == 0) L.Estrai_XML(&v, V({"LISTINI_METEL", "QZX", "BASE"}));
                else L.Estrai_XML2(&v, V({"LISTINI_METEL", "", "ABB", "CODICE"}));
                return QStringLiteral("[") + v.toString() + QLatin1Char(']');
            });
        prova("t_sigleproduttori", [&] { return QString::number(L.GetSigleProduttori(V({f + "filo_p.txt"}))); });
        prova("t_nometel", [&] { return QString::number(L.GetSigleProduttoriNoMetel(V({f + "filo_n.txt"}))); });
        prova("t_elencoschede", [] {
            QString s = QStringLiteral("invariato");
            L.GetElencoSchedeSconto(&s);
            return s;
        });
        prova("t_elencoschedecsv", [&] { return QString::number(L.GetElencoSchedeScontoCSV(V({f + "filo.csv"}))); });
        prova("t_esporta", [&] { return QString::number(L.EsportaSiglaConScheda(V({"LISTINI_METEL", "QZX", "CSV", f + "filo_e.csv", "BASE"}))); });
        prova("t_plarko", [&] { return QString::number(L.EsportaSiglaConScheda_Plarko(V({"LISTINI_METEL", "QZX", "CSV", f + "filo_k.csv", "BASE"}))); });
        prova("t_close", [] { return QString::number(L.CloseOrvikLis()); });
        L.DestroyWMainListini();
        scrivi("t_destroy", "ok");
    });
    altro.join();
    // Two threads at once, each many times: all refused while this thread keeps working.
    std::thread a([] {
        for (int i = 0; i < 200; ++i) {
            QVariant v;
            L.Estrai_XML2(&v, V({"LISTINI_METEL", "", "ABB", "CODICE"}));
        }
    });
    std::thread b([] {
        for (int i = 0; i < 200; ++i) {
            QVariant v;
            L.Estrai_XML2(&v, V({"LISTINI_METEL", "", "ACQ", "CODICE"}));
        }
    });
    int qui = 0;
    for (int i = 0; i < 5; ++i) {
        QVariant v;
        L.Estrai_XML2(&v, V({"LISTINI_METEL", "", "ABB", "CODICE"}));
        qui += conta(v.toString(), QStringLiteral("<RIGA>"));
    }
    a.join();
    b.join();
    scrivi("qui_durante", qui);
    prova("estraixml2", [] {
        QVariant v;
        L.Estrai_XML2(&v, V({"LISTINI_METEL", "", "ABB", "CODICE"}));
        return QString::number(conta(v.toString(), QStringLiteral("<RIGA>")));
    });
    prova("estrai", [&] { return QString::number(L.Estrai(V({"LISTINI_METEL", "QZX", "CSV", f + "filo.txt"}))); });
    prova("elencolis", [] {
        QString s;
        L.GetElencoLis(&s);
        return s;
    });
    L.DestroyWMainListini();
    scrivi("distrutto", "ok");
    // The window object's own operations from another thread raise.
    TWAbsMainListini* w = L.CreateWMainListini(0);
    std::thread c([w] {
        prova("t_gofunction", [w] {
            QVariant a = V({});
            return w->GoFunction(QStringLiteral("GETELENCOLISTINI"), a).toString();
        });
    });
    c.join();
    prova("gofunction", [w] {
        QVariant a = V({});
        return w->GoFunction(QStringLiteral("GETELENCOLISTINI"), a).toString();
    });
    L.DestroyWMainListini();
    return 0;
}

// The shown window's navigator: the deletion of every article of the current list, asked and
// answered No by the user; the articles are then all there.
int conferma() {
    prova("createandshow", [] {
        return QString::number(L.CreateAndShowOrvikLis(V({0, 10, 10, 600, 800, true, "LISTINI_METEL", "QZX", 1})) != 0 ? 1 : 0);
    });
    auto articoli = [] {
        QVariant v;
        L.Estrai_XML2(&v, V({"LISTINI_METEL", "", "ABB", "CODICE"}));
        QVariant q;
        L.Estrai_XML2(&q, V({"LISTINI_METEL", "", "QZX", "CODICE"}));
        return QStringLiteral("%1,%2").arg(conta(v.toString(), QStringLiteral("<RIGA>"))).arg(conta(q.toString(), QStringLiteral("<RIGA>")));
    };
    scrivi("articoli_prima", articoli());
    QAction* cancella = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        for (QAction* a : w->findChildren<QAction*>(QStringLiteral("CancellaTutto")))
            if (a->parent() && a->parent()->parent() && a->parent()->parent()->objectName() == QLatin1String("FRAME_ELENCO_METEL")) cancella = a;
    if (!cancella)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (QAction* a = w->findChild<QAction*>(QStringLiteral("CancellaTutto"))) cancella = a;
    scrivi("voce", cancella ? 1 : 0);
    if (cancella) cancella->trigger();
    QApplication::processEvents();
    scrivi("dialoghi", dialoghi);
    scrivi("articoli_dopo", articoli());
    prova("close", [] { return QString::number(L.CloseOrvikLis()); });
    return 0;
}

// The window asked for again while the process has no descriptor left: the creation fails and
// says why, then, with descriptors again, it succeeds.
int descrittori() {
    // The host has used the window before (the library's drivers are loaded).
    prova("crea_prima", [] { return QString::number(L.CreateWMainListini(0) ? 1 : 0); });
    L.DestroyWMainListini();
    std::vector<int> presi;
    rlimit limite{};
    getrlimit(RLIMIT_NOFILE, &limite);
    const rlimit basso{std::min<rlim_t>(limite.rlim_cur, 256), limite.rlim_max};
    setrlimit(RLIMIT_NOFILE, &basso);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) presi.push_back(fd);
    prova("crea_senza", [] { return QString::number(L.CreateWMainListini(0) ? 1 : 0); });
    for (int fd : presi) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &limite);
    L.DestroyWMainListini();
    prova("crea_dopo", [] { return QString::number(L.CreateWMainListini(0) ? 1 : 0); });
    prova("elencolis", [] {
        QString s;
        L.GetElencoLis(&s);
        return s;
    });
    L.DestroyWMainListini();
    return 0;
}

int riavvio() {
    auto articoli = [] {
        QVariant v;
        L.Estrai_XML2(&v, V({"LISTINI_METEL", "", "ABB", "CODICE"}));
        return QString::number(conta(v.toString(), QStringLiteral("<RIGA>")));
    };
    prova("crea", [] { return QString::number(L.CreateWMainListini(0) ? 1 : 0); });
    prova("prima", articoli);
    scrivi("pronto", 1);
    char riga[16];
    if (!std::fgets(riga, sizeof riga, stdin)) return 1;
    // The first call after the restart meets the lost connection; the user is told once.
    prova("durante", articoli);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    prova("dopo", articoli);
    prova("ancora", articoli);
    prova("elencolis", [] {
        QString s;
        L.GetElencoLis(&s);
        return s;
    });
    L.DestroyWMainListini();
    scrivi("dialoghi", dialoghi);
    return 0;
}

// Resident memory of this process in kB and its open descriptors.
qint64 memoriaResidente() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& r : f.readAll().split('\n'))
        if (r.startsWith("VmRSS:")) return r.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
int descrittoriAperti() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size()); }

// Another program opens the database and reads it: 1 when it could.
int apreAltroProgramma(const QString& database, QString* perche) {
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database});
    if (!isql.waitForStarted(30000)) {
        *perche = QStringLiteral("isql-fb does not start");
        return 0;
    }
    isql.write("select 'LETTO' || count(*) from RDB$DATABASE;\nquit;\n");
    isql.closeWriteChannel();
    if (!isql.waitForFinished(120000)) {
        isql.kill();
        isql.waitForFinished();
        *perche = QStringLiteral("isql-fb does not end");
        return 0;
    }
    const QString out = QString::fromUtf8(isql.readAll());
    if (out.contains(QLatin1String("LETTO1"))) return 1;
    *perche = out.simplified();
    return 0;
}

int cicli(const QString& cartella, int quanti, const QString& database) {
    const QString f = cartella + QLatin1Char('/');
    auto estrazioni = [&](const QString& prefisso) {
        QVariant x;
        L.Estrai_XML2(&x, V({"LISTINI_METEL", "", "ABB", "CODICE"}));
        QVariant y;
        L.Estrai_XML(&y, V({"LISTINI_METEL", "QZX", "BASE"}));
        QVariant z;
        L.Estrai_XML(&z, V({"LISTINI_METEL", "NIENTE", ""}));
        QVariant d;
        L.Estrai_XML2(&d, V({"LISTINI_METEL", "ABB", "INTERRUTTORE", "DESCR"}));
        const int e = L.Estrai(V({"LISTINI_METEL", "QZX", "TXT", f + "cicli.txt"}));
        const int s = L.EsportaSiglaConScheda(V({"LISTINI_METEL", "QZX", "TXT", f + "cicli_s.txt", "BASE"}));
        return QStringLiteral("%1:%2,%3,%4,%5,%6,%7")
            .arg(prefisso)
            .arg(conta(x.toString(), QStringLiteral("<RIGA>")))
            .arg(conta(y.toString(), QStringLiteral("<RIGA>")))
            .arg(z.toString().size())
            .arg(conta(d.toString(), QStringLiteral("<RIGA>")))
            .arg(e)
            .arg(s);
    };
    int chiusi = 0;
    QString perche;
    QString risposte;
    for (int i = 1; i <= quanti; ++i) {
        QString r;
        try {
            if (!L.CreateWMainListini(0)) return 1;
            r = estrazioni(QStringLiteral("A"));
            L.DestroyWMainListini();
            chiusi += apreAltroProgramma(database, &perche);
            L.CreateAndShowOrvikLis(V({0, 10, 10, 400, 600, true, "LISTINI_METEL", "QZX"}));
            r += QLatin1Char(' ') + estrazioni(QStringLiteral("B"));
            L.CloseOrvikLis();
            chiusi += apreAltroProgramma(database, &perche);
        } catch (const ErroreOrvikLis& e) {
            scrivi("errore", e.messaggio());
            return 1;
        }
        // The answers are the same at every cycle.
        if (i == 1) risposte = r;
        else if (r != risposte) scrivi(QStringLiteral("risposte_%1").arg(i), r);
        QApplication::processEvents();
        if (i == qMin(10, quanti)) {
            scrivi("memoria_inizio", memoriaResidente());
            scrivi("descrittori_inizio", descrittoriAperti());
        }
    }
    scrivi("risposte", risposte);
    scrivi("memoria_fine", memoriaResidente());
    scrivi("descrittori_fine", descrittoriAperti());
    scrivi("aperto_da_altri", chiusi);
    if (!perche.isEmpty()) scrivi("perche", perche);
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
    // The user answers every dialog the library opens, in every mode.
    QTimer utente;
    QObject::connect(&utente, &QTimer::timeout, [] { rispondiComeUtente(); });
    utente.start(100);
    int rc = 2;
    if (args.at(1) == QLatin1String("tabella")) rc = tabella();
    else if (args.at(1) == QLatin1String("vita") && args.size() >= 4) rc = vita(args.at(3));
    else if (args.at(1) == QLatin1String("destinazioni")) rc = destinazioni(args.mid(3));
    else if (args.at(1) == QLatin1String("filo")) rc = filo(args.size() >= 4 ? args.at(3) : args.at(2));
    else if (args.at(1) == QLatin1String("conferma")) rc = conferma();
    else if (args.at(1) == QLatin1String("descrittori")) rc = descrittori();
    else if (args.at(1) == QLatin1String("riavvio")) rc = riavvio();
    else if (args.at(1) == QLatin1String("cicli") && args.size() >= 6) rc = cicli(args.at(3), args.at(4).toInt(), args.at(5));
    scrivi("fine", rc);
    // The library stays loaded until the process ends, as inside the estimating program.
    return rc;
}
