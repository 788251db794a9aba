// Italian sentences for the engine's English messages.
#include "platform/sys/MessaggiMotore.h"

namespace kv {
namespace {

// Pairs an English piece of an engine message with the Italian sentence shown for it; kVoci is
// scanned in order, so its sequence decides which sentence a text gets.
struct Voce {
    const char* motore; // a piece of the engine's message
    // Stored as UTF-8 bytes (it holds accented letters), which is why fraseMotore builds the
    // result with QString::fromUtf8.
    const char* frase;
};

// The specific messages before the general ones: the first piece found decides.
const Voce kVoci[] = {
    {"violation of PRIMARY or UNIQUE KEY constraint", "Esiste già un elemento con lo stesso codice: il dato non è stato registrato."},
    {"attempt to store duplicate value", "Esiste già un elemento con lo stesso codice: il dato non è stato registrato."},
    {"violation of FOREIGN KEY constraint", "Il dato è collegato ad altri dati dell'archivio: l'operazione non è stata eseguita."},
    {"lock conflict on no wait transaction", "Il dato è in uso da un'altra operazione: riprovare più tardi."},
    {"update conflicts with concurrent update", "Il dato è in uso da un'altra operazione: riprovare più tardi."},
    {"deadlock", "Il dato è in uso da un'altra operazione: riprovare più tardi."},
    {"object in use", "L'elemento è in uso da un'altra operazione: riprovare più tardi."},
    {"validation error for column", "Un valore non è ammesso per il suo campo: il dato non è stato registrato."},
    {"string right truncation", "Un testo è più lungo di quanto il campo ammette: il dato non è stato registrato."},
    {"numeric overflow", "Un numero è più grande di quanto il campo ammette: il dato non è stato registrato."},
    {"arithmetic exception", "Un valore è fuori dai limiti del suo campo: il dato non è stato registrato."},
    {"conversion error from string", "Un valore non è nel formato atteso: il dato non è stato registrato."},
    {"Table unknown", "L'archivio non contiene una tabella richiesta."},
    {"Column unknown", "L'archivio non contiene un campo richiesto."},
    {"Unable to complete network request", "Il collegamento con il server dell'archivio non è riuscito."},
    {"connection lost", "Il collegamento con l'archivio si è interrotto."},
    {"connection shutdown", "Il collegamento con l'archivio si è interrotto."},
    {"Connection rejected", "Il server dell'archivio ha rifiutato il collegamento."},
    {"Your user name and password are not defined", "Il server dell'archivio ha rifiutato utente o password."},
    {"I/O error", "Impossibile leggere o scrivere il file dell'archivio."},
    {"Error while trying to open file", "Impossibile aprire il file dell'archivio."},
    {"is not a valid database", "Il file indicato non è un archivio valido."},
    {"database file appears corrupt", "Il file dell'archivio risulta danneggiato."},
    {"Database not open", "L'archivio non è aperto."},
    {"Firebird driver (QIBASE) not available", "Il componente di accesso all'archivio non è installato."},
    {"unsuccessful metadata update", "La struttura dell'archivio non è stata modificata."},
    {"Dynamic SQL Error", "L'archivio ha rifiutato l'operazione."},
    {"Statement failed", "L'archivio ha rifiutato l'operazione."},
    {"SQL error code", "L'archivio ha rifiutato l'operazione."},
};

} // namespace

QString fraseMotore(const QString& text) {
    // Case-insensitive substring search over the whole text, first entry wins: a text containing
    // both "deadlock" and "Statement failed" gets the lock sentence, because "deadlock" comes
    // earlier in kVoci.
    for (const Voce& v : kVoci)
        if (text.contains(QLatin1String(v.motore), Qt::CaseInsensitive)) return QString::fromUtf8(v.frase);
    // No piece occurs anywhere in the text, so the caller gets an empty QString.
    return {};
}

QString conFraseMotore(const QString& text) {
    // Only a raw engine message: one that begins with the engine's words. A text that begins
    // with words of its own (an Italian sentence before the engine's detail) is left as it is.
    const QString inizio = text.trimmed();
    // Only the start of the trimmed text is tested here, while fraseMotore searches the whole
    // text, so "Statement failed ... violation of FOREIGN KEY constraint" is raw because of its
    // first words but gets the foreign-key sentence.
    bool grezzo = false;
    // There is no early break; any entry matching at the start makes the text raw.
    for (const Voce& v : kVoci)
        if (inizio.startsWith(QLatin1String(v.motore), Qt::CaseInsensitive)) grezzo = true;
    // The original text is returned, leading and trailing spaces included, not the trimmed copy.
    if (!grezzo) return text;
    // A raw text always contains the piece it starts with, so fraseMotore is never empty here; the
    // two CR LF pairs make the blank line, which consoleText turns into line feeds on standard
    // error.
    return fraseMotore(text) + QStringLiteral("\r\n\r\n") + text;
}

} // namespace kv
