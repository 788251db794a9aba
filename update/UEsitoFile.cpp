/*
 * Keeps the line counts that one import gathers for one file and turns them into a verdict and an
 * error text; it also holds two field checks. Riga and Scartata feed the counters while the file
 * is read, and Sostituisce and Messaggio read them afterwards.
 */
#include "update/UEsitoFile.h"

namespace kelvara {

TEsitoFile::TEsitoFile(QString nome, GenereRiga genere, QString chi)
    : Nome(std::move(nome)), Genere(genere), Chi(std::move(chi)) {}

// Each line of the layout counts once; a line not of what the file must hold also counts as
// skipped.
void TEsitoFile::Riga(bool richiesta) {
    ++RigheTracciato;
    if (richiesta) ++RigheRichieste;
    else ++RigheSaltate;
}

bool TEsitoFile::Sostituisce() const {
    // For Tracciato any line of the layout is enough; for the other kinds only lines of what the
    // file must hold count.
    return Genere == GenereRiga::Tracciato ? RigheTracciato > 0 : RigheRichieste > 0;
}

QString TEsitoFile::Messaggio() const {
    if (Sostituisce()) return {};
    QString motivo;
    const QString chi = Chi.trimmed();
    // With no line of the layout the generic reason applies, whatever the kind.
    if (RigheTracciato == 0) {
        motivo = QStringLiteral("nessuna riga nel tracciato previsto");
    } else {
        switch (Genere) {
        case GenereRiga::Listino: motivo = QStringLiteral("nessuna riga del listino ") + chi; break;
        case GenereRiga::Marca: motivo = QStringLiteral("nessun articolo della marca ") + chi; break;
        case GenereRiga::Produttore: motivo = QStringLiteral("nessun articolo del produttore ") + chi; break;
        case GenereRiga::Articolo: motivo = QStringLiteral("nessun articolo"); break;
        case GenereRiga::Tracciato: break;
        }
    }
    // trimmed() drops the trailing blank that an empty Chi leaves after "listino ".
    QString testo = (Nome.isEmpty() ? QString() : Nome + QStringLiteral(": ")) + motivo.trimmed();
    if (RigheSaltate > 0) testo += QStringLiteral(" (%1 righe scartate)").arg(RigheSaltate);
    return testo;
}

bool CampoNumericoValido(const QString& campo) {
    const QString t = campo.trimmed();
    bool cifra = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // "1.234,5" passes. "." alone fails for lack of a digit, "1-2" fails because the sign is
        // not first, and a blank field passes.
        if (c >= u'0' && c <= u'9') cifra = true;
        else if (c == u'.' || c == u',') continue;
        else if ((c == u'-' || c == u'+') && i == 0) continue;
        else return false;
    }
    return t.isEmpty() || cifra;
}

bool CampoCodiceValido(const QString& campo) {
    const QString t = campo.trimmed();
    if (t.isEmpty()) return false;
    // Codes carry letters, digits, blanks and punctuation ("3P+N", "H4703/16", "S 201"); markup
    // and control characters belong to no code.
    for (QChar c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"<>{}=\"").contains(c)) return false;
    return true;
}

} // namespace kelvara
