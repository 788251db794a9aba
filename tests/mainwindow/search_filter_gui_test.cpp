// The filter row and the grouping of the search page on a real database: a filter narrows the
// result and the status line, the selection cell of a filtered row selects that article,
// grouping by family, and both coming back with the group's layout file.
#include "database/UDMQuillon.h"
#include "database/UDMQuillon_Selezione.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/GridFilterRow.h"
#include "platform/gui/GridGroupBox.h"
#include "platform/gui/GridQueryModel.h"
#include "platform/gui/GridView.h"
#include "tests/support/ArticleFixture.h"
#include "tests/support/GruppoDiProva.h"
#include "tests/support/Attesa.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

const QString kGruppo = QStringLiteral("LISTINO_FILTRO");

void clicca(kv::GridView* v, int row) {
    const QModelIndex i = v->gridModel()->index(row, v->gridModel()->columnOf(QStringLiteral("SELEZIONATO")));
    v->scrollTo(i);
    const QPoint p = v->visualRect(i).center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), v->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), v->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &release);
}

void doppioClic(kv::GridView* v, int row) {
    const QPoint p = v->visualRect(v->gridModel()->index(row, 0)).center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, QPointF(p), v->viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v->viewport(), &e);
    }
}

class SearchFilter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NO_FATAL_FAILURE(kvtest::NuovoDatabaseConGruppo(db_, kGruppo));
        kvtest::OpzioniArticoli o;
        o.quanti = 300;
        o.sigle = {"ABB", "ACQ"}; // both in partition A
        articoli_ = new std::vector<kvtest::ArticoloGenerato>(kvtest::GeneraArticoli(kGruppo, o));
        QString errore;
        ASSERT_TRUE(kvtest::ScriviArticoli(db_->db(), *articoli_, &errore)) << errore.toStdString();
        kv::SqlQuery q(db_->db(), "UPDATE " + kvtest::TabellaPartizione(kGruppo, "ABB") +
                                      " SET FAMSCO = 'Famiglia ' || COD_FAMSCO WHERE SIGLA = 'ABB'");
        ASSERT_TRUE(q.exec()) << q.lastError().toStdString();
    }
    static void TearDownTestSuite() {
        delete articoli_;
        delete db_;
    }
    void SetUp() override {
        kvtest::AzzeraSelezione(*db_, kGruppo);
    }
    static int conta(const QString& sigla, const QString& famiglia = QString()) {
        int n = 0;
        for (const auto& a : *articoli_)
            n += a.sigla == sigla && (famiglia.isEmpty() || a.codFamsco == famiglia);
        return n;
    }
    static kvtest::TestDatabase* db_;
    static std::vector<kvtest::ArticoloGenerato>* articoli_;
};
kvtest::TestDatabase* SearchFilter::db_ = nullptr;
std::vector<kvtest::ArticoloGenerato>* SearchFilter::articoli_ = nullptr;

TEST_F(SearchFilter, FilterSelectGroupAndTheLayoutFile) {
    const QString file = QDir(db_->programDir()).filePath("GrigliaLis_" + kGruppo + ".ini");
    const int acq = conta("ACQ");
    ASSERT_GT(acq, 100); // more than one page of the grid
    {
        TWMainListini w;
        w.resize(1000, 700);
        w.show();
        TFrameRicercaSuListino* f = w.Interroga(kGruppo, "A");
        ASSERT_NE(f, nullptr);
        kv::GridView* v = f->GView;
        ASSERT_TRUE(v->filterRowVisible());
        ASSERT_TRUE(v->groupByBoxVisible());
        EXPECT_EQ(v->filterRow()->prompt(), "Clicca qui per definire un filtro");
        ASSERT_TRUE(v->columnByFieldName("SIGLA")->filterable());
        EXPECT_FALSE(v->columnByFieldName("DESCRIZIONE")->filterable());
        EXPECT_LT(f->Modello->fetchedCount(), 2 * acq); // paged: not all read yet

        v->setFilterValue("SIGLA", "acq");
        EXPECT_EQ(f->Modello->rowCount(), acq);
        for (int r = 0; r < f->Modello->rowCount(); ++r)
            ASSERT_EQ(f->Modello->value(r, "SIGLA").toString().trimmed(), "ACQ");
        EXPECT_TRUE(f->StatusBarra->text().contains(QStringLiteral("Articoli <B>%1</B> di <B>%2</B>").arg(acq).arg(2 * acq)))
            << f->StatusBarra->text().toStdString();

        // The selection cell of a filtered row selects that row's article.
        kv::MemTable& sel = db_->dm()->Selezione->TMemSelezionati;
        const QString atteso = f->Modello->value(3, "SIGLACODICE").toString();
        clicca(v, 3);
        ASSERT_EQ(sel.storedRowCount(), 1);
        ASSERT_TRUE(sel.first());
        EXPECT_EQ(sel.text("SIGLACODICE"), atteso);
        EXPECT_EQ(f->Modello->value(3, "SELEZIONATO").toString(), "S");

        // A new search keeps the filter.
        f->EdCodice->setEditText("A");
        f->_BCercaClick(0);
        EXPECT_EQ(f->Modello->rowCount(), acq);
        v->clearFilter();
        EXPECT_EQ(f->Modello->rowCount(), 2 * acq);

        // Grouping by family: only the ABB rows have a family description.
        v->setFilterValue("SIGLA", "abb");
        ASSERT_TRUE(v->groupBy("FAMSCO"));
        EXPECT_TRUE(f->Modello->isGroupRow(0));
        EXPECT_EQ(f->Modello->data(f->Modello->index(0, 0)).toString(),
                  QStringLiteral("Descr. fam. sco.: Famiglia F0 (%1)").arg(conta("ABB", "F0")));
        EXPECT_EQ(v->groupByBox()->groupButton()->text(), "Descr. fam. sco.");
        EXPECT_EQ(f->Modello->shownCount(), conta("ABB"));
        // The toggle on a grouped row finds its article through the groups.
        const QString secondo = f->Modello->value(2, "SIGLACODICE").toString();
        clicca(v, 2);
        EXPECT_EQ(sel.storedRowCount(), 2);
        EXPECT_TRUE(sel.locate(QStringList{"LISTINO_PROVENIENZA", "SIGLACODICE"}, QVariantList{kGruppo, secondo}));
        // The drag text of a group row is none.
        EXPECT_TRUE(f->TestoTrascinamento(f->Modello->index(0, f->Modello->columnOf("DESCRIZIONE"))).isEmpty());
        f->Salvaimpostazionecolonne1Click(1);
        ASSERT_TRUE(QFile::exists(file));

        // Enter in an editor of the filter row applies the value and runs no search.
        const int ricerche = f->NumeroRicerche;
        v->filterRow()->startEditing("FAMSCO");
        auto* famiglia = qobject_cast<QLineEdit*>(v->filterRow()->editor("FAMSCO"));
        ASSERT_NE(famiglia, nullptr);
        famiglia->setText("famiglia f1");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(famiglia, &enter);
        EXPECT_EQ(f->NumeroRicerche, ricerche);
        EXPECT_EQ(f->Modello->shownCount(), conta("ABB", "F1"));
    }
    // The group's layout file brings the filter and the grouping back, applied to the search.
    TWMainListini w;
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "A");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GView->filter().value("SIGLA"), "abb");
    EXPECT_EQ(f->GView->groupField(), "FAMSCO");
    EXPECT_EQ(f->Modello->shownCount(), conta("ABB"));
    EXPECT_TRUE(f->Modello->isGroupRow(0));
}

TEST_F(SearchFilter, GroupingWithoutAFilterIsCountedByTheDatabaseAndAGroupIsReadWhenOpened) {
    TWMainListini w;
    w.resize(1000, 700);
    w.show();
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "A");
    ASSERT_NE(f, nullptr);
    kv::GridView* v = f->GView;
    kv::QueryGridModel* m = f->Modello;
    const int tutti = conta("ABB") + conta("ACQ");
    ASSERT_GT(tutti, m->pageSize());
    ASSERT_TRUE(v->groupBy("FAMSCO"));
    // The groups with their counts, closed; no article has been read for them.
    EXPECT_EQ(m->fetchedCount(), 0);
    QStringList gruppi;
    for (int r = 0; r < m->rowCount(); ++r) {
        EXPECT_TRUE(m->isGroupRow(r)) << r;
        gruppi << m->data(m->index(r, 0)).toString();
    }
    QStringList attesi = {QStringLiteral("Descr. fam. sco.:  (%1)").arg(conta("ACQ"))};
    for (int i = 0; i < 5; ++i)
        attesi << QStringLiteral("Descr. fam. sco.: Famiglia F%1 (%2)").arg(i).arg(conta("ABB", QStringLiteral("F%1").arg(i)));
    EXPECT_EQ(gruppi, attesi);

    // A double-click opens a group: its rows are read then, in the order of the search.
    const int g1 = m->groupRowOf("Famiglia F1");
    ASSERT_GE(g1, 0);
    doppioClic(v, g1);
    const int f1 = conta("ABB", "F1");
    EXPECT_EQ(m->fetchedCount(), f1);
    QStringList righe, codici;
    for (int r = g1 + 1; r < m->rowCount() && !m->isGroupRow(r); ++r) {
        righe << m->value(r, "SIGLACODICE").toString();
        EXPECT_EQ(m->value(r, "FAMSCO").toString(), "Famiglia F1");
    }
    for (const auto& a : *articoli_)
        if (a.sigla == "ABB" && a.codFamsco == "F1") codici << a.siglacodice;
    codici.sort();
    EXPECT_EQ(righe, codici);
    // The status line: every hit is in the grid's groups, open or not.
    ASSERT_TRUE(kvtest::AttendiFinche([&] { return !f->StatusBarra->text().isEmpty(); }));
    EXPECT_TRUE(f->StatusBarra->text().contains(QStringLiteral("Articoli <B>%1</B> di <B>%2</B>").arg(tutti).arg(tutti)))
        << f->StatusBarra->text().toStdString();

    // The selection cell of a row of the open group selects that article.
    kv::MemTable& sel = db_->dm()->Selezione->TMemSelezionati;
    clicca(v, g1 + 2);
    ASSERT_EQ(sel.storedRowCount(), 1);
    ASSERT_TRUE(sel.first());
    EXPECT_EQ(sel.text("SIGLACODICE"), righe.value(1));
    EXPECT_EQ(m->value(g1 + 2, "SELEZIONATO").toString(), "S");

    // The group of the articles without a family holds them all: its first page is read when
    // it opens, the rest as the grid shows it.
    const int acq = conta("ACQ");
    ASSERT_GT(acq, m->pageSize());
    doppioClic(v, m->groupRowOf(""));
    EXPECT_EQ(m->fetchedCount(), f1 + m->pageSize());
    EXPECT_EQ(m->groupSize(0), acq);
    EXPECT_TRUE(m->value(1, "FAMSCO").toString().isEmpty());
    EXPECT_EQ(m->value(1, "SIGLA").toString(), "ACQ");
    for (int i = 0; i < 10 && m->fetchedCount() < f1 + acq; ++i) {
        v->scrollTo(m->index(m->pageSize(), 0));
        QApplication::processEvents();
    }
    EXPECT_EQ(m->fetchedCount(), f1 + acq);
    EXPECT_FALSE(m->isGroupRow(acq));
    EXPECT_TRUE(m->isGroupRow(acq + 1));
    // A double-click closes it again.
    doppioClic(v, m->groupRowOf(""));
    EXPECT_TRUE(m->isGroupRow(1));

    // Ungrouped: the first screen of the search again.
    ASSERT_TRUE(v->groupBy(QString()));
    EXPECT_FALSE(m->isGroupRow(0));
    EXPECT_EQ(m->fetchedCount(), m->pageSize());
    // With a filter the grouping is made of the rows read: every hit read, the groups open.
    v->setFilterValue("SIGLA", "abb");
    ASSERT_TRUE(v->groupBy("FAMSCO"));
    EXPECT_EQ(m->fetchedCount(), tutti);
    EXPECT_TRUE(m->isGroupRow(0));
    EXPECT_FALSE(m->isGroupRow(1));
    EXPECT_EQ(m->shownCount(), conta("ABB"));
    v->clearFilter();
    ASSERT_TRUE(v->groupBy(QString()));
}

} // namespace

TEST_F(SearchFilter, GroupedAfterScrollingRightTheGroupRowsShowTheirCaptionAndTheStatusCountsEveryHit) {
    TWMainListini w;
    w.resize(1000, 700);
    w.show();
    TFrameRicercaSuListino* f = w.Interroga(kGruppo, "A");
    ASSERT_NE(f, nullptr);
    kv::GridView* v = f->GView;
    kv::QueryGridModel* m = f->Modello;
    const int tutti = conta("ABB") + conta("ACQ");
    const QString stato = QStringLiteral("Articoli <B>%1</B> di <B>%2</B>").arg(tutti).arg(tutti);
    // The user scrolls the grid to its right end, where the family's description is.
    QScrollBar* sb = v->horizontalScrollBar();
    ASSERT_GT(sb->maximum(), 0);
    QTest::keyClick(sb, Qt::Key_End);
    ASSERT_EQ(sb->value(), sb->maximum());
    const int famsco = m->columnOf("FAMSCO");
    QHeaderView* h = v->horizontalHeader();
    if (h->sectionViewportPosition(famsco) < 0 || h->sectionViewportPosition(famsco) > h->viewport()->width())
        v->scrollTo(m->index(0, famsco));
    ASSERT_GT(sb->value(), 0);
    const QPoint at(h->sectionViewportPosition(famsco) + h->sectionSize(famsco) / 2, h->height() / 2);
    ASSERT_GE(at.x(), 0);
    // Its header's menu groups by it.
    QContextMenuEvent cm(QContextMenuEvent::Mouse, at, h->viewport()->mapToGlobal(at));
    QApplication::sendEvent(h->viewport(), &cm);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* raggruppa = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Raggruppa per questa colonna") raggruppa = a;
    ASSERT_NE(raggruppa, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(raggruppa).center());
    ASSERT_EQ(v->groupField(), "FAMSCO");
    QApplication::processEvents();

    // Each group row shows its arrow and caption where the grid is scrolled to: its band in the
    // picture is not one flat colour.
    auto righeConTesto = [&] {
        const QImage img = v->viewport()->grab().toImage();
        int conTesto = 0, gruppi = 0;
        for (int r = 0; r < m->rowCount(); ++r) {
            if (!m->isGroupRow(r)) continue;
            const QRect band = v->visualRect(m->index(r, 0)).intersected(img.rect());
            if (band.height() < 4) continue;
            ++gruppi;
            const QRgb fondo = img.pixel(img.width() - 3, band.center().y());
            int diversi = 0;
            for (int y = band.top() + 1; y < band.bottom(); ++y)
                for (int x = 0; x < std::min(img.width(), 300); ++x) diversi += img.pixel(x, y) != fondo;
            if (diversi > 30) ++conTesto;
        }
        return std::pair{gruppi, conTesto};
    };
    auto [gruppi, conTesto] = righeConTesto();
    EXPECT_GE(gruppi, 3); // those the grid has room for
    EXPECT_EQ(conTesto, gruppi);
    ASSERT_TRUE(kvtest::AttendiFinche([&] { return f->StatusBarra->text().contains(stato); }))
        << f->StatusBarra->text().toStdString();
    // Opening and closing a group changes nothing of the count.
    const int g1 = m->groupRowOf("Famiglia F1");
    doppioClic(v, g1);
    ASSERT_TRUE(m->isExpanded("Famiglia F1"));
    QApplication::processEvents();
    EXPECT_TRUE(f->StatusBarra->text().contains(stato)) << f->StatusBarra->text().toStdString();
    doppioClic(v, m->groupRowOf("Famiglia F1"));
    ASSERT_FALSE(m->isExpanded("Famiglia F1"));
    QApplication::processEvents();
    EXPECT_TRUE(f->StatusBarra->text().contains(stato)) << f->StatusBarra->text().toStdString();
    std::tie(gruppi, conTesto) = righeConTesto();
    EXPECT_EQ(conTesto, gruppi);
    ASSERT_TRUE(v->groupBy(QString()));
}
