// The rule editor's detail page: showing the current rule in its fields, turning a typed value
// into an edit of the rule, and the choice lists of group, code and families that follow the
// typed group and code.
#include "mainwindow/UFramePersonalizzaSconti.h"

#include "database/UFunzioniUtili_Query.h"
#include "database/UTabelleListino.h"
#include "platform/data/SqlQuery.h"
#include "platform/text/ItFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <stdexcept>

using State = kv::MemTable::State;

namespace {

// A null value shows as an empty field. Any other value is shown with 2 decimals, so a missing
// discount and a discount of 0 look different.
QString testoNumero(const QVariant& v) { return v.isNull() ? QString() : kv::it::formatNumber(v.toDouble(), 2); }

} // namespace

void TFramePersonalizzaSconti::caricaDettaglio() {
    // caricando_ makes campoModificato and CBlistinoPropertiesChange ignore the changes these
    // setText calls cause. Without it, loading a row would put the row into edit.
    caricando_ = true;
    // A row still being inserted counts as a row even when recNo is below 0. With no row, every
    // field is cleared.
    const bool riga = QuerySco.isOpen() && (QuerySco.recNo() >= 0 || QuerySco.state() == State::Insert);
    auto v = [&](const QString& c) { return riga ? QuerySco.value(c) : QVariant(); };
    for (int i = 0; i < 5; ++i) {
        EdSc[size_t(i)]->setText(testoNumero(v(QStringLiteral("SC%1").arg(i + 1))));
        EdSce[size_t(i)]->setText(testoNumero(v(QStringLiteral("SCE%1").arg(i + 1))));
        EdRic[size_t(i)]->setText(testoNumero(v(QStringLiteral("RIC%1").arg(i + 1))));
    }
    EdScAcc->setText(testoNumero(v(QStringLiteral("SCACC"))));
    EdSceAcc->setText(testoNumero(v(QStringLiteral("SCEACC"))));
    EdRicAcc->setText(testoNumero(v(QStringLiteral("RICACC"))));
    CBSubstBase->setChecked(v(QStringLiteral("SUBSTBASE")).toString() == QLatin1String("S"));
    CBSubstExtra->setChecked(v(QStringLiteral("SUBSTEXTRA")).toString() == QLatin1String("S"));
    CBlistino->setEditText(v(QStringLiteral("LISTINO")).toString());
    CBSigla->setEditText(v(QStringLiteral("SIGLA")).toString());
    CBFamSco->setEditText(v(QStringLiteral("FAMSCO")).toString());
    CBFamStat->setEditText(v(QStringLiteral("FAMSTAT")).toString());
    EdArt->setText(v(QStringLiteral("ARTICOLO")).toString());
    caricando_ = false;
    // Called after caricando_ is cleared because it returns at once while the flag is set.
    CBlistinoPropertiesChange();
}

bool TFramePersonalizzaSconti::iniziaModifica() {
    const State s = QuerySco.state();
    if (s == State::Edit || s == State::Insert) return true;
    // Moves into edit on its own only from Browse, with autoEdit_ on and a current row. This means
    // never on "DEFAULT" and never on an empty sheet.
    if (s != State::Browse || !autoEdit_ || QuerySco.recNo() < 0) return false;
    QuerySco.edit();
    DSScoStateChange();
    return true;
}

void TFramePersonalizzaSconti::campoModificato(const QString& campo, const QVariant& valore) {
    if (caricando_) return;
    if (!iniziaModifica()) {
        // Used when the rule cannot change: the fields show the row again.
        caricaDettaglio(); // the sheet cannot change: the fields show the row again
        return;
    }
    QuerySco.setValue(campo, valore);
}

void TFramePersonalizzaSconti::CBlistinoPropertiesChange() {
    if (caricando_ || PaginaPrinc->currentWidget() != AdvOfficePage2) return;
    auto riga = [&](const char* c) {
        return QuerySco.isOpen() && QuerySco.state() != State::Inactive ? QuerySco.text(QLatin1String(c)) : QString();
    };
    // The values stored in the row and the typed texts both count. Example: a typed group with an
    // empty code shows the code and article fields and hides the two family fields, while typing a
    // code as well shows the families and hides the article.
    const bool gruppo = !riga("LISTINO").isEmpty() || !CBlistino->currentText().trimmed().isEmpty();
    const bool sigla = !riga("SIGLA").isEmpty() || !CBSigla->currentText().trimmed().isEmpty();
    LSigla->setVisible(gruppo);
    CBSigla->setVisible(gruppo);
    LFamSco->setVisible(sigla);
    CBFamSco->setVisible(sigla);
    LFamStat->setVisible(sigla);
    CBFamStat->setVisible(sigla);
    const bool articolo =
        gruppo && CBSigla->currentText().trimmed().isEmpty() && CBFamSco->currentText().trimmed().isEmpty();
    LArt->setVisible(articolo);
    EdArt->setVisible(articolo);
}

QString TFramePersonalizzaSconti::Listino2Sigle(const QString& listino) {
    QStringList sigle;
    kv::SqlDatabase* db = Connessione();
    // Codes are read only for a group found in ELENCOLIS. The code list is read from each
    // partition's table in turn, stopping at the first partition that has no table name or whose
    // query does not open.
    if (db && gruppiCatalogo().contains(listino))
        for (const QString& p : kelvara::PartizioniListino()) {
            const QString t = kelvara::GetNomeTabella(listino, p);
            if (t.isEmpty()) break;
            kv::SqlQuery q(*db, QStringLiteral("Select distinct SIGLA from ") + t + QStringLiteral(" order by SIGLA"));
            if (!q.open()) break;
            for (bool ok = q.first(); ok && !q.eof(); ok = q.next()) sigle << q.text(QStringLiteral("SIGLA"));
            // Codes that could not all be read give no list rather than a part of it.
            if (q.isError()) {
                sigle.clear();
                break;
            }
        }
    const QString testo = CBSigla->currentText();
    // Signals are blocked so that rebuilding the list does not fire the combo's change handlers.
    // The typed text is put back afterwards.
    const QSignalBlocker b(CBSigla);
    CBSigla->clear();
    CBSigla->addItems(sigle);
    CBSigla->setEditText(testo);
    // The result is always empty; the codes go into CBSigla.
    return {};
}

void TFramePersonalizzaSconti::CBlistinoExit() {
    kv::SqlDatabase* db = Connessione();
    const QString G = CBlistino->currentText().trimmed(), C = CBSigla->currentText().trimmed(),
                  F = CBFamSco->currentText().trimmed();
    // Nothing is filled unless the typed group is one of the groups in ELENCOLIS.
    if (!db || G.isEmpty() || !gruppiCatalogo().contains(G)) return;
    auto riempi = [](QComboBox* cb, const QStringList& voci) {
        const QString testo = cb->currentText();
        const QSignalBlocker b(cb);
        cb->clear();
        cb->addItems(voci);
        cb->setEditText(testo);
    };
    // Each list is loaded in its own try block, so a failing query leaves that one list as it was
    // and still lets the others fill.
    try {
        if (G == QLatin1String("LISTINI_METEL")) {
            QStringList l;
            CaricaListaDaQuery(QStringLiteral("Select distinct SIGLA from ELENCOLIS where GRUPPO=:G order by SIGLA"), *db,
                               l, nullptr, QStringLiteral("SIGLA"), false, true, {{QStringLiteral("G"), G}});
            riempi(CBSigla, l);
        } else {
            Listino2Sigle(G);
        }
    } catch (const std::exception&) {
    }
    // A table name that comes back empty runs no query, and the family list is then cleared.
    const QString t = kelvara::GetNomeTabella(G, C);
    try {
        QStringList l;
        if (!t.isEmpty())
            CaricaListaDaQuery(QStringLiteral("Select distinct COD_FAMSCO from ") + t +
                                   QStringLiteral(" where SIGLA=:C order by COD_FAMSCO"),
                               *db, l, nullptr, QStringLiteral("COD_FAMSCO"), false, true, {{QStringLiteral("C"), C}});
        riempi(CBFamSco, l);
    } catch (const std::exception&) {
    }
    try {
        QStringList l;
        ValoriSQL v = {{QStringLiteral("C"), C}};
        QString sql = QStringLiteral("Select distinct COD_FAMSTAT from ") + t + QStringLiteral(" where SIGLA=:C");
        // The statistical families are narrowed by the discount family only when one is typed.
        if (!F.isEmpty()) {
            sql += QStringLiteral(" and COD_FAMSCO=:F");
            v.push_back({QStringLiteral("F"), F});
        }
        if (!t.isEmpty())
            CaricaListaDaQuery(sql + QStringLiteral(" order by COD_FAMSTAT"), *db, l, nullptr,
                               QStringLiteral("COD_FAMSTAT"), false, true, v);
        riempi(CBFamStat, l);
    } catch (const std::exception&) {
    }
}
