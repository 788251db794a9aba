#pragma once
// UIdentificaListini: tells which kind of price list a dropped file, folder or zip archive is,
// from its extension, the names of the folder's files or the archive's members and, for an
// archive of one member, that member's first line. The answer is a CodiceFormatoListino:
//
//    0  nothing recognised (or a folder that cannot be listed)
//    1  wholesaler list "LISTINOMP" + "FORNITORIMP"      2  "GARVE" ... ".AGG" + ".SCO"
//    3  one member, "," at positions 116 and 124          4  folder with a "MAMG0" file
//    5  folder with "ANAGA00" and "SCONT00" files         6  "TOMBRA" + "SCONTI", or "LIST" ... ".CSV"/".TXT"
//   10  "LISTINO" ... ".TXT" + "LISTINO" ... ".SCH"        11  one member, blank at positions 1-15 and 63
//  100  ".AN6" file or member                            1000 ".XLS" file     2000 ".TXT" file
//
// Names, texts and extensions are compared in upper case; a member's name without its folder.
#include <QString>
#include <QStringList>

// Index of the first name (compared without its folder) that has the extension (with its dot,
// e.g. ".SCH") and contains the name text; with no extension, the first that contains the text.
// -1 when none matches, and always when both are empty.
int TrovaFileInElenco(const QStringList& elenco, const QString& nome, const QString& ext);

// Fills the list with the member names of a ".ZIP" archive (folder entries left out). An archive
// that cannot be read shows "Impossibile aprire il file compresso." and leaves the list empty.
void ElencoFileZip(const QString& percorso, QStringList& elenco);

// Line n (from 1) of one member of a file or archive: the work folder CartellaLavoroIdentifica
// (nomeCartella) is emptied, the archive extracted (or the file copied) into it, and the file
// found by name text and extension (when either is given; else the first file) is read. The line
// is empty when there is no such file or it has fewer than n lines. A missing archive leaves the
// line as it was.
void LeggiRigaDaArchivio(const QString& nomeCartella, const QString& percorso, int n, const QString& ext,
                         const QString& nome, QString& riga);

// The work folder of a name: under the data module's temporary folder, or under a folder of
// this process in the system's temporary folder when there is no data module.
QString CartellaLavoroIdentifica(const QString& nomeCartella);

// The CodiceFormatoListino of a path.
int IdentificaListino(const QString& percorso);
