// Number, date and text helpers, and the memory-table side of the query helpers.
#include "database/UFunzioniUtili.h"
#include "platform/sys/Progress.h"

#include <gtest/gtest.h>

namespace {
// x is rounded in place to n decimals by mode; expected is the value x must hold after the call.
struct CasoArrotonda {
    double x;
    int n;
    const char* mode;
    double expected;
};
} // namespace

// Modes as the cases show: "d" rounds toward minus infinity (-0.4 gives -1), "e" toward plus
// infinity (-2.345 gives -2.34), "v" halves away from zero (-1.5 gives -2); other modes, "V"
// included, only snap. Snapping moves 2.00000001 to 2 but leaves 2.9999999, so its tolerance lies
// between 1e-8 and 1e-7. A negative n rounds to tens: 12.3456 gives 10.
TEST(Numeri, ArrotondaModesAndSnap) {
    const CasoArrotonda cases[] = {
        {2.345, 2, "d", 2.34},    {2.345, 2, "e", 2.35},    {2.345, 2, "v", 2.35},
        {-2.345, 2, "d", -2.35},  {-2.345, 2, "e", -2.34},  {-2.345, 2, "v", -2.35},
        {1.5, 0, "v", 2},         {-1.5, 0, "v", -2},       {2.00000001, 0, "e", 2},
        {2.9999999, 0, "d", 2},   {2.9999999, 0, "V", 2.9999999}, // another mode only snaps
        {2.00000001, 0, "x", 2},  {17.991, 2, "v", 17.99},  {0.125, 2, "v", 0.13},
        {1234.5678, 0, "d", 1234}, {-0.4, 0, "v", 0},       {-0.004, 2, "v", 0},
        {-0.6, 0, "v", -1},       {-0.4, 0, "d", -1},       {-0.4, 0, "e", 0},  {54.0, 2, "v", 54.0},
        {12.3456, -1, "v", 10},
    };
    // Arrotonda changes x through its reference and also returns the new value; both are checked.
    for (const CasoArrotonda& c : cases) {
        double x = c.x;
        const double r = Arrotonda(x, c.n, c.mode);
        EXPECT_DOUBLE_EQ(x, c.expected) << c.x << " " << c.n << " " << c.mode;
        EXPECT_DOUBLE_EQ(r, x);
    }
}

// Prices are decimal: a half as written rounds away from zero even where the binary value lies
// just below it (1.005 is stored as 1.00499999999999989...).
TEST(Numeri, ArrotondaRoundsTheDecimalValue) {
    // Halves as written go away from zero even when the stored double is just below them; 1.00499
    // and 1.004999999 stay under the half and give 1.0.
    const CasoArrotonda cases[] = {
        {1.005, 2, "v", 1.01},    {-1.005, 2, "v", -1.01},  {1.255, 2, "v", 1.26},   {-1.255, 2, "v", -1.26},
        {2.675, 2, "v", 2.68},    {1.115, 2, "v", 1.12},    {8.325, 2, "v", 8.33},   {0.285, 2, "v", 0.29},
        {1.00499, 2, "v", 1.0},   {1.004999999, 2, "v", 1.0}, {10.005, 2, "v", 10.01}, {1234.565, 2, "v", 1234.57},
        {0.000015, 5, "v", 0.00002}, {2.5, 0, "v", 3},      {-2.5, 0, "v", -3},      {0.145, 2, "d", 0.14},
        {0.145, 2, "e", 0.15},    {-0.145, 2, "e", -0.14},  {-0.145, 2, "d", -0.15}, {4.35, 1, "v", 4.4},
        {1.1, 2, "e", 1.1},       {-1.1, 2, "d", -1.1},     {0.29, 2, "d", 0.29},    {1.15, 1, "v", 1.2},
    };
    // Exactly the double nearest to the decimal result.
    for (const CasoArrotonda& c : cases) {
        double x = c.x;
        // EXPECT_EQ, not EXPECT_DOUBLE_EQ: the result must be exactly the double nearest the
        // decimal result.
        EXPECT_EQ(Arrotonda(x, c.n, c.mode), c.expected) << c.x << " " << c.n << " " << c.mode;
        EXPECT_EQ(x, c.expected) << c.x << " " << c.n << " " << c.mode;
    }
    // 0.5 percent on 1.0 gives 1.005, which rounds up to 1.01.
    EXPECT_DOUBLE_EQ(ApplicaPercentuale("+", 2, "v", 0.5, 1.0), 1.01); // 1.005 after the markup
}

// ApplicaPercentuale takes sign, decimals, mode, percentage and value: 19.99 less 10 percent is
// 17.991, rounded to 17.99; plus 10 percent is 21.989, rounded to 21.99. Cascaded discounts
// multiply the remainders: 50 and 50 leave 0.5 × 0.5 = 25 percent, a discount of 75; 10 and 10
// give 19; a step of 100 makes the whole discount 100.
TEST(Numeri, PercentagesAndCascadedDiscounts) {
    EXPECT_DOUBLE_EQ(ApplicaPercentuale("-", 2, "v", 10, 19.99), 17.99);
    EXPECT_DOUBLE_EQ(ApplicaPercentuale("+", 2, "v", 10, 19.99), 21.99);
    EXPECT_DOUBLE_EQ(ApplicaPercentuale("x", 2, "v", 10, 100), 90); // any other sign removes
    EXPECT_DOUBLE_EQ(ScontoComposto2(50, 50), 75);
    EXPECT_NEAR(ScontoComposto(10, 10, 0, 0, 0, 0), 19, 1e-9);
    EXPECT_NEAR(ScontoComposto(10, 0, 0, 0, 0, 0), 10, 1e-9);
    EXPECT_NEAR(ScontoComposto(30, 100, 5, 0, 0, 0), 100, 1e-9);
}

// Years under 100 get 2000 added (14 gives 2014, 0 gives 2000); larger years are kept as they are.
TEST(Numeri, DatesAsText) {
    struct YearCase {
        int y;
        const char* text;
    };
    for (auto c : {YearCase{14, "2014"}, YearCase{0, "2000"}, YearCase{99, "2099"}, YearCase{1999, "1999"},
                   YearCase{2013, "2013"}})
        EXPECT_EQ(AnnoQuattroCifre(c.y), c.text) << c.y;
    EXPECT_EQ(MeseDueCifre(0), "00");
    EXPECT_EQ(MeseDueCifre(9), "09");
    EXPECT_EQ(GiornoDueCifre(31), "31");
    EXPECT_EQ(DataAAAAMMGG(true, QDate(2014, 3, 1)), "2014/03/01");
    EXPECT_EQ(DataAAAAMMGG(false, QDate(2014, 12, 25)), "20141225");
    // The year is zero-padded to four digits.
    EXPECT_EQ(DataISO(QDate(987, 3, 1)), "0987-03-01");

    struct DateCase {
        int d, m, y;
        QDate expected; // invalid: impossible
    };
    // Cases as the expected dates show: day 0 becomes 1, months over 12 carry into years (24 in
    // 2013 is December 2014, 25 is January 2015), month 0 and month 12 both give December of the
    // same year, two-digit years get 2000, and 31 February or month -1 are impossible.
    const DateCase dates[] = {
        {0, 14, 13, QDate(2014, 2, 1)},  {5, 24, 2013, QDate(2014, 12, 5)}, {10, 0, 2013, QDate(2013, 12, 10)},
        {10, 12, 13, QDate(2013, 12, 10)}, {1, 25, 2013, QDate(2015, 1, 1)}, {31, 2, 2014, QDate()},
        {29, 2, 16, QDate(2016, 2, 29)}, {1, -1, 2014, QDate()},
    };
    for (const DateCase& c : dates) {
        // ok starts as the opposite of the expected answer, so the check passes only if
        // ComponiData sets it.
        bool ok = !c.expected.isValid();
        const QDate d = ComponiData(c.d, c.m, c.y, &ok);
        EXPECT_EQ(ok, c.expected.isValid()) << c.d << "/" << c.m << "/" << c.y;
        EXPECT_EQ(d, c.expected) << c.d << "/" << c.m << "/" << c.y;
    }
}

// RiempiZeri trims, pads with zeros on the left to the width, and keeps only the first characters
// of a longer text ("123456" to 4 gives "1234").
TEST(Numeri, TextHelpers) {
    EXPECT_EQ(RiempiZeri(" 42 ", 5), "00042");
    EXPECT_EQ(RiempiZeri("123456", 4), "1234");
    EXPECT_EQ(RiempiZeri("", 2), "00");

    // Two decimals with a dot and no grouping; -0.001 rounds to zero and is written "0.00",
    // without a minus sign.
    EXPECT_EQ(FloatPerSQL(12345.678), "12345.68");
    EXPECT_EQ(FloatPerSQL(-0.5), "-0.50");
    EXPECT_EQ(FloatPerSQL(1234567.0), "1234567.00");
    EXPECT_EQ(FloatPerSQL(-0.001), "0.00");

    struct PathCase {
        const char *folder, *name, *joined;
    };
    // Exactly one slash joins folder and name whatever separators each side brings, backslashes
    // become slashes, and an empty folder gives the name alone.
    for (auto c : {PathCase{"/a/b/", "c.txt", "/a/b/c.txt"}, PathCase{"/a/b", "/c.txt", "/a/b/c.txt"},
                   PathCase{"/a/b\\", "\\c.txt", "/a/b/c.txt"}, PathCase{"a", "b/c", "a/b/c"},
                   PathCase{"", "c.txt", "c.txt"}})
        EXPECT_EQ(UnisciPercorso(c.folder, c.name), c.joined) << c.folder << " + " << c.name;

    // The text is changed in place and also returned.
    QString t = "aXbXX";
    EXPECT_EQ(SostituisciTutto(t, "X", "XX"), "aXXbXXXX"); // inserted text is not searched again
    EXPECT_EQ(t, "aXXbXXXX");
    QString u = "abc";
    EXPECT_EQ(SostituisciTutto(u, "", "z"), "abc");

    struct WordCase {
        const char *text, *word, *rest;
    };
    // The word ends at a space, "+" or "|"; the rest drops the separators after it, and a leading
    // space gives an empty word.
    for (auto c : {WordCase{"cavo+rosso nero", "cavo", "rosso nero"}, WordCase{"", "", ""},
                   WordCase{" cavo", "", "cavo"}, WordCase{"a|  b", "a", "b"}, WordCase{"unica", "unica", ""}}) {
        QString text = c.text, word = "old";
        EstraiParola(text, word);
        EXPECT_EQ(word, c.word) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }

    struct FieldCase {
        const char *text, *field, *rest;
    };
    // Field and rest are both trimmed; a text with no separator is all field and leaves an empty
    // rest.
    for (auto c : {FieldCase{"A;B;C", "A", "B;C"}, FieldCase{";", "", ""}, FieldCase{" ; ", "", ""},
                   FieldCase{"", "", ""}, FieldCase{" x ", "x", ""}, FieldCase{" a ; b ", "a", "b"}}) {
        QString text = c.text, field = "old";
        EstraiCampo(text, ';', field);
        EXPECT_EQ(field, c.field) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }

    EXPECT_EQ(FiltraCaratteri(" 12-34 a5 ", "0123456789"), "12345");
}

// --- memory-table helpers ---

namespace {

// QTA is a float, NRIGA and ID are integers, every other name is a text of 20; the table is
// returned open.
std::unique_ptr<kv::MemTable> table(const QStringList& names) {
    auto t = std::make_unique<kv::MemTable>();
    for (const QString& n : names) {
        if (n == "QTA") t->addField(kv::FieldDef::of(n, kv::FieldType::Float));
        else if (n == "NRIGA" || n == "ID") t->addField(kv::FieldDef::of(n, kv::FieldType::Integer));
        else t->addField(kv::FieldDef::str(n, 20));
    }
    t->open();
    return t;
}

void row(kv::MemTable& t, const QVariantList& values) { t.appendRowRaw(values); }

// opened counts the windows made; maximum stays -1 until setMaximum is called.
struct RecordedProgress {
    int opened = 0;
    int maximum = -1;
    QString caption;
};

// Each override passes the call to the base window and then records the value.
class RecordingWindow : public kv::ProgressWindow {
public:
    RecordingWindow(QObject* owner, RecordedProgress* r) : kv::ProgressWindow(owner), rec(r) { ++rec->opened; }
    void setMaximum(int m) override {
        kv::ProgressWindow::setMaximum(m);
        rec->maximum = m;
    }
    void setCaption(const QString& c) override {
        kv::ProgressWindow::setCaption(c);
        rec->caption = c;
    }
    RecordedProgress* rec;
};

} // namespace

// The first copy fills the row already being appended: OLDPREZZO and LOOKDESCR stay null, NRIGA
// takes 7, and SOLOTARGET, absent from the source, keeps its value. The second copy also brings
// the OLD and LOOK fields and deletes the source row.
TEST(QueryHelpers, CopiaRecordFillsTheRowBeingInsertedAndHonoursNameFlags) {
    auto src = table({"CODICE", "OLDPREZZO", "LOOKDESCR", "QTA", "SOLOSORGENTE"});
    row(*src, {"A", "1", "look", 2.5, "z"});
    src->first();

    auto dst = table({"CODICE", "OLDPREZZO", "LOOKDESCR", "QTA", "NRIGA", "SOLOTARGET"});
    dst->append();
    dst->setValue("SOLOTARGET", "kept");
    ASSERT_TRUE(CopiaRecord(*dst, *src, false, 7, true, false, false));
    ASSERT_EQ(dst->recordCount(), 1); // the inserted row received the values, no second row
    dst->first();
    EXPECT_EQ(dst->text("CODICE"), "A");
    EXPECT_TRUE(dst->isNull("OLDPREZZO"));
    EXPECT_TRUE(dst->isNull("LOOKDESCR"));
    EXPECT_DOUBLE_EQ(dst->number("QTA"), 2.5);
    EXPECT_EQ(dst->integer("NRIGA"), 7);
    EXPECT_EQ(dst->text("SOLOTARGET"), "kept");

    ASSERT_TRUE(CopiaRecord(*dst, *src, true, 0, true, true, true));
    dst->last();
    EXPECT_EQ(dst->text("OLDPREZZO"), "1");
    EXPECT_EQ(dst->text("LOOKDESCR"), "look");
    EXPECT_TRUE(src->isEmpty()); // the source row was deleted

    // A value the field cannot take leaves it unchanged; posting a row without a required value fails.
    auto bad = table({"CODICE"});
    row(*bad, {"x"});
    bad->first();
    auto num = std::make_unique<kv::MemTable>();
    kv::FieldDef code = kv::FieldDef::of("CODICE", kv::FieldType::Integer);
    code.required = true;
    num->addField(code);
    // The target is closed and its field is a required integer: the text "x" does not fit, the row
    // cannot be posted and no row stays.
    EXPECT_FALSE(CopiaRecord(*num, *bad)); // opens the closed target, the value does not fit
    EXPECT_EQ(num->recordCount(), 0);
}

// The statements run over the memory table as DATASET, with :P0 as the first value.
TEST(QueryHelpers, FiltraMemTableAndEseguiTxQuery) {
    auto src = table({"ID", "CODICE", "OLDX", "SELEZIONATO"});
    // Odd IDs get S (1, 3, 5), so the descending select gives C5, C3, C1.
    for (int i = 1; i <= 5; ++i) row(*src, {i, QString("C%1").arg(i), "old", i % 2 ? "S" : "N"});

    auto dst = table({"CODICE", "OLDX", "ALTRO"});
    row(*dst, {"stale", "", ""});
    // The stale row is gone from the result, and OLDX comes back null even though the source holds
    // "old".
    ASSERT_TRUE(FiltraMemTable(*src, *dst, "select * from DATASET where SELEZIONATO = :P0 order by ID desc", {"S"}));
    QStringList codes;
    for (dst->first(); !dst->eof(); dst->next()) {
        codes << dst->text("CODICE");
        EXPECT_TRUE(dst->isNull("OLDX"));
    }
    EXPECT_EQ(codes, QStringList({"C5", "C3", "C1"}));
    // A query that fails answers false and leaves the target empty.
    EXPECT_FALSE(FiltraMemTable(*src, *dst, "select * from NIENTE"));
    EXPECT_EQ(dst->recordCount(), 0);

    // A field list takes the first row's values; a name the result lacks answers false.
    QVariantList fields{"TOTRIGHE", "M"};
    // Three rows are marked S and the highest ID is 5; the names in fields are replaced by the
    // first row's values.
    ASSERT_TRUE(EseguiTxQuery(*src, "select count(ID) as TOTRIGHE, max(ID) as M from DATASET where SELEZIONATO=:P0",
                              {"S"}, {TipoTesto}, &fields));
    EXPECT_EQ(fields, QVariantList({3, 5}));
    QVariantList missing{"NOPE"};
    EXPECT_FALSE(EseguiTxQuery(*src, "select count(ID) as TOTRIGHE from DATASET", {}, {}, &missing));

    // Without values the text runs as it is; types convert the values; floats keep every digit.
    ASSERT_TRUE(EseguiTxQuery(*src, "update DATASET set SELEZIONATO = 'X' where ID = 1"));
    ASSERT_TRUE(EseguiTxQuery(*src, "update DATASET set SELEZIONATO = :P0 where ID = :P1", {"Y", "2"},
                              {TipoTesto, TipoIntero}));
    QVariantList marks{"A", "B"};
    ASSERT_TRUE(EseguiTxQuery(*src, "select (select SELEZIONATO from DATASET where ID = 1) as A, "
                                    "(select SELEZIONATO from DATASET where ID = 2) as B",
                              {}, {}, &marks));
    EXPECT_EQ(marks, QVariantList({"X", "Y"}));

    // A float column holding 1.005, to check that the float value passes into the query without
    // losing digits.
    auto prices = std::make_unique<kv::MemTable>();
    prices->addField(kv::FieldDef::of("P", kv::FieldType::Float));
    prices->open();
    prices->appendRowRaw({1.005});
    QVariantList n{"N"};
    ASSERT_TRUE(EseguiTxQuery(*prices, "select count(*) as N from DATASET where P = :P0", {1.005}, {TipoFloat}, &n));
    EXPECT_EQ(n.at(0).toInt(), 1);
    // A value that cannot become a float, and below an incomplete statement, both answer false.
    EXPECT_FALSE(EseguiTxQuery(*prices, "update DATASET set P = :P0", {"non un numero"}, {TipoFloat}));
    EXPECT_FALSE(EseguiTxQuery(*prices, "update DATASET set P ="));
}

// Progress shows only above 100 rows: 100 rows open no window, 101 open one, whose maximum is 100
// and whose caption is the transfer text.
TEST(QueryHelpers, CopiaDataSetInMemTableShowsProgressAbove100Rows) {
    RecordedProgress rec;
    auto previous = kv::setProgressFactory([&](QObject* owner) { return new RecordingWindow(owner, &rec); });
    for (int rows : {100, 101}) {
        // Cleared each time, so the 101-row run does not count the 100-row one.
        rec = {};
        auto src = table({"CODICE"});
        for (int i = 0; i < rows; ++i) row(*src, {QString::number(i)});
        auto dst = table({"CODICE"});
        CopiaDataSetInMemTable(*dst, *src, true);
        EXPECT_EQ(dst->recordCount(), rows);
        EXPECT_EQ(rec.opened, rows > 100 ? 1 : 0) << rows;
        if (rows > 100) {
            EXPECT_EQ(rec.maximum, 100);
            EXPECT_EQ(rec.caption, "Trasferimento in corso...");
        }
    }
    // Puts back the factory in use before the test.
    kv::setProgressFactory(previous);
}
