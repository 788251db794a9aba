#pragma once
// The Metel article file: one price list per manufacturer code, a header line and then one
// article per line, each line a fixed-width record of 31 fields (TracciatoArticoloMET). The
// file is 8-bit Windows-1252 text, so a character of the decoded line is one byte of the file
// and the positions below count either.
//
// LeggiRigaMET cuts one line into one fresh row of the 52 columns of the article record, in
// table order: nothing of an earlier line can leak into the row of a later one.
#include <QDate>
#include <QString>
#include <QVariant>
#include <array>

namespace kelvara {

// How a field of the record is converted.
enum class TipoCampoMET { Testo, Intero, Numero, Data };

struct CampoMET {
    const char* nome;     // column of the article record
    int inizio;           // first position, from 1
    int larghezza;        // width in bytes
    TipoCampoMET tipo;
    int predefinito;      // whole numbers: value when the text is not a whole number
};

// The 31 fields in line order. A record is 695 bytes long.
extern const std::array<CampoMET, 31> TracciatoArticoloMET;
constexpr int LunghezzaRecordMET = 695;

// The text of a decimal number: every "." removed (thousands), "," as the decimal separator;
// anything that does not read that way, the empty text included, gives 0.
double ValoreNumerico(const QString& testo);

// The text cut off both ends of blanks and control characters (every character up to " ").
QString TrimMET(const QString& testo);

// The article row of one line: 52 values in the order of the article record (texts as QString,
// NPEZZI/QTARAEE/IMMAGINI as int, prices and amounts as double, dates as QDate). Unreadable
// numbers give 0 (NPEZZI 1), unreadable dates give `oggi`, a short line gives empty texts and
// defaults for the fields it does not reach. PRZNETTOBASE and PRZNETTISSIMO take PRZPUBBLICO;
// discounts, VALRAME and IMMAGINI are 0; RAEEVISIBLE is "N" when RAEE × QTARAEE is 0.
QVariantList LeggiRigaMET(const QString& riga, const QDate& oggi);

// True when the line carries no article: blank, or its SIGLACODICE field is blank.
bool RigaMETVuota(const QString& riga);

// The maker named by a header line in the standard form: "LISTINO METEL" in positions 1-20 and
// the maker's code in 21-23 (trimmed, upper-cased). Empty for a header in another form or
// without a code: such a header names no maker.
QString ProduttoreIntestazioneMET(const QString& intestazione);

} // namespace kelvara
