// The credits text: rich text read into a document, plain text kept as it is.
#include "about/RtfTesto.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString testo(const QByteArray& rtf) {
    QTextDocument doc;
    about::CaricaRtf(doc, rtf);
    return doc.toPlainText();
}

TEST(CaricaRtf, TestoDeiParagrafiECaratteri) {
    const struct {
        const char* rtf;
        const char16_t* atteso;
    } casi[] = {
        // tables, generator and pictures are not text
        {R"({\rtf1\ansi{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red255\green0\blue0;}{\*\generator Msftedit;}Uno\par Due})",
         u"Uno\nDue"},
        {R"({\rtf1 A{\pict\pngblip 89504e47}B{\info{\title Titolo}}C})", u"ABC"},
        // Windows-1252 and Unicode characters, the stand-in after \u dropped
        {R"({\rtf1 caff\'e8 \'80 \u8364? \uc2\u8211\'96\'96 x})", u"caffè € € – x"},
        // escaped symbols, tab, line break, non-breaking space (plain text shows a space), quotes, dashes
        {R"({\rtf1 a\{b\}c\\d\tab E\line F\~G \ldblquote q\rdblquote \emdash})", u"a{b}c\\d\tE\nF G \u201Cq\u201D\u2014"},
        // the space after a control word is its delimiter; line ends in the source are not text
        {"{\\rtf1 \\b grassetto\\b0  normale\r\n con\\par\r\nfine}", u"grassetto normale con\nfine"},
        // an unknown destination marked with \* is skipped, an unknown word is ignored
        {R"({\rtf1 {\*\nuovadest roba}\qc\sa200 centrato})", u"centrato"},
        // truncated or unbalanced input keeps the text read so far
        {R"({\rtf1 inizio {\b aperto)", u"inizio aperto"},
        {R"({\rtf1 x}}} y)", u"x y"},
        {R"({\rtf1 fine\)", u"fine"},
        {R"({\rtf1 esa\'4)", u"esa4"},
    };
    for (const auto& c : casi) EXPECT_EQ(testo(c.rtf), QString::fromUtf16(c.atteso)) << c.rtf;
}

TEST(CaricaRtf, GrassettoCorsivoSottolineato) {
    QTextDocument doc;
    about::CaricaRtf(doc, R"({\rtf1 {\b G}{\i I}\ul S\ulnone {\b\i E}\plain P})");
    struct Pezzo {
        QString testo;
        bool grassetto, corsivo, sottolineato;
    };
    QList<Pezzo> pezzi;
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        pezzi.append({f.text(), f.charFormat().fontWeight() == QFont::Bold, f.charFormat().fontItalic(),
                      f.charFormat().fontUnderline()});
    }
    ASSERT_EQ(pezzi.size(), 5);
    const Pezzo attesi[] = {{"G", true, false, false}, {"I", false, true, false}, {"S", false, false, true},
                            {"E", true, true, false},  {"P", false, false, false}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pezzi[i].testo.trimmed(), attesi[i].testo);
        EXPECT_EQ(pezzi[i].grassetto, attesi[i].grassetto) << i;
        EXPECT_EQ(pezzi[i].corsivo, attesi[i].corsivo) << i;
        EXPECT_EQ(pezzi[i].sottolineato, attesi[i].sottolineato) << i;
    }
}

TEST(CaricaRtf, TestoSempliceInWindows1252) {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("prima"));
    about::CaricaRtf(doc, QByteArray("Crediti: caff\xE8\r\nseconda riga \\b non comandi {}"));
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Crediti: caffè\nseconda riga \\b non comandi {}"));
    about::CaricaRtf(doc, QByteArray());
    EXPECT_TRUE(doc.toPlainText().isEmpty());
}

} // namespace
