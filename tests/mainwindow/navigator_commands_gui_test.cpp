// The navigator frame's list commands on a fresh database: the command menu's items and
// captions, marking lines of one group, activating and deactivating Metel codes, the deletions
// and the dates of last update.
#include "database/UDMQuillon.h"
#include "database/UTabelleListino.h"
#include "mainwindow/UFrameElencoListini.h"
#include "mainwindow/UFrameRicercaSuListino.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/MemTable.h"
#include "platform/data/SqlQuery.h"
#include "platform/gui/InputDuringWork.h"
#include "platform/gui/TWGauge.h"
#include "platform/sys/InputDlg.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QtTest/QTest>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include "update/UAttivaSelettivo.h"
#include <QMenu>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A new database is built for every test, and ELENCOLIS and AZIENDEMETEL are emptied. The message
// hook answers Yes/No questions with answer_ and all other messages with Ok. The input hook
// returns input_'s value, or no value (a cancel) when input_ is empty.
class NavigatorCommands : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = std::make_unique<kvtest::TestDatabase>(QStringLiteral("ZELVO"));
        ASSERT_TRUE(db_->valid()) << db_->error().toStdString();
        DMQuillon->start_lis1.clear();
        ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM ELENCOLIS")));
        ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM AZIENDEMETEL")));
        // Creates the partition tables for group MIEI; later checks find them under names such as
        // MIEI_A and MIEI_0.
        ASSERT_TRUE(kelvara::CreaTabellaListino(db(), QStringLiteral("MIEI"), QStringLiteral("ZELVO")));
        previousMsg_ = kv::setMessageDlgHook([this](const kv::MessageRequest& r) {
            messages_ << r.text;
            // Only mbYesNo requests read answer_, so a test can refuse a question by setting
            // answer_ to mrNo.
            return r.buttons == kv::mbYesNo ? answer_ : int(kv::mrOk);
        });
        // Every prompt's content is recorded in inputs_. std::nullopt is how a cancelled prompt is
        // modelled.
        previousInput_ = kv::setInputDlgHook([this](const kv::InputRequest& r) -> std::optional<QVariant> {
            inputs_ << r.content;
            if (!input_) return std::nullopt;
            return input_(r);
        });
    }
    void TearDown() override {
        kv::setMessageDlgHook(previousMsg_);
        kv::setInputDlgHook(previousInput_);
        // The hooks are restored before the database is released.
        db_.reset();
    }

    kv::SqlDatabase& db() { return db_->db(); }

    // Values are bound by name as P0, P1, …, so the SQL must use the placeholders :P0, :P1 in that
    // order.
    void exec(const QString& sql, const QVariantList& values = {}) {
        kv::SqlQuery q(db(), sql);
        for (int i = 0; i < values.size(); ++i) q.bindValue(QStringLiteral("P%1").arg(i), values.at(i));
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().toStdString();
    }
    // Returns an invalid QVariant when the query fails or finds no row, so count() gives 0 in that
    // case.
    QVariant one(const QString& sql, const QVariantList& values = {}) {
        kv::SqlQuery q(db(), sql);
        for (int i = 0; i < values.size(); ++i) q.bindValue(QStringLiteral("P%1").arg(i), values.at(i));
        if (!q.open() || !q.first()) return {};
        return q.value(0);
    }
    int count(const QString& sql, const QVariantList& values = {}) { return one(sql, values).toInt(); }

    // Adds a catalogue line. By default the name is "X" and the last-update date is 1 March 2024.
    void lista(const QString& g, const QString& s, const QString& den = QStringLiteral("X"),
               const QDate& d = QDate(2024, 3, 1)) {
        exec(QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE, ULTIMOAGGIORNAMENTO) "
                            "VALUES (:P0, :P1, :P2, :P3)"),
             {g, s, den, d});
    }
    void azienda(const QString& s, const QString& ragsoc, int small, int attivata) {
        exec(QStringLiteral("INSERT INTO AZIENDEMETEL (SIGLA, RAGSOC, FLGSMF, ATTIVATA) VALUES (:P0, :P1, :P2, :P3)"),
             {s, ragsoc, small, attivata});
    }
    // The article goes into the table GetNomeTabella chooses for the group and code. SIGLACODICE
    // joins code and article code, for example "ABB" + "1" = "ABB1", and later UPDATEs use that
    // key.
    void articolo(const QString& g, const QString& s, const QString& codice, const QDate& d,
                  const QString& nlistino = QStringLiteral("1")) {
        const QString t = kelvara::GetNomeTabella(g, s);
        exec(QStringLiteral("INSERT INTO ") + t +
                 QStringLiteral(" (SIGLACODICE, SIGLA, CODICE, ULTAGGIORNAMENTO, NLISTINO) VALUES (:P0, :P1, :P2, :P3, :P4)"),
             {s + codice, s, codice, d, nlistino});
    }
    // Filters on SIGLA, so two codes that share a partition table are counted separately.
    int articoli(const QString& g, const QString& s) {
        return count(QStringLiteral("SELECT COUNT(*) FROM ") + kelvara::GetNomeTabella(g, s) +
                         QStringLiteral(" WHERE SIGLA=:P0"),
                     {s});
    }
    // Builds an unattached navigator of the given kind, with empty strings for InitListini's other
    // two arguments.
    std::unique_ptr<TFrameElencoListini> frame(int tipo) {
        auto f = std::make_unique<TFrameElencoListini>();
        f->InitListini(tipo, QString(), QString());
        return f;
    }
    // Walks the memory table from first to eof and yields "GROUP/CODE=mark" in table order, for
    // example "MIEI/AA1=S".
    static QStringList marks(TFrameElencoListini& f) {
        QStringList out;
        for (bool ok = f.TLis->first(); ok && !f.TLis->eof(); ok = f.TLis->next())
            out << f.TLis->text(QStringLiteral("GRUPPO")) + QLatin1Char('/') + f.TLis->text(QStringLiteral("SIGLA")) +
                       QLatin1Char('=') + f.TLis->text(QStringLiteral("SELEZIONATO"));
        return out;
    }

    std::unique_ptr<kvtest::TestDatabase> db_;
    kv::MessageHandler previousMsg_;
    kv::InputHandler previousInput_;
    QStringList messages_, inputs_;
    // Questions are answered Yes unless a test says otherwise.
    int answer_ = kv::mrYes;
    std::function<std::optional<QVariant>(const kv::InputRequest&)> input_;
};

} // namespace

// With LISTINI_METEL/ABB as the current line, opening the menu puts the group and the code into
// each deletion item's caption and enables the item.
TEST_F(NavigatorCommands, MenuItemsAndCaptionsFollowTheKindAndTheCurrentLine) {
    lista(QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB"));
    auto f = frame(4);
    ASSERT_TRUE(f->VaiA(QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB")));
    // Captions and enabled states are set when the menu opens, so it must be opened before they
    // are read.
    f->PopElencoListiniPopup();
    struct Caption {
        const char* item;
        const char* text;
    } captions[] = {
        {"DisattivaSiglaMetel", "Disattiva sigla: \"ABB\" (non verrà più gestita)"},
        {"CancellaPerSigla", "Cancella articoli da listino: \"LISTINI_METEL\" con sigla: \"ABB\""},
        {"CancellaTutto", "Cancella tutti gli articoli del listino: \"LISTINI_METEL\""},
        {"EliminaSigla", "Eliminazione definitiva articoli da listino: \"LISTINI_METEL\" con sigla: \"ABB\""},
        {"EliminaGruppo", "Eliminazione definitiva del listino: \"LISTINI_METEL\""},
        {"Cancellapersigladata1", "Cancella articoli da listino: \"LISTINI_METEL\" con sigla: \"ABB\" e data ..."},
        {"Cancellapersiglalistino1", "Cancella articoli da: \"LISTINI_METEL\" con sigla: \"ABB\" e nr. listino ..."},
    };
    for (const auto& c : captions) {
        QAction* a = f->Voce(QLatin1String(c.item));
        ASSERT_NE(a, nullptr) << c.item;
        EXPECT_EQ(a->text(), QString::fromUtf8(c.text)) << c.item;
        EXPECT_TRUE(a->isEnabled()) << c.item;
    }
    EXPECT_TRUE(f->Voce(QStringLiteral("Eliminazioni1"))->isEnabled());
    EXPECT_FALSE(f->Voce(QStringLiteral("Impostadata1"))->isVisible());
    // Top-level order of the items built here.
    QStringList ordine;
    for (QAction* a : f->PopElencoListini->actions()) ordine << a->objectName();
    // The first nine top-level object names must match. ASSERT_GE and mid allow more items after
    // them.
    const QStringList atteso = {"M_AggiornaElenco", "SeparatoreMetel", "M_GruppoMetel", "N3", "Impostadata1",
                                "N1", "Eliminazioni1", "N2", "AggioMetel"};
    ASSERT_GE(ordine.size(), atteso.size());
    EXPECT_EQ(ordine.mid(0, atteso.size()), atteso);

    // Without a current line: the plain captions, deletions disabled.
    auto vuoto = frame(4);
    // Emptying the table leaves no current line.
    vuoto->TLis->emptyTable();
    vuoto->PopElencoListiniPopup();
    EXPECT_EQ(vuoto->Voce(QStringLiteral("DisattivaSiglaMetel"))->text(), QStringLiteral("Disattiva sigla"));
    EXPECT_FALSE(vuoto->Voce(QStringLiteral("DisattivaSiglaMetel"))->isEnabled());
    EXPECT_EQ(vuoto->Voce(QStringLiteral("CancellaPerSigla"))->text(), QStringLiteral("Cancella articoli per sigla"));
    EXPECT_FALSE(vuoto->Voce(QStringLiteral("Eliminazioni1"))->isEnabled());

    // The Metel activation submenu and launcher belong to the Metel panel alone.
    for (int tipo : {0, 2, 3, 4}) {
        auto k = frame(tipo);
        k->PopElencoListiniPopup();
        EXPECT_EQ(k->Voce(QStringLiteral("M_GruppoMetel"))->isVisible(), tipo == 4) << tipo;
        EXPECT_EQ(k->Voce(QStringLiteral("AggioMetel"))->isVisible(), tipo == 4) << tipo;
        EXPECT_TRUE(k->Voce(QStringLiteral("M_AggiornaElenco"))->isVisible()) << tipo;
    }
}

// The three marking commands act only on the group of the current line, MIEI. ALTRI keeps S, N
// throughout.
TEST_F(NavigatorCommands, MarkingChangesOnlyTheCurrentGroup) {
    for (const char* s : {"AA1", "AA2", "AA3"}) lista(QStringLiteral("MIEI"), QLatin1String(s));
    for (const char* s : {"BB1", "BB2"}) lista(QStringLiteral("ALTRI"), QLatin1String(s));
    auto f = frame(0);
    // Starting marks: MIEI S, N, S; ALTRI S, N.
    for (const char* k : {"ALTRI/BB1", "MIEI/AA1", "MIEI/AA3"}) {
        const QString key = QLatin1String(k);
        ASSERT_TRUE(f->VaiA(key.section('/', 0, 0), key.section('/', 1)));
        f->TLis->edit();
        f->TLis->setValue(QStringLiteral("SELEZIONATO"), QStringLiteral("S"));
        f->TLis->post();
    }
    ASSERT_TRUE(f->VaiA(QStringLiteral("MIEI"), QStringLiteral("AA2")));
    // The cases run one after another on the same state. Tag 3 inverts MIEI's S, N, S into N, S,
    // N. Tag 1 then sets all of MIEI to S, and tag 2 clears them all.
    struct Case {
        int tag;
        QStringList expected;
    } cases[] = {
        {3, {"ALTRI/BB1=S", "ALTRI/BB2=N", "MIEI/AA1=N", "MIEI/AA2=S", "MIEI/AA3=N"}},
        {1, {"ALTRI/BB1=S", "ALTRI/BB2=N", "MIEI/AA1=S", "MIEI/AA2=S", "MIEI/AA3=S"}},
        {2, {"ALTRI/BB1=S", "ALTRI/BB2=N", "MIEI/AA1=N", "MIEI/AA2=N", "MIEI/AA3=N"}},
    };
    for (const auto& c : cases) {
        f->Voce(c.tag == 1 ? QStringLiteral("Selezionatutto1")
                           : c.tag == 2 ? QStringLiteral("Deselezionatutto1") : QStringLiteral("Invertiselezione1"))
            ->trigger();
        // The current line stays and the grid's check boxes follow.
        EXPECT_EQ(f->SiglaCorrente(), QStringLiteral("AA2")) << c.tag;
        EXPECT_EQ(marks(*f), c.expected) << c.tag;
        // Puts the current line back on AA2 before the next case.
        f->VaiA(QStringLiteral("MIEI"), QStringLiteral("AA2"));
    }
    // The tree follows the table after the last case. Item 0 is ALTRI, whose first line BB1 stays
    // checked; item 1 is MIEI, which is cleared.
    EXPECT_EQ(f->GViewElencoListini->topLevelItem(1)->child(0)->checkState(TFrameElencoListini::ColSelezionato),
              Qt::Unchecked);
    EXPECT_EQ(f->GViewElencoListini->topLevelItem(0)->child(0)->checkState(TFrameElencoListini::ColSelezionato),
              Qt::Checked);
}

// AAA and CCC are in the small set (FLGSMF 1), and BBB is not. CCC is already active and has a
// line with an old name. AAA has two articles dated 2023 and 2021.
TEST_F(NavigatorCommands, ActivatingTheSmallSetAddsOneLinePerCodeWithItsDate) {
    azienda(QStringLiteral("AAA"), QStringLiteral("ALFA SPA"), 1, 0);
    azienda(QStringLiteral("BBB"), QStringLiteral("BETA SPA"), 0, 0);
    azienda(QStringLiteral("CCC"), QStringLiteral("GAMMA SPA"), 1, 1);
    lista(QStringLiteral("LISTINI_METEL"), QStringLiteral("CCC"), QStringLiteral("VECCHIO NOME"));
    articolo(QStringLiteral("LISTINI_METEL"), QStringLiteral("AAA"), QStringLiteral("1"), QDate(2023, 5, 1));
    articolo(QStringLiteral("LISTINI_METEL"), QStringLiteral("AAA"), QStringLiteral("2"), QDate(2021, 1, 1));
    auto f = frame(4);

    answer_ = kv::mrNo;
    // Tag 0 asks a question that names Metel SMALL. With the answer No, the catalogue still has
    // only its one line.
    f->AttivaTuttiSmallClick(0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ELENCOLIS")), 1);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_.first().contains(QStringLiteral("Metel SMALL")));

    answer_ = kv::mrYes;
    // With Yes, AAA gains a line. CCC keeps a single line, and its name is updated from RAGSOC.
    // BBB stays inactive.
    f->Voce(QStringLiteral("AttivaTuttiSmall"))->trigger();
    EXPECT_EQ(f->RigheVisibili(), (QStringList{"LISTINI_METEL/AAA", "LISTINI_METEL/CCC"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ELENCOLIS WHERE SIGLA='CCC'")), 1);
    EXPECT_EQ(one(QStringLiteral("SELECT DENOMINAZIONE FROM ELENCOLIS WHERE SIGLA='CCC'")).toString().trimmed(),
              QStringLiteral("GAMMA SPA"));
    // AAA gets its latest article date, 2023-05-01 rather than 2021-01-01. CCC has no articles and
    // gets 1 January 2000.
    EXPECT_EQ(one(QStringLiteral("SELECT ULTIMOAGGIORNAMENTO FROM ELENCOLIS WHERE SIGLA='AAA'")).toDate(),
              QDate(2023, 5, 1));
    EXPECT_EQ(one(QStringLiteral("SELECT ULTIMOAGGIORNAMENTO FROM ELENCOLIS WHERE SIGLA='CCC'")).toDate(),
              QDate(2000, 1, 1));
    EXPECT_EQ(one(QStringLiteral("SELECT TIPO FROM ELENCOLIS WHERE SIGLA='AAA'")).toString().trimmed(),
              QStringLiteral("ONLIN"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AZIENDEMETEL WHERE ATTIVATA=1")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT ATTIVATA FROM AZIENDEMETEL WHERE SIGLA='BBB'")), 0);
    // The group of the activated lines is left expanded in the tree.
    EXPECT_TRUE(f->GruppoEspanso(QStringLiteral("LISTINI_METEL")));
    {
        // Written for good: another attachment sees the rows and the flags.
        auto altra = db_->openConnection();
        ASSERT_TRUE(altra);
        kv::SqlQuery q(*altra, QStringLiteral("SELECT (SELECT COUNT(*) FROM AZIENDEMETEL WHERE ATTIVATA=1), "
                                              "(SELECT COUNT(*) FROM ELENCOLIS) FROM RDB$DATABASE"));
        ASSERT_TRUE(q.open() && q.first()) << q.lastError().toStdString();
        EXPECT_EQ(q.value(0).toInt(), 2);
        EXPECT_EQ(q.value(1).toInt(), 2);
    }

    // Selective activation: the manufacturer window, modal, lists the codes not active yet and
    // frees itself when closed; the frame is not reloaded.
    int daAttivare = -1;
    // The selective window is modal, so it is inspected from the event loop. The zero-delay timer
    // fires inside its modal loop, reads how many codes it lists and closes it. BBB alone is
    // inactive, so the count is 1.
    QTimer::singleShot(0, [&daAttivare] {
        if (auto* d = qobject_cast<TWAttivaSelettivo*>(QApplication::activeModalWidget())) {
            ASSERT_EQ(d, WAttivaSelettivo);
            daAttivare = d->T->recordCount();
            d->close();
        }
    });
    f->Voce(QStringLiteral("Attivazioneselettiva1"))->trigger();
    EXPECT_EQ(daAttivare, 1);
    // Closing the window resets the global WAttivaSelettivo to null.
    EXPECT_EQ(WAttivaSelettivo, nullptr);

    // The FULL set takes every code.
    f->AttivaTuttiSmallClick(1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ELENCOLIS")), 3);

    // Deactivating one code leaves its articles; deactivating all empties the Metel catalogue.
    ASSERT_TRUE(f->VaiA(QStringLiteral("LISTINI_METEL"), QStringLiteral("AAA")));
    f->PopElencoListiniPopup();
    f->Voce(QStringLiteral("DisattivaSiglaMetel"))->trigger();
    EXPECT_EQ(f->RigheVisibili(), (QStringList{"LISTINI_METEL/BBB", "LISTINI_METEL/CCC"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ELENCOLIS WHERE SIGLA='AAA'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT ATTIVATA FROM AZIENDEMETEL WHERE SIGLA='AAA'")), 0);
    EXPECT_EQ(articoli(QStringLiteral("LISTINI_METEL"), QStringLiteral("AAA")), 2);
    // Deactivating everything removes every line and every flag, leaving no group in the tree.
    f->DisattivaTuttiMetelClick();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ELENCOLIS")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AZIENDEMETEL WHERE ATTIVATA=1")), 0);
    EXPECT_EQ(f->NumeroGruppi(), 0);
}

// ABC has three articles dated 2009, 2011 and 2012 with list numbers 7, 7 and 8. AXX shares the
// same partition table.
TEST_F(NavigatorCommands, DeletionsByCodeDateAndListNumber) {
    lista(QStringLiteral("MIEI"), QStringLiteral("ABC"));
    lista(QStringLiteral("MIEI"), QStringLiteral("AXX"));
    articolo(QStringLiteral("MIEI"), QStringLiteral("ABC"), QStringLiteral("1"), QDate(2009, 6, 1), QStringLiteral("7"));
    articolo(QStringLiteral("MIEI"), QStringLiteral("ABC"), QStringLiteral("2"), QDate(2011, 6, 1), QStringLiteral("7"));
    articolo(QStringLiteral("MIEI"), QStringLiteral("ABC"), QStringLiteral("3"), QDate(2012, 6, 1), QStringLiteral("8"));
    articolo(QStringLiteral("MIEI"), QStringLiteral("AXX"), QStringLiteral("1"), QDate(2001, 6, 1));
    auto f = frame(0);
    ASSERT_TRUE(f->VaiA(QStringLiteral("MIEI"), QStringLiteral("ABC")));

    // Cancelling the date prompt deletes nothing; the proposed date deletes what is older.
    input_ = nullptr;
    f->Voce(QStringLiteral("Cancellapersigladata1"))->trigger();
    EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("ABC")), 3);
    // Returning the initial value accepts the proposed date. Only the 2009 article is older than
    // it, so the count drops from 3 to 2.
    input_ = [](const kv::InputRequest& r) -> std::optional<QVariant> { return r.initial; };
    f->Voce(QStringLiteral("Cancellapersigladata1"))->trigger();
    EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("ABC")), 2);
    EXPECT_EQ(inputs_.last(), QStringLiteral("Seleziona data"));

    // The list numbers of the code are offered in a choice; the chosen one goes.
    QStringList offerti;
    // Tag 2 offers the code's list numbers as the prompt's initial value. After the date deletion
    // these are 7 (2011) and 8 (2012). Choosing 8 removes one article. The list is sorted because
    // its order is not fixed.
    input_ = [&offerti](const kv::InputRequest& r) -> std::optional<QVariant> {
        offerti = r.initial.toStringList();
        return QVariant(QStringLiteral("8"));
    };
    f->CancellaPerSiglaClick(2);
    offerti.sort();
    EXPECT_EQ(offerti, (QStringList{"7", "8"}));
    EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("ABC")), 1);

    // No keeps the articles; Yes deletes those of the code, not of the other code in the partition.
    answer_ = kv::mrNo;
    // Tag 0 asks first. No keeps ABC's last article, and Yes removes it while AXX keeps its own.
    f->CancellaPerSiglaClick(0);
    EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("ABC")), 1);
    answer_ = kv::mrYes;
    f->CancellaPerSiglaClick(0);
    EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("ABC")), 0);
    EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("AXX")), 1);
    EXPECT_TRUE(messages_.last().startsWith(QStringLiteral("Si cancellare gli articoli \"ABC\"")));
    // The line stays in the catalogue, and the indexes are on again.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ELENCOLIS WHERE SIGLA='ABC'")), 1);
    // No index of MIEI_A may be left inactive once the deletion has finished.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME='MIEI_A' AND "
                                   "RDB$INDEX_INACTIVE=1")),
              0);

    // All the group's articles.
    f->CancellaPerSiglaClick(3);
    EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("AXX")), 0);
}

// Removing the Metel code BBB deletes its catalogue line, its AZIENDEMETEL row and its articles.
// AAA and CCC keep all of theirs.
TEST_F(NavigatorCommands, RemovingAMetelCodeRemovesThatCodeOnly) {
    for (const char* s : {"AAA", "BBB", "CCC"}) {
        azienda(QLatin1String(s), QLatin1String(s), 1, 1);
        lista(QStringLiteral("LISTINI_METEL"), QLatin1String(s));
    }
    articolo(QStringLiteral("LISTINI_METEL"), QStringLiteral("BBB"), QStringLiteral("1"), QDate(2020, 1, 1));
    auto f = frame(4);
    ASSERT_TRUE(f->VaiA(QStringLiteral("LISTINI_METEL"), QStringLiteral("BBB")));
    f->Voce(QStringLiteral("EliminaSigla"))->trigger();
    EXPECT_EQ(f->RigheVisibili(), (QStringList{"LISTINI_METEL/AAA", "LISTINI_METEL/CCC"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AZIENDEMETEL WHERE SIGLA='BBB'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM AZIENDEMETEL")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ELENCOLIS")), 2);
    EXPECT_EQ(articoli(QStringLiteral("LISTINI_METEL"), QStringLiteral("BBB")), 0);
}

// Tag 5 asks before removing a whole group. No changes nothing. Yes drops MIEI's partition tables,
// its discount sheets, its catalogue lines and its open page in the main window.
TEST_F(NavigatorCommands, RemovingAGroupAnsweredNoKeepsEverythingYesRemovesItAndItsPage) {
    lista(QStringLiteral("MIEI"), QStringLiteral("ABC"));
    lista(QStringLiteral("ALTRI"), QStringLiteral("QQQ"));
    articolo(QStringLiteral("MIEI"), QStringLiteral("ABC"), QStringLiteral("1"), QDate(2020, 1, 1));
    exec(QStringLiteral("INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO) VALUES (GEN_ID(GEN_SCHEDESCONTO_ID, 1), 'PROVA', 'MIEI')"));
    const int schede = count(QStringLiteral("SELECT COUNT(*) FROM SCHEDESCONTO WHERE LISTINO='MIEI'"));
    ASSERT_GT(schede, 0);

    TWMainListini w;
    // The navigator comes from a main window so that removing the group can also close the group's
    // page.
    w.AttivaPannello(0);
    TFrameElencoListini* f = w.FrameElenco(0);
    ASSERT_NE(f, nullptr);
    w.Interroga(QStringLiteral("MIEI"), QStringLiteral("ABC"));
    auto pagina = [&w] {
        for (int i = 0; i < w.PaginaPrinc->count(); ++i)
            if (w.PaginaPrinc->widget(i)->objectName() == QStringLiteral("OFFICEPAGE_MIEI")) return true;
        return false;
    };
    ASSERT_TRUE(pagina());
    ASSERT_TRUE(f->VaiA(QStringLiteral("MIEI"), QStringLiteral("ABC")));

    answer_ = kv::mrNo;
    // The question names the group between \r separators.
    f->CancellaPerSiglaClick(5);
    EXPECT_EQ(messages_.last(), QStringLiteral("Si eliminare definitivamente il listino selezionato?\rMIEI\r"
                                               "L'operazione è irreversibile."));
    EXPECT_TRUE(kelvara::EsisteTabella(db(), QStringLiteral("MIEI_A")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SCHEDESCONTO WHERE LISTINO='MIEI'")), schede);
    EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("ABC")), 1);
    EXPECT_EQ(f->RigheVisibili(), (QStringList{"ALTRI/QQQ", "MIEI/ABC"}));
    EXPECT_TRUE(pagina());

    answer_ = kv::mrYes;
    ASSERT_TRUE(f->VaiA(QStringLiteral("MIEI"), QStringLiteral("ABC")));
    f->CancellaPerSiglaClick(5);
    EXPECT_FALSE(pagina());
    EXPECT_FALSE(kelvara::EsisteTabella(db(), QStringLiteral("MIEI_A")));
    // Every partition table goes, MIEI_0 as well as MIEI_A.
    EXPECT_FALSE(kelvara::EsisteTabella(db(), QStringLiteral("MIEI_0")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SCHEDESCONTO WHERE LISTINO='MIEI'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ELENCOLIS WHERE GRUPPO='MIEI'")), 0);
    EXPECT_EQ(f->RigheVisibili(), (QStringList{"ALTRI/QQQ"}));
    // Another group's partitions are not touched.
    EXPECT_TRUE(kelvara::EsisteTabella(db(), QStringLiteral("MET_A")));
}

TEST_F(NavigatorCommands, DatesOfLastUpdateImposedAndRecomputed) {
    azienda(QStringLiteral("ABB"), QStringLiteral("ABB"), 1, 1);
    lista(QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB"));
    lista(QStringLiteral("LISTINI_METEL"), QStringLiteral("BTI"));
    articolo(QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB"), QStringLiteral("1"), QDate(2022, 2, 2));
    articolo(QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB"), QStringLiteral("2"), QDate(1999, 2, 2));
    articolo(QStringLiteral("LISTINI_METEL"), QStringLiteral("BTI"), QStringLiteral("1"), QDate(1998, 1, 1));
    auto f = frame(4);
    ASSERT_TRUE(f->VaiA(QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB")));

    // Imposed: catalogue, line and every article of the code.
    input_ = [](const kv::InputRequest&) -> std::optional<QVariant> { return QVariant(QDate(2025, 7, 15)); };
    f->ImponiDataClick();
    EXPECT_EQ(one(QStringLiteral("SELECT ULTIMOAGGIORNAMENTO FROM ELENCOLIS WHERE SIGLA='ABB'")).toDate(),
              QDate(2025, 7, 15));
    EXPECT_EQ(f->TLis->date(QStringLiteral("ULTIMOAGGIORNAMENTO")), QDate(2025, 7, 15));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MET_A WHERE SIGLA='ABB' AND ULTAGGIORNAMENTO='2025-07-15'")), 2);
    EXPECT_EQ(inputs_.last(), QStringLiteral("Imponi data agg.to"));

    // Recomputed for every code of the group: the latest article date, at least 1 January 2000.
    exec(QStringLiteral("UPDATE MET_A SET ULTAGGIORNAMENTO='2024-04-04' WHERE SIGLACODICE='ABB1'"));
    exec(QStringLiteral("UPDATE MET_A SET ULTAGGIORNAMENTO='2023-01-01' WHERE SIGLACODICE='ABB2'"));
    f->RicalcolaDataSuTutteLeSigleClick();
    // The recompute leaves the current line on ABB.
    EXPECT_EQ(f->SiglaCorrente(), QStringLiteral("ABB"));
    EXPECT_EQ(one(QStringLiteral("SELECT ULTIMOAGGIORNAMENTO FROM ELENCOLIS WHERE SIGLA='ABB'")).toDate(),
              QDate(2024, 4, 4));
    EXPECT_EQ(one(QStringLiteral("SELECT ULTIMOAGGIORNAMENTO FROM ELENCOLIS WHERE SIGLA='BTI'")).toDate(),
              QDate(2000, 1, 1));
    EXPECT_EQ(one(QStringLiteral("SELECT ULTAGG FROM AZIENDEMETEL WHERE SIGLA='ABB'")).toDate(), QDate(2024, 4, 4));
    ASSERT_TRUE(f->VaiA(QStringLiteral("LISTINI_METEL"), QStringLiteral("BTI")));
    EXPECT_EQ(f->TLis->date(QStringLiteral("ULTIMOAGGIORNAMENTO")), QDate(2000, 1, 1));

    // A cancelled prompt changes nothing.
    input_ = nullptr;
    f->ImponiDataClick();
    EXPECT_EQ(one(QStringLiteral("SELECT ULTIMOAGGIORNAMENTO FROM ELENCOLIS WHERE SIGLA='BTI'")).toDate(),
              QDate(2000, 1, 1));
}

TEST_F(NavigatorCommands, AGroupNameThatIsNoTableNameTouchesNoTable) {
    // The group "MIEI_A; DROP" has a catalogue line but is not a valid table name. MIEI has a line
    // and an article of its own under the same code.
    lista(QStringLiteral("MIEI_A; DROP"), QStringLiteral("ABC"));
    lista(QStringLiteral("MIEI"), QStringLiteral("ABC"));
    articolo(QStringLiteral("MIEI"), QStringLiteral("ABC"), QStringLiteral("1"), QDate(2020, 1, 1));
    auto f = frame(0);
    ASSERT_TRUE(f->VaiA(QStringLiteral("MIEI_A; DROP"), QStringLiteral("ABC")));
    // Tags 0, 3 and 4 run on the odd group. None may remove MIEI's article or its table MIEI_A.
    for (int tag : {0, 3, 4}) {
        ASSERT_TRUE(f->VaiA(QStringLiteral("MIEI_A; DROP"), QStringLiteral("ABC"))) << tag;
        f->CancellaPerSiglaClick(tag);
        EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("ABC")), 1) << tag;
        EXPECT_TRUE(kelvara::EsisteTabella(db(), QStringLiteral("MIEI_A"))) << tag;
    }
    // The catalogue line itself goes with "Elimina sigla"; the other group stays.
    EXPECT_EQ(f->RigheVisibili(), (QStringList{"MIEI/ABC"}));
}

// Refresh reloads the catalogue and keeps the current code. When the main window holds
// FRAME_LISTINO_ZELVO, it also refills that page's code box.
TEST_F(NavigatorCommands, RefreshReloadsKeepingTheCodeAndRefillsTheEditionsSearchPage) {
    lista(QStringLiteral("MIEI"), QStringLiteral("AA1"));
    lista(QStringLiteral("MIEI"), QStringLiteral("AA2"));
    lista(QStringLiteral("LISTINO_ZELVO"), QStringLiteral("B2"));

    // No main window: the navigator reloads and nothing else happens.
    auto solo = frame(0);
    ASSERT_TRUE(solo->VaiA(QStringLiteral("MIEI"), QStringLiteral("AA2")));
    // This line is added after the frame was built, so it appears only after the refresh.
    lista(QStringLiteral("MIEI"), QStringLiteral("AA0"));
    solo->Refreshelenco1Click();
    EXPECT_TRUE(solo->RigheVisibili().contains(QStringLiteral("MIEI/AA0")));
    EXPECT_EQ(solo->SiglaCorrente(), QStringLiteral("AA2"));
    EXPECT_TRUE(messages_.isEmpty());

    TWMainListini w;
    w.AttivaPannello(0);
    TFrameElencoListini* f = w.FrameElenco(0);
    ASSERT_NE(f, nullptr);
    f->Refreshelenco1Click(); // without the edition's search page
    auto* ricerca = new TFrameRicercaSuListino(&w);
    ricerca->setObjectName(QStringLiteral("FRAME_LISTINO_ZELVO"));
    // The box starts with old entries and the typed text "B". Afterwards it holds exactly
    // LISTINO_ZELVO's codes in order, A1 and B2, and the typed text stays. C3 is left out even
    // though its group's name begins the same way.
    ricerca->EdCodice->addItems({QStringLiteral("VECCHIO"), QString()});
    ricerca->EdCodice->setEditText(QStringLiteral("B"));
    lista(QStringLiteral("LISTINO_ZELVO"), QStringLiteral("A1"));
    lista(QStringLiteral("LISTINO_ZELVOX"), QStringLiteral("C3")); // another group
    f->Refreshelenco1Click();
    QStringList codici;
    for (int i = 0; i < ricerca->EdCodice->count(); ++i) codici << ricerca->EdCodice->itemText(i);
    EXPECT_EQ(codici, (QStringList{"A1", "B2"}));
    EXPECT_EQ(ricerca->EdCodice->currentText(), QStringLiteral("B"));
    // The context menu's item runs the same refresh.
    lista(QStringLiteral("LISTINO_ZELVO"), QStringLiteral("C9"));
    // The menu item runs the same refresh, and the new C9 makes three codes.
    f->Refreshelenco1->trigger();
    EXPECT_EQ(ricerca->EdCodice->count(), 3);
}

// These group names match system tables or table prefixes. Tags 0 to 3 are refused with a message
// giving the reason, and tag 5 removes only the group's own catalogue line.
TEST_F(NavigatorCommands, GroupsNamedLikeTheSystemsOrAnotherGroupsTablesTouchNoneOfThem) {
    // What other groups and the system hold: the layouts of another group, a Metel article, a sheet.
    exec(QStringLiteral("INSERT INTO CONFIG_T (GRUPPO_CFG, SIGLA_CFG, TIPOF_CFG) VALUES ('MIEI', 'ABC', 'XLS')"));
    // The CONFIG_D row describes group MIEI, code ABC, which the tests below must not reach.
    exec(QStringLiteral("INSERT INTO CONFIG_D (GRUPPO_CFG_D, SIGLA_CFG_D, TIPOF_CFG_D, CAMPO_CFG_D) VALUES "
                        "('MIEI', 'ABC', 'XLS', 'CODICE')"));
    articolo(QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB"), QStringLiteral("1"), QDate(2020, 1, 1));
    const int schede = count(QStringLiteral("SELECT COUNT(*) FROM SCHEDESCONTO"));
    // The snapshot holds the CONFIG_T and CONFIG_D row counts, ABB's Metel articles, the discount
    // sheets added since the start and CONFIG_D's column count. A dropped row, column or table
    // therefore changes it.
    auto stato = [&] {
        return QStringList{QString::number(count(QStringLiteral("SELECT COUNT(*) FROM CONFIG_T"))),
                           QString::number(count(QStringLiteral("SELECT COUNT(*) FROM CONFIG_D"))),
                           QString::number(articoli(QStringLiteral("LISTINI_METEL"), QStringLiteral("ABB"))),
                           QString::number(count(QStringLiteral("SELECT COUNT(*) FROM SCHEDESCONTO")) - schede),
                           QString::number(kelvara::NumeroCampiTabella(db(), QStringLiteral("CONFIG_D")))};
    };
    const QStringList prima = stato();
    ASSERT_EQ(prima.mid(0, 3), (QStringList{"1", "1", "1"}));

    for (const char* g : {"CONFIG", "MET", "SCHEDESCONTO", "AZIENDEBRENTI", "TABSCOKORMEL"}) {
        const QString G = QString::fromLatin1(g);
        SCOPED_TRACE(g);
        // Every deletion of articles is refused with the reason.
        for (int tag : {0, 1, 2, 3}) {
            // Each tag starts from a new line and a new frame. The line is deleted again at the
            // end, so every tag starts from the same state.
            lista(G, QStringLiteral("ABB"));
            auto f = frame(0);
            ASSERT_TRUE(f->VaiA(G, QStringLiteral("ABB"))) << tag;
            messages_.clear();
            // The date 2030-01-01 is later than every article, so any date deletion that got
            // through would show in the snapshot.
            input_ = [](const kv::InputRequest&) { return std::optional<QVariant>(QDate(2030, 1, 1)); };
            f->CancellaPerSiglaClick(tag);
            ASSERT_EQ(messages_.size(), 1) << tag;
            EXPECT_TRUE(messages_[0].startsWith(QStringLiteral("Il nome del listino \"") + G + "\" non è ammesso"))
                << messages_[0].toStdString();
            EXPECT_EQ(stato(), prima) << tag;
            exec(QStringLiteral("DELETE FROM ELENCOLIS WHERE GRUPPO=:P0"), {G});
        }
        // "Elimina listino" removes the group's own catalogue line and nothing of any table.
        lista(G, QStringLiteral("ABB"));
        auto f = frame(0);
        ASSERT_TRUE(f->VaiA(G, QStringLiteral("ABB")));
        f->CancellaPerSiglaClick(5);
        EXPECT_EQ(stato(), prima);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ELENCOLIS WHERE GRUPPO=:P0"), {G}), 0);
        EXPECT_TRUE(kelvara::EsisteTabella(db(), QStringLiteral("MET_A")));
        // MET is skipped, because the MET prefix is the one the Metel group's own tables use, as
        // MET_A shows.
        if (G != QLatin1String("MET")) EXPECT_FALSE(kelvara::EsisteTabella(db(), G + QStringLiteral("_0")));
    }
    input_ = nullptr;
}

TEST_F(NavigatorCommands, AnotherSpellingOfAGroupNeverReachesTheOthersRowsOrTables) {
    // A second group, NOSTRI, gets its own partition tables.
    ASSERT_TRUE(kelvara::CreaTabellaListino(db(), QStringLiteral("NOSTRI"), QStringLiteral("ZELVO")));
    // A group with its rows, and beside it a spelling the database takes for the same group.
    const struct {
        QString proprio, altro, siglaAltro;
    } casi[] = {
        {"MIEI", "Miei", "ABC"},                    // letter case: the same partition tables
        {"NOSTRI", "NOSTRI ", "XYZ"},               // a trailing blank: the same rows to the database
        {"LISTINI_METEL", "listini_metel", "ABC"},  // the Metel partitions
    };
    // The date prompt gets 2030-01-01, and every other prompt gets "1".
    input_ = [](const kv::InputRequest& r) -> std::optional<QVariant> {
        return r.content == QStringLiteral("Seleziona data") ? QVariant(QDate(2030, 1, 1)) : QVariant(QStringLiteral("1"));
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.altro.toStdString());
        lista(c.proprio, QStringLiteral("ABB"));
        articolo(c.proprio, QStringLiteral("ABB"), QStringLiteral("1"), QDate(2020, 1, 1));
        exec(QStringLiteral("INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO) VALUES (GEN_ID(GEN_SCHEDESCONTO_ID, 1), 'S1', :P0)"),
             {c.proprio});
        exec(QStringLiteral("INSERT INTO CONFIG_T (GRUPPO_CFG, SIGLA_CFG, TIPOF_CFG) VALUES (:P0, 'ABB', 'XLS')"), {c.proprio});
        lista(c.altro, c.siglaAltro);
        exec(QStringLiteral("INSERT INTO SCHEDESCONTO (ID, IDSCHEDA, LISTINO) VALUES (GEN_ID(GEN_SCHEDESCONTO_ID, 1), 'S2', :P0)"),
             {c.altro});
        // Also matching on CHAR_LENGTH keeps "NOSTRI" and "NOSTRI " apart. Equality alone would
        // count both.
        auto righe = [&](const char* tabella, const char* colonna, const QString& g) {
            return count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2=:P0 AND CHAR_LENGTH(%2)=:P1")
                             .arg(QLatin1String(tabella), QLatin1String(colonna)),
                         {g, int(g.size())});
        };
        // Snapshot of the proper group: its catalogue line, discount sheet, layout row, article
        // and partition table.
        auto stato = [&] {
            return QList<int>{righe("ELENCOLIS", "GRUPPO", c.proprio), righe("SCHEDESCONTO", "LISTINO", c.proprio),
                              righe("CONFIG_T", "GRUPPO_CFG", c.proprio), articoli(c.proprio, QStringLiteral("ABB")),
                              kelvara::EsisteTabella(db(), kelvara::PrefissoTabella(c.proprio) + QStringLiteral("_A")) ? 1 : 0};
        };
        const QList<int> prima = stato();
        ASSERT_EQ(prima, (QList<int>{1, 1, 1, 1, 1}));
        auto f = frame(0);
        // Each of tags 0 to 4, run on the other spelling, must leave the snapshot unchanged and
        // explain why with the same message.
        for (int tag : {0, 1, 2, 3, 4}) {
            ASSERT_TRUE(f->VaiA(c.altro, c.siglaAltro)) << tag;
            messages_.clear();
            f->CancellaPerSiglaClick(tag);
            EXPECT_EQ(stato(), prima) << tag;
            ASSERT_FALSE(messages_.isEmpty()) << tag;
            EXPECT_TRUE(messages_[0].contains(QStringLiteral("solo per maiuscole o spazi finali"))) << messages_[0].toStdString();
        }
        // "Elimina sigla" took only the other spelling's line; "Elimina listino" takes only its rows.
        EXPECT_EQ(righe("ELENCOLIS", "GRUPPO", c.altro), 0);
        // The other spelling's line is added again so that tag 5 has a line to work on.
        lista(c.altro, c.siglaAltro);
        f = frame(0);
        ASSERT_TRUE(f->VaiA(c.altro, c.siglaAltro));
        f->CancellaPerSiglaClick(5);
        EXPECT_EQ(stato(), prima);
        EXPECT_EQ(righe("ELENCOLIS", "GRUPPO", c.altro), 0);
        EXPECT_EQ(righe("SCHEDESCONTO", "LISTINO", c.altro), 0);
    }
    input_ = nullptr;
}

// While a deletion runs, input to the navigator is held. Enter in the search box does not reload
// the list, and a right click opens no menu.
TEST_F(NavigatorCommands, WhileADeletionRunsOnlyItsProgressWindowAnswers) {
    lista(QStringLiteral("MIEI"), QStringLiteral("ABC"));
    lista(QStringLiteral("MIEI"), QStringLiteral("BCD"));
    articolo(QStringLiteral("MIEI"), QStringLiteral("ABC"), QStringLiteral("1"), QDate(2009, 6, 1));
    articolo(QStringLiteral("MIEI"), QStringLiteral("BCD"), QStringLiteral("1"), QDate(2009, 6, 1));
    auto f = frame(0);
    f->show();
    ASSERT_TRUE(f->VaiA(QStringLiteral("MIEI"), QStringLiteral("ABC")));
    const QStringList tutte = f->RigheVisibili();
    ASSERT_EQ(tutte.size(), 2);

    // The real progress window; once it is on screen the user tries the navigator's commands.
    bool provato = false, trattenuto = false, menu = true;
    QStringList righeDurante;
    QTreeWidget* albero = f->GViewElencoListini;
    // The factory is replaced so the test gets hold of the progress window. The zero-delay timer
    // on that window runs the attempts when the work first processes events.
    const auto previous = kv::setProgressFactory([&](QObject* owner) -> kv::ProgressWindow* {
        auto* g = new kv::TWGauge(owner);
        QTimer::singleShot(0, g, [&] {
            provato = true;
            // workInputHeld must report the hold while the work is running.
            trattenuto = kv::workInputHeld();
            // The search box and Enter: it would reload the list.
            f->EdCercaLis->setText(QStringLiteral("BCD"));
            // If input got through, the filter "BCD" would reload the list to one line, and
            // righeDurante would no longer equal tutte.
            QTest::keyClick(f->EdCercaLis, Qt::Key_Return);
            righeDurante = f->RigheVisibili();
            // A right click on the list: the command menu would open.
            const QPoint at = albero->visualItemRect(albero->currentItem()).center();
            // A mouse context-menu event on the current row's center is sent straight to the
            // tree's viewport.
            QContextMenuEvent cm(QContextMenuEvent::Mouse, at, albero->viewport()->mapToGlobal(at));
            QApplication::sendEvent(albero->viewport(), &cm);
            // menu becomes true only if a popup opened.
            menu = QApplication::activePopupWidget() != nullptr;
        });
        return g;
    });
    QTest::qWait(120); // the pump of the work runs the events at its first step
    // Yes lets the ABC deletion run, and BCD's article stays.
    answer_ = kv::mrYes;
    f->CancellaPerSiglaClick(0);
    // The previous factory is restored before any checks that could end the test.
    kv::setProgressFactory(previous);
    EXPECT_TRUE(provato);
    EXPECT_TRUE(trattenuto);
    EXPECT_EQ(righeDurante, tutte);
    EXPECT_FALSE(menu);
    EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("ABC")), 0);
    EXPECT_EQ(articoli(QStringLiteral("MIEI"), QStringLiteral("BCD")), 1);
    EXPECT_EQ(messages_.size(), 1); // one question: no second deletion started inside the first

    // Once it has ended the same keys work.
    EXPECT_FALSE(kv::workInputHeld());
    // With the work finished, the same filter and Enter reload the list down to MIEI/BCD.
    f->EdCercaLis->setText(QStringLiteral("BCD"));
    QTest::keyClick(f->EdCercaLis, Qt::Key_Return);
    EXPECT_EQ(f->RigheVisibili(), QStringList({QStringLiteral("MIEI/BCD")}));
}
