// In-memory tables and SQL over them.
#include "platform/data/MemTable.h"
#include "platform/data/TxQuery.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace kv;

namespace {

// A small articles table: CODICE (required), DESCR, PREZZO money, QTA integer, DATA date,
// SELEZIONATO text 1, and the calculated TOTALE = PREZZO * QTA.
std::unique_ptr<MemTable> articles() {
    auto t = std::make_unique<MemTable>("TART");
    FieldDef code = FieldDef::str("CODICE", 10);
    code.required = true;
    t->addField(code);
    t->addField(FieldDef::str("DESCR", 20));
    t->addField(FieldDef::of("PREZZO", FieldType::Money));
    t->addField(FieldDef::of("QTA", FieldType::Integer));
    t->addField(FieldDef::of("DATA", FieldType::Date));
    t->addField(FieldDef::str("SELEZIONATO", 1));
    FieldDef tot = FieldDef::of("TOTALE", FieldType::Float);
    tot.calculated = true;
    t->addField(tot);
    t->onCalcFields = [](MemTable& m) {
        if (!m.isNull("PREZZO")) m.setValue("TOTALE", m.number("PREZZO") * m.integer("QTA"));
    };
    t->open();
    return t;
}

void add(MemTable& t, const QString& code, double price, int qty, const QString& sel = "N",
         const QDate& date = {}) {
    t.append();
    t.setValue("CODICE", code);
    t.setValue("PREZZO", price);
    t.setValue("QTA", qty);
    t.setValue("SELEZIONATO", sel);
    if (date.isValid()) t.setValue("DATA", date);
    t.post();
}

QStringList column(MemTable& t, const QString& f) {
    QStringList out;
    for (int r = 0; r < t.recordCount(); ++r) out << t.valueAt(r, t.fieldIndex(f)).toString();
    return out;
}

} // namespace

TEST(MemTable, StatesPostCancelAndRequiredField) {
    auto t = articles();
    EXPECT_EQ(t->state(), MemTable::State::Browse);
    EXPECT_TRUE(t->isEmpty());
    EXPECT_FALSE(t->first());
    EXPECT_TRUE(t->eof());

    t->append();
    EXPECT_EQ(t->state(), MemTable::State::Insert);
    t->setValue("DESCR", "senza codice");
    EXPECT_THROW(t->post(), std::runtime_error); // CODICE is required
    EXPECT_EQ(t->state(), MemTable::State::Insert);
    EXPECT_EQ(t->text("DESCR"), "senza codice"); // still being edited
    t->setValue("CODICE", "A1");
    t->post();
    EXPECT_EQ(t->recordCount(), 1);

    t->edit();
    t->setValue("DESCR", "cambiata");
    t->cancel();
    EXPECT_EQ(t->text("DESCR"), "senza codice");

    t->append();
    t->setValue("CODICE", "A2");
    t->cancel();
    EXPECT_EQ(t->recordCount(), 1);

    // Values take the field's type; text is cut to its width; bad values are refused.
    t->edit();
    t->setValue("QTA", "12");
    t->setValue("PREZZO", "3,25");
    t->setValue("CODICE", "0123456789ABC");
    EXPECT_THROW(t->setValue("QTA", "dodici"), std::invalid_argument);
    EXPECT_THROW(t->setValue("NONCE", 1), std::logic_error);
    t->post();
    EXPECT_EQ(t->value("QTA").typeId(), QMetaType::Int);
    EXPECT_DOUBLE_EQ(t->number("PREZZO"), 3.25);
    EXPECT_EQ(t->text("CODICE"), "0123456789");
    EXPECT_DOUBLE_EQ(t->number("TOTALE"), 39.0);

    // Closing drops rows and keeps the fields; structure changes need a closed table.
    EXPECT_THROW(t->addField(FieldDef::str("X", 1)), std::logic_error);
    t->close();
    EXPECT_EQ(t->state(), MemTable::State::Inactive);
    EXPECT_EQ(t->fieldCount(), 7);
    t->open();
    EXPECT_EQ(t->recordCount(), 0);
}

TEST(MemTable, HooksFireInOrder) {
    auto t = articles();
    QStringList log;
    t->beforePost = [&](MemTable& m) {
        log << "beforePost";
        if (m.isNull("QTA") || m.integer("QTA") == 0) m.setValue("QTA", 1); // a default
    };
    auto calc = t->onCalcFields;
    t->onCalcFields = [&, calc](MemTable& m) {
        log << "calc";
        EXPECT_EQ(m.state(), MemTable::State::CalcFields);
        EXPECT_THROW(m.setValue("DESCR", "x"), std::logic_error); // only calculated fields
        calc(m);
    };
    t->afterPost = [&](MemTable& m) {
        log << "afterPost";
        EXPECT_EQ(m.state(), MemTable::State::Browse);
    };
    t->beforeDelete = [&](MemTable& m) { log << "beforeDelete:" + m.text("CODICE"); };
    t->afterDelete = [&](MemTable& m) { log << "afterDelete:" + QString::number(m.recordCount()); };
    t->beforeClose = [&](MemTable& m) { log << "beforeClose:" + QString::number(m.recordCount()); };
    t->afterOpen = [&](MemTable&) { log << "afterOpen"; };

    t->append();
    t->setValue("CODICE", "A");
    t->setValue("PREZZO", 2.5);
    t->post();
    EXPECT_EQ(t->integer("QTA"), 1);
    EXPECT_DOUBLE_EQ(t->number("TOTALE"), 2.5);
    t->deleteRecord();
    add(*t, "B", 1, 3);
    t->close();
    t->open();
    EXPECT_EQ(log, QStringList({"beforePost", "calc", "afterPost", "beforeDelete:A", "afterDelete:0", "beforePost",
                                "calc", "afterPost", "beforeClose:1", "afterOpen"}));

    // A before-delete hook that throws keeps the row.
    add(*t, "C", 1, 1);
    t->beforeDelete = [](MemTable&) { throw std::runtime_error("no"); };
    EXPECT_THROW(t->deleteRecord(), std::runtime_error);
    EXPECT_EQ(t->recordCount(), 1);
}

TEST(MemTable, CalculatedFieldsFollowTheRules) {
    auto t = articles();
    double factor = 1;
    t->onCalcFields = [&](MemTable& m) { m.setValue("TOTALE", m.number("PREZZO") * m.integer("QTA") * factor); };
    add(*t, "A", 10, 2);
    add(*t, "B", 5, 1);
    EXPECT_DOUBLE_EQ(t->valueAt(0, 6).toDouble(), 20);
    factor = 2;
    EXPECT_DOUBLE_EQ(t->valueAt(0, 6).toDouble(), 20); // kept until refreshed
    t->refreshCalcFields();
    EXPECT_DOUBLE_EQ(t->valueAt(0, 6).toDouble(), 40);
    EXPECT_DOUBLE_EQ(t->valueAt(1, 6).toDouble(), 10);
    // A calculated value given by the caller never survives a post.
    t->first();
    t->edit();
    t->setValue("TOTALE", 999);
    t->post();
    EXPECT_DOUBLE_EQ(t->number("TOTALE"), 40);
    // Raw rows get their calculated fields too.
    t->appendRowRaw({"C", QVariant(), 1.5, 2});
    EXPECT_DOUBLE_EQ(t->valueAt(2, 6).toDouble(), 6);
}

TEST(MemTable, BookmarksFiltersAndLocate) {
    auto t = articles();
    add(*t, "A", 1, 1, "S");
    add(*t, "B", 2, 1, "N");
    add(*t, "C", 3, 1, "S");
    add(*t, "D", 4, 1, "N");
    t->setRecNo(1);
    const qint64 bmB = t->bookmark();
    t->setRecNo(2);
    const qint64 bmC = t->bookmark();

    t->setFilter("SELEZIONATO = 'S'");
    EXPECT_EQ(column(*t, "CODICE"), QStringList({"A", "C"}));
    EXPECT_EQ(t->text("CODICE"), "C"); // the current row stays current when it passes
    EXPECT_TRUE(t->bookmarkValid(bmB));
    EXPECT_FALSE(t->gotoBookmark(bmB)); // hidden by the filter
    EXPECT_EQ(t->rowOfBookmark(bmC), 1);

    // A row edited so that it no longer passes leaves the visible rows; a new passing one joins.
    t->gotoBookmark(bmC);
    t->edit();
    t->setValue("SELEZIONATO", "N");
    t->post();
    EXPECT_EQ(column(*t, "CODICE"), QStringList({"A"}));
    add(*t, "E", 5, 1, "S");
    add(*t, "F", 6, 1, "N");
    EXPECT_EQ(column(*t, "CODICE"), QStringList({"A", "E"}));
    EXPECT_EQ(t->storedRowCount(), 6);

    // A condition the engine rejects leaves the previous filter.
    EXPECT_THROW(t->setFilter("SELEZIONATO = = 'S'"), std::runtime_error);
    EXPECT_THROW(t->setFilter("NOCOLUMN = 1"), std::runtime_error);
    EXPECT_EQ(t->filter(), "SELEZIONATO = 'S'");
    EXPECT_EQ(t->recordCount(), 2);

    t->clearFilter();
    EXPECT_EQ(t->recordCount(), 6);
    ASSERT_TRUE(t->gotoBookmark(bmC));
    EXPECT_EQ(t->text("CODICE"), "C");

    // Deleting keeps the other bookmarks valid.
    ASSERT_TRUE(t->gotoBookmark(bmB));
    t->deleteRecord();
    EXPECT_FALSE(t->bookmarkValid(bmB));
    EXPECT_EQ(t->text("CODICE"), "C"); // the next row becomes current
    ASSERT_TRUE(t->gotoBookmark(bmC));

    struct Case {
        QStringList fields;
        QVariantList values;
        bool ci;
        QString found; // empty: not found
    };
    const Case cases[] = {
        {{"CODICE"}, {"e"}, true, "E"},
        {{"CODICE"}, {"e"}, false, ""},
        {{"PREZZO"}, {4}, false, "D"},
        {{"PREZZO"}, {"4,00"}, false, "D"},
        {{"SELEZIONATO", "PREZZO"}, {"N", 6.0}, false, "F"},
        {{"SELEZIONATO", "PREZZO"}, {"S", 6.0}, false, ""},
        {{"DATA"}, {QVariant()}, false, "A"},
        {{"MANCA"}, {1}, false, ""},
    };
    for (const Case& c : cases) {
        t->first();
        EXPECT_EQ(t->locate(c.fields, c.values, c.ci), !c.found.isEmpty()) << c.fields.join(",").toStdString();
        if (!c.found.isEmpty()) {
            EXPECT_EQ(t->text("CODICE"), c.found);
        }
    }

    t->sortBy({"PREZZO DESC"});
    EXPECT_EQ(column(*t, "CODICE"), QStringList({"F", "E", "D", "C", "A"}));
}

TEST(MemTable, FieldsAddedThroughATemporaryTableKeepRowsByName) {
    auto t = articles();
    add(*t, "A", 1.5, 2, "S", QDate(2014, 3, 1));
    add(*t, "B", 2.25, 3, "N");

    MemTable tmp;
    tmp.copyStructure(*t);
    tmp.open();
    for (bool ok = t->first(); ok; ok = t->next()) tmp.appendRowRaw(t->rowValues(t->recNo()));
    t->close();
    t->addField(FieldDef::str("S1_LISTINO", 50));
    t->removeField("DESCR");
    t->open();
    for (bool ok = tmp.first(); ok; ok = tmp.next()) {
        t->append();
        for (int i = 0; i < t->fieldCount(); ++i) {
            const FieldDef& f = t->field(i);
            if (!f.calculated && tmp.hasField(f.name)) t->setValue(i, tmp.value(f.name));
        }
        t->post();
    }
    ASSERT_EQ(t->recordCount(), 2);
    t->first();
    EXPECT_EQ(t->text("CODICE"), "A");
    EXPECT_EQ(t->date("DATA"), QDate(2014, 3, 1));
    EXPECT_TRUE(t->isNull("S1_LISTINO"));
    EXPECT_FALSE(t->hasField("DESCR"));
    EXPECT_DOUBLE_EQ(t->number("TOTALE"), 3.0);
    t->next();
    EXPECT_DOUBLE_EQ(t->number("PREZZO"), 2.25);
}

TEST(MemTable, ViewsHearNothingWhileControlsAreDisabled) {
    auto t = articles();
    int reset = 0, inserted = 0, changed = 0;
    QList<int> removed;
    QObject::connect(t.get(), &MemTable::rowsReset, [&] { ++reset; });
    QObject::connect(t.get(), &MemTable::rowInserted, [&](int) { ++inserted; });
    QObject::connect(t.get(), &MemTable::rowChanged, [&](int) { ++changed; });
    QObject::connect(t.get(), &MemTable::rowRemoved, [&](int r) { removed << r; });
    add(*t, "A", 1, 1);
    add(*t, "B", 1, 1);
    t->first();
    t->edit();
    t->setValue("QTA", 5);
    t->post();
    t->deleteRecord();
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(removed, QList<int>({0}));

    inserted = 0;
    t->disableControls();
    t->disableControls();
    for (int i = 0; i < 10; ++i) add(*t, QString::number(i), 1, 1);
    execTxQuery(*t, "UPDATE DATASET SET QTA = 2");
    t->enableControls();
    EXPECT_EQ(reset, 0);
    t->enableControls();
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(reset, 1);
}

// --- SQL over a table ---

TEST(TxQuery, SelectWithParametersFillsATypedResult) {
    auto t = articles();
    add(*t, "A", 10.125, 2, "S", QDate(2014, 3, 1));
    add(*t, "B", 20, 1, "N", QDate(2015, 1, 31));
    add(*t, "C", 30, 4, "S");
    t->first();
    t->edit();
    t->setValue("DESCR", "Cavo rosso");
    t->post();

    MemTable res;
    TxResult r = execTxQuery(*t, "SELECT CODICE, prezzo, DATA, TOTALE, DESCR AS D2 FROM DATASET "
                                 "WHERE SELEZIONATO = :P0 AND PREZZO > :P1 ORDER BY CODICE",
                             {"S", 10.12}, &res);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(res.recordCount(), 2);
    EXPECT_EQ(res.field(0).type, FieldType::String);
    EXPECT_EQ(res.field(1).type, FieldType::Money);
    EXPECT_EQ(res.field(1).name, "PREZZO"); // a bare column keeps the table's name
    EXPECT_EQ(res.field(2).type, FieldType::Date);
    EXPECT_FALSE(res.field(3).calculated);
    EXPECT_EQ(res.field(4).name, "D2");
    res.first();
    EXPECT_DOUBLE_EQ(res.number("PREZZO"), 10.125); // full precision both ways
    EXPECT_EQ(res.date("DATA"), QDate(2014, 3, 1));
    EXPECT_DOUBLE_EQ(res.number("TOTALE"), 20.25);
    EXPECT_EQ(res.text("D2"), "Cavo rosso");
    res.next();
    EXPECT_TRUE(res.isNull("DATA"));
    EXPECT_TRUE(res.isNull("D2"));

    // Positional parameters, an aggregate, a date compared as ISO text.
    r = execTxQuery(*t, "select count(CODICE) as TOTRIGHE, max(PREZZO) as M from DATASET where DATA >= ?",
                    {QDate(2014, 6, 1)}, &res);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    res.first();
    EXPECT_EQ(res.field(0).type, FieldType::Integer);
    EXPECT_EQ(res.integer("TOTRIGHE"), 1);
    EXPECT_DOUBLE_EQ(res.number("M"), 20);

    // UPPER knows accented letters; a pattern comes in as a value.
    t->last();
    t->edit();
    t->setValue("DESCR", "perché è così");
    t->post();
    r = execTxQuery(*t, "select CODICE from DATASET where upper(DESCR) like :P0", {"%CHÉ È%"}, &res);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(res.recordCount(), 1);
    res.first();
    EXPECT_EQ(res.text("CODICE"), "C");

    // Only the rows the filter shows are seen.
    t->setFilter("SELEZIONATO = 'N'");
    r = execTxQuery(*t, "select count(*) as N from DATASET", {}, &res);
    ASSERT_TRUE(r.ok);
    res.first();
    EXPECT_EQ(res.integer("N"), 1);
}

TEST(TxQuery, UpdatesAreWrittenBackKeepingRowsAndTypes) {
    auto t = articles();
    add(*t, "A", 1.005, 1, "S", QDate(2014, 3, 1));
    add(*t, "B", 2, 2, "N");
    add(*t, "C", 3, 3, "X");
    t->appendRowRaw({"D", QVariant(), 4.0, 4, QVariant(), QVariant()}); // SELEZIONATO null
    t->setRecNo(2);
    const qint64 current = t->bookmark();
    auto marks = [&] { return column(*t, "SELEZIONATO"); };

    // Inverting the marks in four passes leaves other values and the current row alone.
    const char* passes[][2] = {{"A", "S"}, {"B", "N"}, {"N", "A"}, {"S", "B"}};
    for (auto& p : passes) {
        TxResult r = execTxQuery(*t, "UPDATE DATASET SET SELEZIONATO = :P0 WHERE SELEZIONATO = :P1", {p[0], p[1]});
        ASSERT_TRUE(r.ok) << r.error.toStdString();
    }
    EXPECT_EQ(marks(), QStringList({"N", "S", "X", ""}));
    EXPECT_EQ(t->bookmark(), current);
    t->first();
    EXPECT_DOUBLE_EQ(t->number("PREZZO"), 1.005);
    EXPECT_EQ(t->date("DATA"), QDate(2014, 3, 1));
    EXPECT_TRUE(t->isNull("DESCR"));

    // Set values come back in the field types, calculated fields recomputed; NULL stays NULL.
    TxResult r = execTxQuery(*t, "update DATASET set QTA = QTA * 10, DATA = :P0, DESCR = NULL where CODICE = :P1",
                             {QDate(2020, 12, 31), "B"});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.rowsAffected, 1);
    ASSERT_TRUE(t->locate("CODICE", "B"));
    EXPECT_EQ(t->value("QTA").typeId(), QMetaType::Int);
    EXPECT_EQ(t->integer("QTA"), 20);
    EXPECT_EQ(t->date("DATA"), QDate(2020, 12, 31));
    EXPECT_DOUBLE_EQ(t->number("TOTALE"), 40);

    // Delete and insert.
    r = execTxQuery(*t, "DELETE FROM DATASET WHERE SELEZIONATO = 'S'");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(column(*t, "CODICE"), QStringList({"A", "C", "D"}));
    r = execTxQuery(*t, "INSERT INTO DATASET (CODICE, PREZZO, QTA) VALUES (?, ?, ?)", {"Z", 0.1, 3});
    ASSERT_TRUE(r.ok);
    t->last();
    EXPECT_EQ(t->text("CODICE"), "Z");
    EXPECT_DOUBLE_EQ(t->number("TOTALE"), 0.1 * 3);
}

TEST(TxQuery, ABadStatementReportsAnErrorAndChangesNothing) {
    auto t = articles();
    add(*t, "A", 1, 1, "S");
    add(*t, "B", 2, 2, "N");
    MemTable res;
    res.addField(FieldDef::str("KEEP", 5));
    res.open();
    res.appendRowRaw({"x"});
    const QStringList before = column(*t, "QTA");

    struct Case {
        const char* sql;
        QVariantList params;
    };
    const Case cases[] = {
        {"UPDATE DATASET SET QTA = WHERE", {}},
        {"UPDATE DATASET SET QTA = 'molti'", {}},        // the table cannot hold it
        {"UPDATE DATASET SET NOCOL = 1", {}},
        {"UPDATE DATASET SET QTA = :P1", {5}},           // no value for P1
        {"UPDATE DATASET SET QTA = :X0", {5}},           // not a P parameter
        {"UPDATE DATASET SET QTA = 1; DELETE FROM DATASET", {}},
        {"SELECT * FROM NOTABLE", {}},
    };
    for (const Case& c : cases) {
        TxResult r = execTxQuery(*t, c.sql, c.params, &res);
        EXPECT_FALSE(r.ok) << c.sql;
        EXPECT_FALSE(r.error.isEmpty()) << c.sql;
        EXPECT_EQ(column(*t, "QTA"), before) << c.sql;
        EXPECT_EQ(res.fieldCount(), 1) << c.sql;
    }
    MemTable closed;
    EXPECT_FALSE(execTxQuery(closed, "select 1").ok);
}

// Random edits, deletes, SQL updates, sorts and filters, checked against a plain list of rows.
TEST(MemTable, VisibleRowsStayConsistentUnderMixedChanges) {
    MemTable t;
    t.addField(FieldDef::of("ID", FieldType::Integer));
    t.addField(FieldDef::of("V", FieldType::Integer));
    t.open();
    struct ModelRow {
        qint64 bm;
        int id, v;
    };
    std::vector<ModelRow> model;
    bool filtered = false; // V % 2 = 0
    unsigned seed = 12345;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    int nextId = 1;
    for (int step = 0; step < 400; ++step) {
        const int op = rnd(7);
        if (op <= 1 || t.isEmpty()) {
            t.append();
            t.setValue("ID", nextId);
            const int v = rnd(10);
            t.setValue("V", v);
            t.post();
            model.push_back({-1, nextId++, v});
            model.back().bm = t.storedBookmark(t.storedRowCount() - 1);
        } else if (op == 2) {
            t.setRecNo(rnd(t.recordCount()));
            const int id = t.integer("ID"), v = rnd(10);
            t.edit();
            t.setValue("V", v);
            t.post();
            for (auto& m : model)
                if (m.id == id) m.v = v;
        } else if (op == 3) {
            t.setRecNo(rnd(t.recordCount()));
            const int id = t.integer("ID");
            t.deleteRecord();
            std::erase_if(model, [&](const ModelRow& m) { return m.id == id; });
        } else if (op == 4) {
            const int limit = rnd(10);
            ASSERT_TRUE(execTxQuery(t, "update DATASET set V = V + 1 where V < :P0", {limit}).ok);
            for (auto& m : model)
                if ((!filtered || m.v % 2 == 0) && m.v < limit) ++m.v;
        } else if (op == 5) {
            filtered = !filtered;
            if (filtered) t.setFilter("V % 2 = 0");
            else t.clearFilter();
        } else {
            const bool desc = rnd(2) == 1;
            t.sortBy({desc ? "V DESC" : "V"});
            std::stable_sort(model.begin(), model.end(),
                             [&](const ModelRow& a, const ModelRow& b) { return desc ? a.v > b.v : a.v < b.v; });
        }
        std::vector<ModelRow> shown;
        for (const auto& m : model)
            if (!filtered || m.v % 2 == 0) shown.push_back(m);
        ASSERT_EQ(t.recordCount(), int(shown.size())) << "step " << step;
        ASSERT_EQ(t.storedRowCount(), int(model.size())) << "step " << step;
        for (int r = 0; r < int(shown.size()); ++r) {
            ASSERT_EQ(t.valueAt(r, 0).toInt(), shown[size_t(r)].id) << "step " << step << " row " << r;
            ASSERT_EQ(t.valueAt(r, 1).toInt(), shown[size_t(r)].v) << "step " << step << " row " << r;
            ASSERT_EQ(t.rowOfBookmark(shown[size_t(r)].bm), r) << "step " << step;
        }
        if (!shown.empty()) {
            ASSERT_GE(t.recNo(), 0) << "step " << step;
        }
    }
}
