#pragma once
// Generated files of the wholesaler's server for tests: fixed-width lines of the brand list,
// the list dates, the discount and net-price files and the brand price files, written as
// Windows-1252 with CR LF. Each line builder places its fields at their positions (from 1),
// left-aligned and cut to their widths.
#include <QString>
#include <QStringList>

namespace kvtest {

// A line of blanks with the fields placed: {position, width, value}.
struct CampoFisso {
    int da;
    int larghezza;
    QString valore;
};
QString RigaFissa(const QList<CampoFisso>& campi, int lunghezza = 0);

// "MARCA.txt": brand code (2), Metel code (3), company name (50), producer code (6).
QString RigaMarca(const QString& marca, const QString& metel, const QString& ragsoc, const QString& produttore);
// "LISTINO.TXT": producer code (6), year (4), month (2), day (2), as texts.
QString RigaDataListino(const QString& produttore, const QString& anno, const QString& mese, const QString& giorno);
// "JO00000.txt" / "JO" + customer: producer (6), class (2), list code (2), customer (10),
// description (40), five discounts (5 each, "." decimal point).
QString RigaSconto(const QString& produttore, const QString& classe, const QString& lis, const QString& cliente,
                   const QString& descrizione, const QStringList& sconti);
// "JPN000000.txt" / "JPN" + customer: article number (9), customer (10), list code (2), net
// price (14, decimal comma), multiple (5), flag (1).
QString RigaPrezzoNetto(const QString& articolo, const QString& cliente, const QString& lis, const QString& prezzo,
                        const QString& molt, const QString& flag = QString());

// One line of a brand price file ("VOVAZ" + brand + ".txt").
struct ArticoloBrenti {
    QString articolo;    // 9
    QString marca;       // 2
    QString metel;       // 3
    QString codice;      // 20
    QString descrizione; // 40
    QString produttore;  // 6
    QString classe;      // 2
    QString prezzo;      // 14, "1.234,50"
    QString multiplo = QStringLiteral("1");  // 5
    QString iva = QStringLiteral("22");      // 4
    QString um = QStringLiteral("PZ");       // 2
    QString minimo = QStringLiteral("1");    // 5
    QString ean;         // 13
    QString stato = QStringLiteral("01");    // 2
};
QString RigaArticoloBrenti(const ArticoloBrenti& a);
// n generated articles of a brand (article numbers "9" + 8 digits, codes "ART" + number).
QStringList ArticoliBrentiGenerati(const QString& marca, const QString& produttore, const QString& classe, int n);

// Writes the lines as Windows-1252 with CR LF (the folder is made). False on a write error.
bool ScriviFileBrenti(const QString& path, const QStringList& righe);

} // namespace kvtest
