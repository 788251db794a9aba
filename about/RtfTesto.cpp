/*
 * Turns rich text into a QTextDocument in a single forward scan. CaricaRtf clears the document and
 * either sets plain Windows-1252 text or hands the bytes to Lettore. Lettore keeps one Stato per
 * open group, so a closing brace brings back the formatting of the enclosing group. Characters
 * collect in a pending run that goes through one cursor when the bold, italic or underline state
 * changes, a paragraph starts, a group closes or the input ends. controllo splits a control word
 * from its numeric parameter, and parolaDiControllo acts on it.
 */
#include "about/RtfTesto.h"

#include "platform/text/Win1252.h"

#include <QSet>
#include <cctype>
#include <QTextCursor>
#include <QTextDocument>
#include <vector>

namespace about {
namespace {

// The formatting and skipping state of one group; a '{' copies it, so a nested group inherits the
// state and a '}' discards the group's changes.
struct Stato {
    bool grassetto = false;
    bool corsivo = false;
    bool sottolineato = false;
    bool salta = false;  // inside a destination that is not text
    int uc = 1;          // characters that stand in for each \uN
};

// Destinations whose contents never reach the page; the name is compared exactly, case included.
bool destinazioneNascosta(const QByteArray& parola) {
    static const QSet<QByteArray> nomi = {
        "fonttbl",  "colortbl", "stylesheet", "info",     "pict",        "object",     "header",
        "footer",   "headerl",  "headerr",    "headerf",  "footerl",     "footerr",    "footerf",
        "footnote", "listtable", "listoverridetable", "rsidtbl", "generator", "themedata",
        "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "filetbl", "revtbl",
        "mmathPr",  "pgdsctbl", "field",      "fldinst",  "bkmkstart",   "bkmkend",    "nonshppict"};
    return nomi.contains(parola);
}

class Lettore {
public:
    Lettore(QTextDocument& doc, const QByteArray& data) : cursore_(&doc), dati_(data) {}

    // The base state is pushed once and never popped. Raw line breaks are ignored, since only
    // control words make paragraphs, and every other byte is Windows-1252 text.
    void leggi() {
        pila_.push_back(Stato{});
        qsizetype i = 0;
        const qsizetype n = dati_.size();
        while (i < n) {
            const char c = dati_.at(i);
            if (c == '{') {
                // In {\b x} only the copy turns bold; the outer state stays as it was.
                pila_.push_back(pila_.back());
                ++i;
            } else if (c == '}') {
                scarica();
                // A stray '}' is ignored instead of removing the base state.
                if (pila_.size() > 1) pila_.pop_back();
                ++i;
            } else if (c == '\\') {
                i = controllo(i + 1);
            } else if (c == '\r' || c == '\n') {
                ++i;
            } else {
                carattere(kv::win1252Char(static_cast<unsigned char>(c)));
                ++i;
            }
        }
        // Writes what is left after the last byte, including the text of groups that never close.
        scarica();
    }

private:
    Stato& stato() { return pila_.back(); }

    // One character of text; the stand-ins of a \uN are dropped.
    void carattere(QChar ch) {
        if (daSaltare_ > 0) {
            --daSaltare_;
            return;
        }
        if (stato().salta) return;
        const Stato& s = stato();
        // A format change ends the run, so each run is inserted with a single format.
        if (!testo_.isEmpty() && (s.grassetto != formato_.grassetto || s.corsivo != formato_.corsivo ||
                                  s.sottolineato != formato_.sottolineato))
            scarica();
        formato_ = s;
        testo_.append(ch);
    }

    // An empty run inserts nothing.
    void scarica() {
        if (testo_.isEmpty()) return;
        QTextCharFormat f;
        f.setFontWeight(formato_.grassetto ? QFont::Bold : QFont::Normal);
        f.setFontItalic(formato_.corsivo);
        f.setFontUnderline(formato_.sottolineato);
        cursore_.insertText(testo_, f);
        testo_.clear();
    }

    // The run is flushed first so it stays in the paragraph it was read in.
    void paragrafo() {
        if (stato().salta) return;
        scarica();
        cursore_.insertBlock();
    }

    // A control word or symbol after the backslash at i - 1; answers the next position.
    qsizetype controllo(qsizetype i) {
        const qsizetype n = dati_.size();
        if (i >= n) return i;
        const char c = dati_.at(i);
        // A control symbol is one non-letter character, with no parameter and no delimiter.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            switch (c) {
            case '\\': case '{': case '}': carattere(QLatin1Char(c)); return i + 1;
            case '~': carattere(QChar(0x00A0)); return i + 1;
            case '_': carattere(QChar(0x2011)); return i + 1;
            case '-': return i + 1;  // optional hyphen
            // Marks the group as a destination to skip, even when its word is unknown.
            case '*': stato().salta = true; return i + 1;
            case '\r': case '\n': paragrafo(); return i + 1;
            case '\'': {
                bool ok = false;
                // Two hex digits give one byte: \'e8 is byte 232. Without two valid digits nothing
                // is inserted and only the quote is consumed.
                const int v = (i + 2 < n) ? dati_.mid(i + 1, 2).toInt(&ok, 16) : 0;
                if (ok) carattere(kv::win1252Char(static_cast<unsigned char>(v)));
                return ok ? i + 3 : i + 1;
            }
            default: return i + 1;
            }
        }
        // A control word is a run of letters, then an optional signed number of at most ten
        // characters including the sign: "\b0 " gives word "b" with parameter 0.
        qsizetype j = i;
        while (j < n && std::isalpha(static_cast<unsigned char>(dati_.at(j)))) ++j;
        const QByteArray parola = dati_.mid(i, j - i);
        bool conParametro = false;
        int parametro = 0;
        const qsizetype inizioNumero = j;
        if (j < n && (dati_.at(j) == '-' || std::isdigit(static_cast<unsigned char>(dati_.at(j))))) {
            ++j;
            while (j < n && std::isdigit(static_cast<unsigned char>(dati_.at(j))) && j - inizioNumero < 10) ++j;
            // toInt fails on a lone '-' or a value beyond int; the word then counts as having no
            // parameter.
            parametro = dati_.mid(inizioNumero, j - inizioNumero).toInt(&conParametro);
        }
        if (j < n && dati_.at(j) == ' ') ++j;  // the delimiter belongs to the word
        parolaDiControllo(parola, conParametro, parametro);
        return j;
    }

    void parolaDiControllo(const QByteArray& w, bool conParametro, int p) {
        // \b and \b1 turn bold on; \b0 turns it off.
        const bool acceso = !conParametro || p != 0;
        if (destinazioneNascosta(w)) stato().salta = true;
        else if (w == "par" || w == "sect" || w == "page") paragrafo();
        else if (w == "line") carattere(QChar::LineSeparator);
        else if (w == "tab") carattere(QLatin1Char('\t'));
        else if (w == "b") stato().grassetto = acceso;
        else if (w == "i") stato().corsivo = acceso;
        else if (w == "ul") stato().sottolineato = acceso;
        else if (w == "ulnone") stato().sottolineato = false;
        else if (w == "plain") {
            stato().grassetto = stato().corsivo = stato().sottolineato = false;
        } else if (w == "uc" && conParametro) stato().uc = qMax(0, p);
        else if (w == "u" && conParametro) {
            carattere(QChar(static_cast<char16_t>(p < 0 ? p + 65536 : p)));
            // Set after the character is inserted, so the counter does not swallow the character
            // itself.
            daSaltare_ = stato().uc;
        } else if (w == "emdash") carattere(QChar(0x2014));
        else if (w == "endash") carattere(QChar(0x2013));
        else if (w == "bullet") carattere(QChar(0x2022));
        else if (w == "lquote") carattere(QChar(0x2018));
        else if (w == "rquote") carattere(QChar(0x2019));
        else if (w == "ldblquote") carattere(QChar(0x201C));
        else if (w == "rdblquote") carattere(QChar(0x201D));
        // every other word changes nothing that the credits page shows
    }

    QTextCursor cursore_;
    // The caller's bytes; they must outlive the reader.
    const QByteArray& dati_;
    std::vector<Stato> pila_;
    // The format of the characters waiting in testo_.
    Stato formato_;
    QString testo_;
    int daSaltare_ = 0;
};

} // namespace

void CaricaRtf(QTextDocument& doc, const QByteArray& data) {
    doc.clear();
    // Rich text is recognised by its header after leading whitespace; anything else, empty data
    // included, becomes plain text.
    if (!data.trimmed().startsWith("{\\rtf")) {
        doc.setPlainText(kv::fromWin1252(data));
        return;
    }
    Lettore(doc, data).leggi();
}

} // namespace about
