/*
 * Works out what kind of price list a path holds, and reads single lines out of files or archives
 * to decide. IdentificaListino checks the extension first. It judges a folder by its entry names,
 * and a zip by the path and by member names got through ElencoFileZip and TrovaFileInElenco. A
 * single-member archive is also judged by its first line, read by PrimaRiga through
 * LeggiRigaDaArchivio. That reader empties and refills a work folder on every call, so a call
 * deletes what the previous call with the same folder name left there.
 */
#include "update/UIdentificaListini.h"

#include "database/UDMQuillon.h"
#include "database/UFunzioniUtili_Sistema.h"
#include "database/UTextStream.h"
#include "platform/net/Zip.h"
#include "platform/sys/MessageDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// ".EXT" of a file name in upper case, empty without one.
QString EstensioneMaiuscola(const QString& nome) {
    // suffix() is the text after the last dot: "a.tar.gz" gives ".GZ".
    const QString suffisso = QFileInfo(nome).suffix();
    return suffisso.isEmpty() ? QString() : QLatin1Char('.') + suffisso.toUpper();
}

// A member or file name without its folder part (either separator).
QString SoloNome(const QString& nome) {
    // Both separators are handled, for archive members with '/' and Windows paths with '\':
    // "dir/LISTINO.TXT" gives "LISTINO.TXT".
    const qsizetype i = std::max(nome.lastIndexOf(QLatin1Char('/')), nome.lastIndexOf(QLatin1Char('\\')));
    return i >= 0 ? nome.mid(i + 1) : nome;
}

bool Contiene(const QStringList& elenco, const QString& testo) { return TrovaFileInElenco(elenco, testo, {}) >= 0; }

// The two extensions may belong to different members, as long as each member contains the name
// text.
bool Coppia(const QStringList& elenco, const QString& nome, const QString& ext1, const QString& ext2) {
    return TrovaFileInElenco(elenco, nome, ext1) >= 0 && TrovaFileInElenco(elenco, nome, ext2) >= 0;
}

// Character at a position from 1; blank beyond the end of the line.
QChar Posizione(const QString& riga, int pos) {
    // A 120-character line reads position 124 as a blank, so the comma test on it fails.
    return pos >= 1 && pos <= riga.size() ? riga.at(pos - 1) : QLatin1Char(' ');
}

QString PrimaRiga(const QString& percorso) {
    QString riga;
    // No name or extension is given, so the first file in sorted order is read: for a one-member
    // archive, that member.
    LeggiRigaDaArchivio(QStringLiteral("TEMP"), percorso, 1, QString(), QString(), riga);
    return riga;
}

} // namespace

int TrovaFileInElenco(const QStringList& elenco, const QString& nome, const QString& ext) {
    const QString n = nome.toUpper();
    const QString e = ext.toUpper();
    if (n.isEmpty() && e.isEmpty()) return -1;
    for (int i = 0; i < elenco.size(); ++i) {
        const QString voce = SoloNome(elenco.at(i)).toUpper();
        if (!e.isEmpty()) {
            // With an extension the name text is optional: ("", ".TXT") finds the first .TXT
            // member.
            if (EstensioneMaiuscola(voce) == e && (n.isEmpty() || voce.contains(n))) return i;
        } else if (voce.contains(n)) {
            return i;
        }
    }
    return -1;
}

void ElencoFileZip(const QString& percorso, QStringList& elenco) {
    elenco.clear();
    const QFileInfo fi(percorso);
    if (!fi.isFile() || EstensioneMaiuscola(percorso) != QLatin1String(".ZIP")) return;
    QString errore;
    const QStringList membri = kv::zip::list(percorso, &errore);
    // A non-empty error text counts as failure even if some members were listed.
    if (!errore.isEmpty()) {
        kv::MessageDlg(QStringLiteral("Impossibile aprire il file compresso."), kv::MsgType::Error, kv::mbOK);
        return;
    }
    for (const QString& m : membri)
        if (!m.endsWith(QLatin1Char('/'))) elenco.append(m);
}

QString CartellaLavoroIdentifica(const QString& nomeCartella) {
    QString base = DMQuillon ? DMQuillon->CartellaTemporanea : QString();
    // The process id in the name keeps concurrent processes apart.
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/kelvara-identifica-") +
               QString::number(QCoreApplication::applicationPid());
    while (base.size() > 1 && (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\')))) base.chop(1);
    return base + QLatin1Char('/') + nomeCartella;
}

void LeggiRigaDaArchivio(const QString& nomeCartella, const QString& percorso, int n, const QString& ext,
                         const QString& nome, QString& riga) {
    // The work folder is a plain name under the temporary folder, never a path of its own.
    if (nomeCartella.isEmpty() || nomeCartella.contains(QLatin1Char('/')) || nomeCartella.contains(QLatin1Char('\\')) ||
        nomeCartella == QLatin1String(".") || nomeCartella == QLatin1String(".."))
        return;
    const QString cartella = CartellaLavoroIdentifica(nomeCartella);
    // Earlier contents are removed so that only this source's files are found below.
    if (QFileInfo(cartella).isDir()) CancellaCartella(cartella);
    QDir().mkpath(cartella);
    if (QFileInfo(cartella).isDir()) {
        if (EstensioneMaiuscola(percorso) == QLatin1String(".ZIP")) {
            if (!QFileInfo(percorso).isFile()) return;
            kv::zip::extractAll(percorso, cartella); // errors ignored: what was written is read
        } else {
            const QString copia = cartella + QLatin1Char('/') + QFileInfo(percorso).fileName();
            // QFile::copy does not overwrite an existing file, so any earlier copy goes first.
            QFile::remove(copia);
            QFile::copy(percorso, copia);
        }
    }
    riga.clear();
    // With n of 0 or less the source is still extracted, but the line stays empty.
    if (n <= 0) return;
    // Members kept in subfolders of the archive count as well.
    QStringList files;
    QDirIterator it(cartella, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next());
    // Sorted so that "the first file" does not depend on the directory's listing order.
    files.sort();
    int indice = files.isEmpty() ? -1 : 0;
    if (!nome.isEmpty() || !ext.isEmpty()) indice = TrovaFileInElenco(files, nome, ext);
    if (indice < 0) return;
    try {
        TTextStream ts(files.at(indice));
        int lette = 0;
        QString ultima;
        // With n=3 on a two-line file, lette ends at 2 and the line stays empty.
        while (lette < n && !ts.Eof()) {
            ultima = ts.ReadLn();
            ++lette;
        }
        if (lette == n) riga = ultima;
    } catch (...) {
        riga.clear();
    }
}

int IdentificaListino(const QString& percorso) {
    const QString ext = EstensioneMaiuscola(SoloNome(percorso));
    // A path with no extension is taken as a folder.
    if (ext.isEmpty()) {
        const QDir dir(percorso);
        if (!QFileInfo(percorso).isDir() || !dir.isReadable()) return 0;
        const QStringList voci = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        int codice = 0;
        // The later test wins: a folder holding all three names gives 5.
        if (Contiene(voci, QStringLiteral("MAMG0"))) codice = 4;
        if (Contiene(voci, QStringLiteral("ANAGA00")) && Contiene(voci, QStringLiteral("SCONT00"))) codice = 5;
        return codice;
    }
    if (ext == QLatin1String(".AN6")) return 100;
    if (ext == QLatin1String(".XLS")) return 1000;
    if (ext == QLatin1String(".TXT")) return 2000;
    // Decided by extension alone; the file is not opened.
    if (ext != QLatin1String(".ZIP")) return 0;

    QStringList membri;
    ElencoFileZip(percorso, membri);
    const QString p = percorso.toUpper();
    int codice = 0;
    // "LISTINOMP" anywhere in the path, folder names included, gives 1.
    if (p.contains(QLatin1String("LISTINOMP")) ||
        (Contiene(membri, QStringLiteral("LISTINOMP")) && Contiene(membri, QStringLiteral("FORNITORIMP"))))
        codice = 1;
    if (codice == 0 && Coppia(membri, QStringLiteral("LISTINO"), QStringLiteral(".TXT"), QStringLiteral(".SCH")))
        codice = 10;
    // No codice==0 guard: "GARVE" in the path gives 2 even over 1 or 10.
    if (p.contains(QLatin1String("GARVE"))) codice = 2;
    if (codice == 0 && Coppia(membri, QStringLiteral("GARVE"), QStringLiteral(".AGG"), QStringLiteral(".SCO")))
        codice = 2;
    if (codice == 0 && membri.size() == 1) {
        const QString riga = PrimaRiga(percorso);
        if (Posizione(riga, 116) == QLatin1Char(',') && Posizione(riga, 124) == QLatin1Char(',')) codice = 3;
    }
    if (codice == 0 && Contiene(membri, QStringLiteral("TOMBRA")) && Contiene(membri, QStringLiteral("SCONTI")))
        codice = 6;
    // A lone "LISTINO.TXT" member matches here and gives 6.
    if (codice == 0 && (TrovaFileInElenco(membri, QStringLiteral("LIST"), QStringLiteral(".CSV")) >= 0 ||
                        TrovaFileInElenco(membri, QStringLiteral("LIST"), QStringLiteral(".TXT")) >= 0))
        codice = 6;
    if (codice == 0 && membri.size() == 1) {
        // Reads the archive again; the work folder is emptied and refilled.
        const QString riga = PrimaRiga(percorso);
        // A short or empty first line reads as blank at these positions, so it passes, including
        // when the member could not be read.
        if ((riga.mid(0, 15) + Posizione(riga, 63)).trimmed().isEmpty()) codice = 11;
    }
    if (codice == 0) {
        for (const QString& m : membri) {
            // The last test: a ".AN6" member anywhere in the archive.
            if (EstensioneMaiuscola(SoloNome(m)).trimmed() == QLatin1String(".AN6")) {
                codice = 100;
                break;
            }
        }
    }
    return codice;
}
