// Cutting Metel article lines into article rows.
#include "database/UTabelleListino.h"
#include "tests/support/MetelFixture.h"
#include "update/UAziendeMetel.h"
#include "update/UTracciatoMET.h"

#include <gtest/gtest.h>

using namespace kelvara;
using kvtest::RigaMET;

namespace {

// A fixed date is passed as today, so the dates that default to today can be compared exactly.
const QDate kOggi(2024, 5, 17);

// Fetches a column by name from a row read by LeggiRigaMET.
QVariant val(const QVariantList& r, const char* nome) { return r.at(IndiceCampoArticolo(QLatin1String(nome))); }

} // namespace

// Starting from 1, each field must begin right after the end of the previous one, so there are no
// gaps or overlaps. Every field of the layout must also have an article column.
TEST(TracciatoMET, FieldsAreContiguousAndCoverTheRecord) {
    int atteso = 1;
    for (const CampoMET& c : TracciatoArticoloMET) {
        EXPECT_EQ(c.inizio, atteso) << c.nome;
        EXPECT_GE(IndiceCampoArticolo(QLatin1String(c.nome)), 0) << c.nome;
        atteso = c.inizio + c.larghezza;
    }
    // After the loop atteso is one past the last character, so subtracting 1 must give the record
    // length.
    EXPECT_EQ(atteso - 1, LunghezzaRecordMET);
}

TEST(TracciatoMET, ValoreNumerico) {
    // A dot is a thousands separator and a comma the decimal mark, so "12.50" reads as 1250. Text
    // that is malformed, empty or a lone comma reads as 0, and so does "1,2,3" with its two
    // commas.
    const struct { const char* testo; double valore; } casi[] = {
        {"   1.234,56", 1234.56}, {"12.50", 1250}, {"0,50", 0.5}, {"abc", 0}, {"", 0}, {"  ", 0},
        {"1,2,3", 0}, {"-3,5", -3.5}, {"1.000.000", 1000000}, {",", 0}, {"7", 7}};
    for (const auto& c : casi) EXPECT_DOUBLE_EQ(ValoreNumerico(QString::fromUtf8(c.testo)), c.valore) << c.testo;
}

// Each field is filled with a value derived from its position. Text fields hold their own name cut
// to the field width, integers hold the start, numbers hold the start followed by ",25", and dates
// fall in March 2013 on day width plus start modulo 17. For example, a date field starting at 20
// with width 10 gets day 13.
TEST(TracciatoMET, EveryFieldLandsInItsColumn) {
    kvtest::CampiMET campi;
    for (const CampoMET& c : TracciatoArticoloMET) {
        QString v;
        switch (c.tipo) {
        case TipoCampoMET::Testo: v = QString(c.nome).left(c.larghezza); break;
        case TipoCampoMET::Intero: v = QString::number(c.inizio); break;
        case TipoCampoMET::Numero: v = QStringLiteral("%1,25").arg(c.inizio); break;
        case TipoCampoMET::Data: v = QStringLiteral("%1/03/2013").arg(c.larghezza + c.inizio % 17); break;
        }
        campi.append(qMakePair(QString(QLatin1String(c.nome)), v));
    }
    // RAEEVISIBLE is appended again with "S", and the check below expects "S" for it instead of
    // its name.
    campi.append(qMakePair(QStringLiteral("RAEEVISIBLE"), QStringLiteral("S")));
    const QVariantList r = LeggiRigaMET(RigaMET(campi), kOggi);
    ASSERT_EQ(r.size(), NumeroCampiArticolo);
    for (const CampoMET& c : TracciatoArticoloMET) {
        const QVariant v = val(r, c.nome);
        switch (c.tipo) {
        case TipoCampoMET::Testo:
            if (QLatin1String(c.nome) == QLatin1String("RAEEVISIBLE")) EXPECT_EQ(v.toString(), "S");
            else EXPECT_EQ(v.toString(), QString(c.nome).left(std::min(c.larghezza, RecordArticolo[IndiceCampoArticolo(c.nome)].dimensione))) << c.nome;
            break;
        case TipoCampoMET::Intero: EXPECT_EQ(v.toInt(), c.inizio) << c.nome; break;
        case TipoCampoMET::Numero: EXPECT_DOUBLE_EQ(v.toDouble(), c.inizio + 0.25) << c.nome; break;
        case TipoCampoMET::Data: EXPECT_EQ(v.toDate(), QDate(2013, 3, c.larghezza + c.inizio % 17)) << c.nome; break;
        }
    }
    // The net prices come from PRZPUBBLICO, as the conversion cases show. They therefore equal
    // that field's start plus 0.25.
    EXPECT_DOUBLE_EQ(val(r, "PRZNETTOBASE").toDouble(), 232.25);
    EXPECT_DOUBLE_EQ(val(r, "PRZNETTISSIMO").toDouble(), 232.25);
    for (const char* z : {"SC1", "SC5", "SCE1", "SCE5", "SCACC", "SCEACC", "VALRAME"}) EXPECT_EQ(val(r, z).toDouble(), 0.0) << z;
    EXPECT_EQ(val(r, "IMMAGINI").toInt(), 0);
    // These columns come out as empty strings, not null values.
    for (const char* e : {"P1STR", "P2STR", "P3STR", "CATEGORIE_MERC", "FILLER"}) {
        EXPECT_TRUE(val(r, e).toString().isEmpty()) << e;
        EXPECT_FALSE(val(r, e).isNull()) << e;
    }
}

TEST(TracciatoMET, DefaultsAndConversions) {
    struct Caso {
        kvtest::CampiMET campi;
        const char* colonna;
        QVariant atteso;
    };
    // An empty or non-numeric NPEZZI gives 1. RAEEVISIBLE "S" becomes "N" when QTARAEE is 0. An
    // impossible date, an empty date or a date written year first all give today. CODICE loses its
    // tabs, blanks and control characters at both ends.
    const Caso casi[] = {
        {{{"PRZPUBBLICO", "   1.234,56"}}, "PRZPUBBLICO", 1234.56},
        {{{"PRZPUBBLICO", "12.50"}}, "PRZNETTOBASE", 1250.0},
        {{{"PRZPUBBLICO", "ABC"}}, "PRZNETTISSIMO", 0.0},
        {{{"NPEZZI", ""}}, "NPEZZI", 1},
        {{{"NPEZZI", "x2"}}, "NPEZZI", 1},
        {{{"QTARAEE", ""}}, "QTARAEE", 0},
        {{{"RAEE", "0,50"}, {"QTARAEE", "0"}, {"RAEEVISIBLE", "S"}}, "RAEEVISIBLE", "N"},
        {{{"RAEE", "0,50"}, {"QTARAEE", "1"}, {"RAEEVISIBLE", "S"}}, "RAEEVISIBLE", "S"},
        {{{"ULTAGGIORNAMENTO", "31/02/2014"}}, "ULTAGGIORNAMENTO", kOggi},
        {{{"ULTAGGIORNAMENTO", ""}}, "ULTAGGIORNAMENTO", kOggi},
        {{{"DATAVAR", "2014-03-01"}}, "DATAVAR", kOggi},
        {{{"DATADECOR", "01/03/2014"}}, "DATADECOR", QDate(2014, 3, 1)},
        {{{"DESCRIZIONE", QStringLiteral("PRESA ÀÈÉÌÒÙ ° €")}}, "DESCRIZIONE", QStringLiteral("PRESA ÀÈÉÌÒÙ ° €")},
        {{{"CODICE", "\t AB 12 \x01"}}, "CODICE", "AB 12"},
    };
    for (const Caso& c : casi) {
        const QVariantList r = LeggiRigaMET(RigaMET(c.campi), kOggi);
        EXPECT_EQ(val(r, c.colonna), c.atteso) << c.colonna << " " << c.campi.first().second.toStdString();
    }
}

TEST(TracciatoMET, ShortLineKeepsCompleteFieldsAndDefaultsTheRest) {
    kvtest::CampiMET campi = kvtest::ArticoloMET("ABB", 7);
    campi.append(qMakePair(QStringLiteral("ULTAGGIORNAMENTO"), QStringLiteral("09/09/2019")));
    // Cutting the line to 294 characters keeps every field that lies wholly before the cut. Fields
    // past it get their defaults: empty text, 0 and today.
    const QString riga = RigaMET(campi).left(294);
    const QVariantList r = LeggiRigaMET(riga, kOggi);
    EXPECT_EQ(val(r, "SIGLACODICE").toString(), "ABBC0000007");
    EXPECT_EQ(val(r, "ULTAGGIORNAMENTO").toDate(), QDate(2019, 9, 9));
    EXPECT_EQ(val(r, "COD_FAMSCO").toString(), "");
    EXPECT_EQ(val(r, "PESORAME").toDouble(), 0.0);
    EXPECT_EQ(val(r, "DATAVAR").toDate(), kOggi);
    // A line that ends inside a date gives today.
    EXPECT_EQ(val(LeggiRigaMET(riga.left(290), kOggi), "ULTAGGIORNAMENTO").toDate(), kOggi);
}

// A short line read after a full one inherits nothing from it: its description is empty and NPEZZI
// is 1.
TEST(TracciatoMET, EachLineGetsAFreshRow) {
    const QVariantList primo = LeggiRigaMET(RigaMET(kvtest::ArticoloMET("ABB", 1)), kOggi);
    const QVariantList corto = LeggiRigaMET(QStringLiteral("ABBX"), kOggi);
    EXPECT_EQ(val(primo, "DESCRIZIONE").toString().isEmpty(), false);
    EXPECT_EQ(val(corto, "SIGLACODICE").toString(), "ABBX");
    EXPECT_EQ(val(corto, "DESCRIZIONE").toString(), "");
    EXPECT_EQ(val(corto, "NPEZZI").toInt(), 1);
    // A null line and a line made only of blanks both count as empty, while one non-blank
    // character does not.
    EXPECT_TRUE(RigaMETVuota(QString()));
    EXPECT_TRUE(RigaMETVuota(QString(400, u' ')));
    EXPECT_FALSE(RigaMETVuota(QStringLiteral("  X")));
}

TEST(GruppoIniziale, Groups) {
    // Leading blanks are skipped and case is ignored. Digits group as "0..9", and letters fall
    // into ranges such as "A..C" or "V..Z". Empty text, quotes, accented letters and dashes give
    // "....".
    const struct { const char* nome; const char* gruppo; } casi[] = {
        {"9 ELETTRO", "0..9"}, {"0", "0..9"}, {"abb", "A..C"}, {"C", "A..C"}, {"DELTA", "D..F"}, {"i", "G..I"},
        {"Jolly", "J..L"}, {"O", "M..O"}, {"  pax", "P..R"}, {"U", "S..U"}, {"zeta", "V..Z"}, {"", "...."},
        {"\"QUOTE\"", "...."}, {"ÉLITE", "...."}, {"-X", "...."}};
    for (const auto& c : casi) EXPECT_EQ(GruppoIniziale(QString::fromUtf8(c.nome)), QLatin1String(c.gruppo)) << c.nome;
}
