#pragma once
// Number, date and text helpers of UFunzioniUtili: rounding of prices in three modes,
// percentages added or removed, cascaded discounts folded into one, dates as text, zero
// filling, the text of a number for SQL, and cutting words and fields off the front of a text.
#include <QChar>
#include <QDate>
#include <QString>

// Rounds x in place to `decimali` decimals and returns it. Modes: "d" down, "e" up, "v" to the
// nearest with halves away from zero; any other text (compared exactly) only scales and snaps:
// a scaled value within 0.0000001 above an integer (toward zero) counts as that integer. The
// value is the decimal one, as written with 15 significant digits, scaled by moving its decimal
// point: 1.005 with 2 decimals and "v" gives 1.01 (its binary value is just below the half).
double Arrotonda(double& x, int decimali, const QString& modo);
// v plus (segno "+") or minus (any other segno) perc % of v, rounded by Arrotonda.
double ApplicaPercentuale(const QString& segno, int decimali, const QString& modo, double perc, double valore);
// The one discount equal to a and then b applied in turn.
double ScontoComposto2(double a, double b);
// The one discount equal to the six applied in turn.
double ScontoComposto(double a, double b, double c, double d, double e, double f);

// Two-digit years of the suppliers' files (0..99) become 20yy; every other year stays.
QString AnnoQuattroCifre(int anno);
// The number's text, with a leading "0" when it is 9 or less.
QString MeseDueCifre(int mese);
QString GiornoDueCifre(int giorno);
// A number in a fixed-width field of digits. `testoNumero` is the number as text (any sign,
// separators and decimal comma; only its digits are written): the digits right-aligned in
// `larghezza` places filled with `riempimento`. A negative value (a "-" in the text and a digit
// other than 0) keeps its sign: "-" in the field's first place, the digits right-aligned in the
// others (-3.25 with 5 decimals in 15 places: "-" + "325000" right-aligned in 14). Longer values
// are not cut; a width of 0 gives the sign and the digits alone.
QString CampoNumericoFisso(const QString& testoNumero, int larghezza, QChar riempimento);

// A text field of a delimited file: the value enclosed in the quote, every quote inside it
// written twice (the usual rule of such files: Tubo 1/2" gives "Tubo 1/2"""). An empty quote
// leaves the value as it is.
QString TraApici(const QString& valore, const QString& apice = QStringLiteral("\""));

// YYYY/MM/DD with separators, YYYYMMDD without.
QString DataAAAAMMGG(bool separatori, const QDate& data);
// YYYY-MM-DD.
QString DataISO(const QDate& data);
// A date from numbers that may overflow: day 0 is 1; month 0 and 12 are December of the year;
// a month above 12 runs into the following years; a two-digit year is 20yy. An impossible date
// (31 February, a negative month) gives an invalid QDate and *ok false.
QDate ComponiData(int giorno, int mese, int anno, bool* ok = nullptr);

// Folder and name joined with one "/": one trailing "/" or "\" of the folder and one leading of
// the name are dropped. An empty folder gives the name unchanged.
QString UnisciPercorso(const QString& cartella, const QString& nome);
// t trimmed, padded on the left with "0" up to n characters, or cut to its first n.
QString RiempiZeri(const QString& testo, int n);
// Two decimals, "." as decimal point, no thousands separator: 12345.678 gives "12345.68".
QString FloatPerSQL(double x);
// Every occurrence of vecchio, from left to right, replaced by nuovo (inserted text is not
// searched again; an empty vecchio changes nothing). Changes testo and returns it.
QString SostituisciTutto(QString& testo, const QString& vecchio, const QString& nuovo);
// Cuts the first word (up to a blank, "+" or "|") off testo; testo keeps the rest, trimmed.
void EstraiParola(QString& testo, QString& parola);
// Cuts the first field (up to sep) off testo; the field and the rest are trimmed.
void EstraiCampo(QString& testo, QChar sep, QString& campo);
// testo trimmed, keeping only the characters that occur in ammessi.
QString FiltraCaratteri(const QString& testo, const QString& ammessi);
