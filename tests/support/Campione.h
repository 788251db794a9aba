#pragma once
// A small, plausible sample of what the two servers publish, to try the program with and to test
// it against: five makers of electrical material with about three hundred articles (breakers,
// wiring devices, cables, LED lamps, conduits and boxes), written in the layouts the importers
// read.
//
// Under the folder given to ScriviCampione:
//   grossista/lis/<edition>/   the wholesaler's files of each wholesaler edition: "MARCA.txt",
//                              "LISTINO.TXT", the discount and net-price files of the list code
//                              "L1" ("JO00000.txt", "JPN000000.txt") and of the customer "C001"
//                              ("JOC001.txt", "JPNC001.txt"), one "VOVAZ" + brand + ".txt" each;
//   produttore/Downloads/orviklis/Metel2/
//                              the maker's Metel archives: "aziendemetelzip.zip" (holding
//                              "Aziende_Met.xls") and one code + "ZIP.zip" per maker.
// So "<address>/grossista" and "<address>/produttore" are the two server settings.
//
// The same definitions make the files (the tool kelvara_sample, behind scripts/sample-server)
// and tell the tests what to expect.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kvtest {

struct ArticoloCampione {
    QString codice;           // the maker's code (at most 16 characters, the Metel width)
    QString descrizione;      // the wholesaler's description (at most 40)
    QString descrizioneMetel; // the maker's description (at most 50)
    QString um;               // "PZ" or "MT"
    int confezione = 1;       // pieces or metres in a package: the list multiple
    double prezzo = 0;        // list price of one piece or metre
    QString ean;              // 13 digits, valid check digit
    QString classe;           // discount class (the Metel discount family)
    QString famiglia;         // its description
    QString articolo;         // the wholesaler's 9-digit article number
    QString stato;            // the wholesaler's state code ("01", "02" or empty)
};

struct MarcaCampione {
    QString marca;      // the wholesaler's brand code (2)
    QString metel;      // the Metel manufacturer code (3)
    QString ragsoc;     // company name
    QString produttore; // producer code of the discount files (6)
    int giorni = 0;     // the newest list is this many days older than the sample
    QList<ArticoloCampione> articoli;
};

// The customer code and the list code whose discounts the sample carries.
inline const QString kClienteCampione = QStringLiteral("C001");
inline const QString kListinoCampione = QStringLiteral("L1");
// The two servers' folders under the sample's folder.
inline const QString kCartellaGrossista = QStringLiteral("grossista");
inline const QString kCartellaProduttore = QStringLiteral("produttore");

const QList<MarcaCampione>& MarcheCampione();
// The article of a code (brand code or Metel code, then the maker's code); null when none.
const ArticoloCampione* ArticoloDelCampione(const QString& sigla, const QString& codice);
// The date of a maker's newest list in a sample written on `oggi`.
QDate DataListinoCampione(const MarcaCampione& m, const QDate& oggi);
// The check digit of an EAN-13 from its first twelve digits.
QChar CifraControlloEAN(const QString& dodiciCifre);

// Writes the sample under `cartella` (made when missing); files already there are replaced.
// Answers what went wrong, empty when every file was written.
QString ScriviCampione(const QString& cartella, const QDate& oggi = QDate::currentDate());

} // namespace kvtest
