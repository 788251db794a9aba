// The search frame at work: the searches, the keys and the barcode, the status line, the
// selection column and the drag of one article.
#include "mainwindow/UFrameRicercaSuListino.h"

#include "database/UConteggioRicerca.h"
#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Ricerca.h"
#include "database/UGruppiRicerca.h"
#include "database/UDMQuillon_Selezione.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "platform/sys/MessageDlg.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <exception>
#include <vector>

kelvara::TSelezioneSchede* TFrameRicercaSuListino::SelezioneEsterna = nullptr;

namespace {

const QString kStato = QStringLiteral(
    "<FONT  size=\"1\" face=\"Arial\">Articoli <B>***</B> di <B>XXX</B> rispondenti al criterio di ricerca</FONT>");

QString chiave(const QString& listino, const QString& codice) {
    return listino + QChar(0x1f) + codice;
}

bool tredeciCifre(const QString& t) {
    if (t.size() != 13) return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Keeps the view from painting while a command changes the rows; painting comes back on
// every path.
struct SospendiVista {
    QWidget* w;
    bool prima;
    explicit SospendiVista(QWidget* v) : w(v), prima(v->updatesEnabled()) { w->setUpdatesEnabled(false); }
    ~SospendiVista() { w->setUpdatesEnabled(prima); }
};

} // namespace

kelvara::TSelezioneSchede* TFrameRicercaSuListino::Selezione() const {
    if (SelezioneEsterna) return SelezioneEsterna;
    return DMQuillon ? DMQuillon->Selezione.get() : nullptr;
}

void TFrameRicercaSuListino::collegaSelezione() {
    kelvara::TSelezioneSchede* s = Selezione();
    if (s == selCollegata_) return;
    for (auto& c : linkSelezione_) disconnect(c);
    linkSelezione_.clear();
    selCollegata_ = s;
    chiaviValide_ = false;
    if (!s) return;
    kv::MemTable* t = &s->TMemSelezionati;
    auto invalida = [this] { chiaviValide_ = false; };
    linkSelezione_.push_back(connect(t, &kv::MemTable::structureChanged, this, invalida));
    linkSelezione_.push_back(connect(t, &kv::MemTable::rowsReset, this, invalida));
    linkSelezione_.push_back(connect(t, &kv::MemTable::rowChanged, this, invalida));
    linkSelezione_.push_back(connect(t, &kv::MemTable::rowInserted, this, invalida));
    linkSelezione_.push_back(connect(t, &kv::MemTable::rowRemoved, this, invalida));
    linkSelezione_.push_back(connect(t, &QObject::destroyed, this, [this] {
        selCollegata_ = nullptr;
        chiaviValide_ = false;
    }));
}

QString TFrameRicercaSuListino::Selezionato(const QString& siglacodice) {
    try {
        collegaSelezione();
        kelvara::TSelezioneSchede* s = selCollegata_;
        if (!s) return QStringLiteral("N");
        kv::MemTable& T = s->TMemSelezionati;
        if (!T.isOpen()) T.open();
        if (!chiaviValide_) {
            // One pass over the selection answers every row of the result.
            chiaviSelezione_.clear();
            const int l = T.fieldIndex(QStringLiteral("LISTINO_PROVENIENZA"));
            const int c = T.fieldIndex(QStringLiteral("SIGLACODICE"));
            if (l >= 0 && c >= 0)
                for (int r = 0; r < T.storedRowCount(); ++r)
                    chiaviSelezione_.insert(chiave(T.storedValue(r, l).toString(), T.storedValue(r, c).toString()));
            chiaviValide_ = true;
        }
        return chiaviSelezione_.contains(chiave(NomeListino, siglacodice)) ? QStringLiteral("S") : QStringLiteral("N");
    } catch (const std::exception&) {
        return QStringLiteral("N");
    }
}

void TFrameRicercaSuListino::AggiornaSelezionati() {
    chiaviValide_ = false;
    if (Modello) Modello->refreshCalculated();
}

void TFrameRicercaSuListino::_BCercaClick(int tag) {
    const bool use_like = tag == 1;
    bool codice2 = false;
    if (EdizioneGrossista()) {
        codice2 = CBMetel->isChecked();
    } else if (const kv::GridColumn* c = GView->columnByFieldName(QStringLiteral("CODICE2"))) {
        codice2 = c->visible();
    }
    UltimaRicerca = EdCodice->currentText();
    ++NumeroRicerche;
    if (!QueryLis) {
        UltimoRisultato = -1;
        return;
    }
    // The count of the search before is no longer wanted. (The grid keeps the rows it read
    // until the new search replaces them: one reset of the grid, not two.)
    if (conteggio_) conteggio_->Annulla();
    attesaConteggio_ = false;
    kelvara::IstruzioniRicerca r;
    QueryLis->close();
    QueryLis->setSql(QString());
    const bool costruita =
        kelvara::CostruisciRicerca(NomeListino, EdCodice->currentText(), EdFiltro->text(), use_like, codice2, r);
    // A new search keeps the order the user chose by a caption.
    if (costruita && !GView->sortField().isEmpty()) kelvara::OrdinaRicerca(r, GView->sortField(), GView->sortDescending());
    const bool aperta = costruita && kelvara::ApriRicerca(*QueryLis, r);
    if (!aperta) {
        // The grid shows what the search left in the query; a failed search keeps the status text.
        UltimoRisultato = -1;
        if (gruppi_) gruppi_->Azzera();
        Modello->afterFetch = nullptr;
        Modello->setDataSet(QueryLis.get());
        Modello->afterFetch = [this] { AggiornaStato(); };
        return;
    }
    ricerca_ = r;
    if (gruppi_) gruppi_->Imposta(r);
    UltimoRisultato = 0;
    QueryLis->tag = 0;
    // The first screen first: the rows are read as the grid asks for them; the status text
    // waits for the hit count.
    attesaConteggio_ = true;
    StatusBarra->clear();
    Modello->setDataSet(QueryLis.get());
    AggiornaStato(); // the count is known when the first screen read every row
    if (attesaConteggio_) ContaDopo();
}

void TFrameRicercaSuListino::ContaDopo() {
    kv::SqlDatabase& db = QueryLis->database();
    // The second attachment sees only what is committed: inside a transaction of the page's
    // connection the count runs there.
    if (!db.inTransaction()) {
        if (!conteggio_) {
            conteggio_ = std::make_unique<kelvara::TConteggioRicerca>(db.params());
            connect(conteggio_.get(), &kelvara::TConteggioRicerca::Contato, this, [this](int numero, int n) {
                if (numero == numeroConteggio_ && attesaConteggio_) ConteggioNoto(n);
            });
            connect(conteggio_.get(), &kelvara::TConteggioRicerca::NonDisponibile, this, [this](int numero) {
                if (numero == numeroConteggio_ && attesaConteggio_) ConteggioNoto(kelvara::ContaRicerca(QueryLis->database(), ricerca_));
            });
        }
        numeroConteggio_ = conteggio_->Avvia(ricerca_);
        return;
    }
    ConteggioNoto(kelvara::ContaRicerca(db, ricerca_));
}

bool TFrameRicercaSuListino::OrdinaPer(const QString& campo, bool discendente) {
    if (!QueryLis || !QueryLis->isOpen() || Modello->dataSet() != QueryLis.get() || UltimoRisultato < 0) return false;
    kelvara::IstruzioniRicerca r = ricerca_;
    if (!kelvara::OrdinaRicerca(r, campo, discendente)) return false;
    // The same hits in another order: the count stays.
    const int conteggio = QueryLis->tag;
    const bool attesa = attesaConteggio_;
    if (!kelvara::ApriRicerca(*QueryLis, r)) {
        // The search as it was.
        kelvara::ApriRicerca(*QueryLis, ricerca_);
        QueryLis->tag = conteggio;
        Modello->setDataSet(QueryLis.get());
        return false;
    }
    ricerca_ = r;
    if (gruppi_) gruppi_->Imposta(r);
    QueryLis->tag = conteggio;
    attesaConteggio_ = attesa;
    Modello->setDataSet(QueryLis.get());
    AggiornaStato();
    return true;
}

void TFrameRicercaSuListino::ConteggioNoto(int conteggio) {
    if (conteggio_) conteggio_->Annulla();
    attesaConteggio_ = false;
    QueryLis->tag = conteggio;
    UltimoRisultato = conteggio;
    AggiornaStato();
}

void TFrameRicercaSuListino::AggiornaStato() {
    if (!QueryLis || !QueryLis->isOpen() || Modello->dataSet() != QueryLis.get()) return;
    if (attesaConteggio_) {
        // Every row read with the screens shown so far: those are the hits.
        if (!Modello->cursorReadToEnd()) return;
        return ConteggioNoto(Modello->fetchedCount());
    }
    QString t = kStato;
    // The rows shown: those read, or those that pass the grid's filter.
    t.replace(QStringLiteral("***"), QString::number(Modello->shownCount()));
    t.replace(QStringLiteral("XXX"), QString::number(QueryLis->tag));
    // The text keeps the line's own font size: a rich-text size 1 would draw it far smaller
    // than the rest of the window.
    t.replace(QStringLiteral(" size=\"1\""), QString());
    StatusBarra->setText(t);
}

void TFrameRicercaSuListino::EdFiltroChange(const QString& testo) {
    if (!tredeciCifre(testo)) return;
    // The next scan replaces the whole code.
    if (QLineEdit* e = EdCodice->lineEdit()) e->selectAll();
    _BCercaClick(1);
}

namespace {

// F10 searches by code, F11 anywhere; true when the key was one of them.
bool tastoDiRicerca(TFrameRicercaSuListino& f, int key) {
    if (key != Qt::Key_F10 && key != Qt::Key_F11) return false;
    f._BCercaClick(key == Qt::Key_F10 ? 0 : 1);
    return true;
}

} // namespace

bool TFrameRicercaSuListino::EdFiltroKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) key = Qt::Key_F10;
    return tastoDiRicerca(*this, key);
}

bool TFrameRicercaSuListino::GViewKeyDown(int key) {
    ModificaEdit = true;
    if (key == Qt::Key_Backspace) {
        QString t = EdCodice->currentText();
        t.chop(1);
        EdCodice->setEditText(t);
        ModificaEdit = false;
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        _BCercaClick(1);
        ModificaEdit = false;
        return true;
    }
    return tastoDiRicerca(*this, key);
}

void TFrameRicercaSuListino::GViewKeyPress(const QString& testo) {
    if (ModificaEdit && !testo.isEmpty()) {
        const QString su = testo.toUpper();
        EdCodice->setEditText(EdCodice->currentText() + (su.isEmpty() ? testo : su));
    }
    ModificaEdit = true;
}

void TFrameRicercaSuListino::GViewCellDblClick(const QModelIndex& index) {
    if (!QueryLis || !QueryLis->isOpen() || !index.isValid() || Modello->dataSet() != QueryLis.get()) return;
    if (GView->fieldNameAt(index).toUpper() != QLatin1String("SELEZIONATO")) return;
    // Rows of the grid are the rows shown (filtered or grouped); the model maps them to the result.
    const int row = index.row();
    const int sorgente = Modello->sourceRow(row);
    const QString codice = Modello->value(row, QStringLiteral("SIGLACODICE")).toString();
    if (sorgente < 0 || codice.isEmpty()) return;
    kelvara::TSelezioneSchede* s = Selezione();
    if (!s) return;
    kv::MemTable& T = s->TMemSelezionati;
    {
        SospendiVista sv(GView->viewport());
        try {
            if (!T.isOpen()) T.open();
            if (T.locate(QStringList{QStringLiteral("LISTINO_PROVENIENZA"), QStringLiteral("SIGLACODICE")},
                         QVariantList{NomeListino, codice})) {
                T.deleteRecord();
            } else {
                // The article's values are taken before the selection changes (its events may
                // show the grid's rows anew).
                std::vector<QVariant> valori(size_t(T.fieldCount()));
                std::vector<bool> presenti(size_t(T.fieldCount()), false);
                for (int f = 0; f < T.fieldCount(); ++f) {
                    if (T.field(f).calculated) continue;
                    const int k = Modello->fieldIndex(T.field(f).name);
                    if (k < 0) continue;
                    valori[size_t(f)] = Modello->rawValue(row, k);
                    presenti[size_t(f)] = true;
                }
                T.append();
                for (int f = 0; f < T.fieldCount(); ++f) {
                    if (!presenti[size_t(f)]) continue;
                    try {
                        T.setValue(f, valori[size_t(f)]);
                    } catch (const std::exception&) {
                        // A value the field cannot take leaves it empty.
                    }
                }
                T.setValue(QStringLiteral("LISTINO_PROVENIENZA"), NomeListino);
                kv::MemTable& attive = s->TMemSchedeAttive;
                if (!attive.isOpen()) attive.open();
                for (const QString& scheda : s->SchedeAttive()) s->ApplicaSchedaSconti(scheda, T, true);
                T.post();
            }
        } catch (const std::exception& e) {
            if (T.state() != kv::MemTable::State::Browse && T.isOpen()) T.cancel();
            kv::MessageDlg(QString::fromUtf8(e.what()), kv::MsgType::Error, kv::mbOK);
        }
    }
    chiaviValide_ = false;
    // Only the changed row is computed again and repainted (found again: the selection's own
    // events may have shown the rows anew meanwhile).
    Modello->refreshRow(Modello->rowOfSource(sorgente));
    if (SettaNumeroSelezionati) SettaNumeroSelezionati();
}

QString TFrameRicercaSuListino::TestoTrascinamento(const QModelIndex& index) {
    try {
        if (!QueryLis || !index.isValid() || Modello->dataSet() != QueryLis.get()) return {};
        if (GView->fieldNameAt(index).toUpper() == QLatin1String("SELEZIONATO")) return {};
        const int row = index.row();
        const QString codice = Modello->value(row, QStringLiteral("SIGLACODICE")).toString();
        if (codice.isEmpty()) return {};
        kelvara::TSelezioneSchede* s = Selezione();
        if (!s) return {};
        kv::MemTable& T = s->TMemSelezionato;
        T.close();
        T.open();
        T.append();
        for (int f = 0; f < T.fieldCount(); ++f) {
            if (T.field(f).calculated) continue;
            const int k = Modello->fieldIndex(T.field(f).name);
            if (k >= 0) T.setValue(f, Modello->rawValue(row, k));
        }
        T.setValue(QStringLiteral("LISTINO_PROVENIENZA"), NomeListino);
        T.post();
        kv::MemTable& attive = s->TMemSchedeAttive;
        if (!attive.isOpen()) attive.open();
        for (const QString& scheda : s->SchedeAttive()) s->ApplicaSchedaSconti(scheda, T, true);
        return s->FromSelezionatiToXML(T);
    } catch (const std::exception&) {
        return {};
    }
}
