#pragma once
// What one downloaded file yielded, and whether it may replace the data it stands for.
//
// An update replaces stored data only with data of its own kind: a web page served in place of
// a price file, a file of another brand or maker, or a file with its header alone replaces
// nothing. Each import counts its lines here while it reads them: the lines of the file's
// layout, of those the lines of what the file must hold (the user's list code, the brand, the
// maker, an article with a partition), and the lines it skipped. Only a file with at least one
// line of what it must hold replaces the earlier rows and takes a date; otherwise the import
// fails with Messaggio(), which names the file.
#include <QString>

namespace kelvara {

// What kind of lines a file must yield to replace the stored data.
enum class GenereRiga {
    Tracciato,  // any line of its layout (the customer's discount and net-price files, the
                // general net-price file: a list code may have no net price of its own)
    Listino,    // lines of the user's list code (the general discount file)
    Marca,      // articles of one brand (a brand price file)
    Produttore, // articles of one maker (a Metel file)
    Articolo,   // articles of a code that has a partition (a special list, a yearly set)
};

class TEsitoFile {
public:
    TEsitoFile() = default;
    // nome: the file as the user knows it (the server's name); chi: the list code, brand or
    // maker the file must hold (shown in the message).
    TEsitoFile(QString nome, GenereRiga genere, QString chi = {});

    // A line of the layout; `richiesta`: also of what the file must hold. A line of the layout
    // that is not (another list code, brand or maker) counts as skipped too.
    void Riga(bool richiesta = true);
    // A line that is not of the layout (too short for its key fields, a web page, a fragment).
    void Scartata() { ++RigheSaltate; }

    // True when the file yielded at least one line of what it must hold.
    bool Sostituisce() const;
    // Why the file replaces nothing ("JO00000.txt: nessuna riga del listino L1 (3 righe
    // scartate)"); empty when it does.
    QString Messaggio() const;

    QString Nome;
    GenereRiga Genere = GenereRiga::Tracciato;
    QString Chi;
    qint64 RigheTracciato = 0; // lines of the layout
    qint64 RigheRichieste = 0; // of those, lines of what the file must hold
    qint64 RigheSaltate = 0;   // lines not stored: not of the layout, or of another list, brand, maker
};

// A text of digits with "." and "," (and a sign) or blank: a number field of the wholesaler's
// and the maker's layouts as they write it. Letters or markup are not.
bool CampoNumericoValido(const QString& campo);
// A code field of a fixed-width layout: not blank, and no markup ("<", ">", "{", "}", "=", a
// double quote) or control character in it, as there is in a web page served in a file's place.
bool CampoCodiceValido(const QString& campo);

} // namespace kelvara
