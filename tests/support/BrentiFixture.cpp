/*
 * Builds fixed-width text records, places each field at its 1-based column, cut or padded with
 * spaces, and writes the lines to a file. RigaFissa does the placing; the other Riga functions
 * give each record kind its column layout, and ArticoliBrentiGenerati numbers n article lines from
 * 1. ScriviFileBrenti creates the folder, encodes each line in Windows-1252 and ends every line,
 * the last included, with CR LF.
 */
#include "tests/support/BrentiFixture.h"

#include "platform/text/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvtest {

// The line is as long as `lunghezza` or the furthest field end, whichever is larger. {16, 2,
// "ABC"} puts "AB" in columns 16-17, giving 17 characters when lunghezza is 0. Where fields
// overlap, the later one overwrites.
QString RigaFissa(const QList<CampoFisso>& campi, int lunghezza) {
    int n = lunghezza;
    for (const CampoFisso& c : campi) n = std::max(n, c.da - 1 + c.larghezza);
    QString riga(n, u' ');
    for (const CampoFisso& c : campi)
        riga.replace(c.da - 1, c.larghezza, c.valore.left(c.larghezza).leftJustified(c.larghezza, u' '));
    return riga;
}

QString RigaMarca(const QString& marca, const QString& metel, const QString& ragsoc, const QString& produttore) {
    return RigaFissa({{1, 15, QStringLiteral("XXXXXXXXXXXXXXX")}, {16, 2, marca}, {18, 3, metel}, {21, 50, ragsoc}, {71, 6, produttore}});
}

QString RigaDataListino(const QString& produttore, const QString& anno, const QString& mese, const QString& giorno) {
    return RigaFissa({{1, 6, produttore}, {7, 4, anno}, {11, 2, mese}, {13, 2, giorno}});
}

QString RigaSconto(const QString& produttore, const QString& classe, const QString& lis, const QString& cliente,
                   const QString& descrizione, const QStringList& sconti) {
    QList<CampoFisso> c = {{1, 6, produttore}, {7, 2, classe}, {9, 2, lis}, {11, 10, cliente}, {21, 40, descrizione}};
    // Five 5-column discount fields start at columns 61, 66, 71, 76 and 81. Missing ones stay
    // blank, and 85 is the end of the last.
    for (int i = 0; i < 5; ++i) c.append({61 + 5 * i, 5, sconti.value(i)});
    return RigaFissa(c, 85);
}

QString RigaPrezzoNetto(const QString& articolo, const QString& cliente, const QString& lis, const QString& prezzo,
                        const QString& molt, const QString& flag) {
    return RigaFissa({{1, 9, articolo}, {10, 10, cliente}, {20, 2, lis}, {22, 14, prezzo}, {36, 5, molt}, {41, 1, flag}}, 41);
}

QString RigaArticoloBrenti(const ArticoloBrenti& a) {
    return RigaFissa({{1, 9, a.articolo},
                      {10, 2, a.marca},
                      {12, 3, a.metel},
                      {15, 20, a.codice},
                      {35, 40, a.descrizione},
                      {75, 6, a.produttore},
                      {81, 2, a.classe},
                      {83, 14, a.prezzo},
                      {97, 5, a.multiplo},
                      {102, 4, a.iva},
                      {106, 2, a.um},
                      {108, 5, a.minimo},
                      {113, 13, a.ean},
                      {126, 2, a.stato}},
                     127);
}

// For i=7: article "900000007", code "ART7", price "17,07" and EAN "8000000000007" (13 digits).
// For i=100 the price is "20,00". The accented letters make the Windows-1252 encoding matter.
QStringList ArticoliBrentiGenerati(const QString& marca, const QString& produttore, const QString& classe, int n) {
    QStringList righe;
    for (int i = 1; i <= n; ++i) {
        ArticoloBrenti a;
        a.articolo = QStringLiteral("9%1").arg(i, 8, 10, QLatin1Char('0'));
        a.marca = marca;
        a.metel = QStringLiteral("M") + marca;
        a.codice = QStringLiteral("ART%1").arg(i);
        a.descrizione = QStringLiteral("ARTICOLO %1 àè").arg(i);
        a.produttore = produttore;
        a.classe = classe;
        a.prezzo = QStringLiteral("%1,%2").arg(10 + i % 90).arg(i % 100, 2, 10, QLatin1Char('0'));
        a.ean = QStringLiteral("80%1").arg(i, 11, 10, QLatin1Char('0'));
        righe << RigaArticoloBrenti(a);
    }
    return righe;
}

// Answers true only when every byte was written; a failed open or a short write answers false.
bool ScriviFileBrenti(const QString& path, const QStringList& righe) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray b;
    for (const QString& r : righe) b += kv::toWin1252(r) + "\r\n";
    return f.write(b) == b.size();
}

} // namespace kvtest
