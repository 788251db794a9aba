#pragma once
// The connection settings file CFGDB.txt and the connect-retry-stop sequence.
//
// CFGDB.txt (an ini file in the program folder) has two sections:
//  - "Listini": every key becomes one connection parameter, in file order
//    (Database, User_Name, Password, DriverID, Protocol, Server, Port, InstanceName,
//    ConnectTimeout, ...);
//  - "Generale": a non-empty value of "User_Name", "Password", "Protocol", "Server", "DriverID"
//    or "InstanceName" replaces (or adds) the parameter of that name.
// The connection is embedded (the Firebird engine inside the process, a file path) unless a
// "Protocol" parameter is present after the two sections are put together; then it goes through
// the client library to "Server", giving up when the server does not answer within
// "ConnectTimeout" seconds (default 5).
//
// The file is read as UTF-8 when it has a byte-order mark or is valid UTF-8 with non-ASCII
// bytes, otherwise as Windows-1252 (as the Windows program writes it); it is written in
// Windows-1252 when every character fits, otherwise in UTF-8 with a byte-order mark (a program
// folder such as "/home/łukasz/Kelvara").
//
// The default password is a setting of the installation: the environment variable
// KELVARA_DB_PASSWORD, shipped value "quorvelta".
#include "platform/data/SqlDatabase.h"
#include "platform/text/IniFile.h"
#include <QString>
#include <functional>
#include <stdexcept>

namespace kelvara {

inline constexpr const char* kPasswordSpedita = "quorvelta";
QString PasswordPredefinita();

// The encoding of CFGDB.txt (see above); every reader and writer of the file opens it so.
inline constexpr kv::IniEncoding kCodificaCFGDB = kv::IniEncoding::Win1252OrUtf8;

// The default database: <prgdir>/Archivio/Quillon.FDB, inside the host library
// <prgdir>/Quillon.FDB; when the chosen file does not exist, <prgdir>/Quillon.FDB in either case.
QString DatabasePredefinito(const QString& prgdir, bool dentroDll);

// Writes the default keys into a section (created when missing): User_name, Password, DriverID,
// InstanceName, then Database when `database` is not empty. Nothing with an empty section name.
// cancella: an existing section is erased first. Errors are swallowed.
void ScriviIniConnessione(const QString& file, const QString& sezione, const QString& database, bool cancella);

// The parameters the file gives (section, then the overrides of "Generale"); false when the
// file is not found (the name as given, else in the executable's folder).
bool ParametriDaIni(const QString& file, const QString& sezione, kv::SqlParams& out);
// Fills the connection from the file and opens it; true when it is open afterwards. A relative
// Database of the embedded engine is taken from the settings file's folder (the program folder).
bool ConnettiDaIni(kv::SqlDatabase& conn, const QString& file, const QString& sezione);

// Raised inside the host library when no connection can be made; the text says why.
class ErroreConnessione : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline const QString kMessaggioConnessioneFallita =
    QStringLiteral("Impossibile connettersi al DB.\rL'applicazione verrà arrestata.");
// The process or the system has no descriptors or memory left: the settings are not at fault.
inline const QString kMessaggioRisorseEsaurite =
    QStringLiteral("Impossibile connettersi al DB: il sistema non ha più file aperti o memoria disponibili.\r"
                   "Le impostazioni del database non sono state modificate.");
inline const QString kMessaggioDatabaseInUso =
    QStringLiteral("Kelvara è già in esecuzione o il database è in uso da un altro programma.");
// The server (as the settings name it) that did not answer; `secondi` > 0 when it gave no
// answer within that time, 0 when it refused or could not be reached; the settings file; the
// database as the settings name it (named beside the server, or in its place when the server is
// named only inside it: "host/port:path" without a protocol).
QString MessaggioServerNonRisponde(const QString& server, int secondi, const QString& file,
                                   const QString& database = QString());
// The defaults were written in place of unusable settings (`motivo`: the answer that showed them
// wrong); the old file is kept in `copia`.
QString MessaggioImpostazioniPredefinite(const QString& file, const QString& copia, const QString& motivo = QString());
// The settings file cannot be written: its folder (the program folder) is named, with the
// system's reason when `errore` is given.
QString MessaggioCartellaNonScrivibile(const QString& file, int errore = 0);
// A failure of the disk, the engine or the machine (`motivo`, in Italian): the settings file
// was not touched.
QString MessaggioGuastoConnessione(const QString& motivo, const QString& file);
// The settings file exists and cannot be read.
QString MessaggioImpostazioniIlleggibili(const QString& file, int errore);

// The value of "Database" written for `database` into the settings file `file`: the path itself,
// or, when it holds a line end (a program folder named so), the path from the file's folder.
QString ValoreDatabase(const QString& file, const QString& database);

// What ends the program when no connection can be made (default: the process exits at once
// with code 1). Tests replace it to observe the stop; returns the previous hook.
using TerminaProcesso = std::function<void()>;
TerminaProcesso setTerminaProcesso(TerminaProcesso hook);

// The data module's connect sequence. Settings that exist and cannot be read stop it at once,
// naming the file. The defaults are written when the file is missing (when they cannot be, the
// stop, naming the folder); then the first attempt. When it fails, the engine's answer decides
// (kv::fb::AttachFailure):
//  - only the answers that mean the settings are wrong (no such database file, a file that is
//    not a database, a user or password the server refuses, a server name that cannot be found,
//    no database named): unless the two sections already hold the default values (compared as
//    values: key case, key order and line ends do not count), the user's file is kept as
//    CFGDB.txt.bak (a backup holding other settings is never overwritten: the copy then goes to
//    CFGDB.txt.bak.2, .bak.3, ...), both sections are reset to the defaults, the second attempt
//    is made and the user is told why (MessaggioImpostazioniPredefinite). When that fails too,
//    its reason decides as here, and otherwise kMessaggioConnessioneFallita with the reason and
//    the stop;
//  - the database is in use by another process (Firebird's lock error): kMessaggioDatabaseInUso;
//  - the server did not answer or refused: MessaggioServerNonRisponde; no other database is
//    opened;
//  - the attach was interrupted (the client library shut down by a termination signal): the
//    program ends at once with status 0 and no message;
//  - the process ran out of descriptors or memory: kMessaggioRisorseEsaurite;
//  - any other failure, of the disk, the engine or the machine (an input/output error, a
//    read-only file system, the engine's lock folder, its configuration, ...):
//    MessaggioGuastoConnessione with the reason in Italian and the file or folder it concerns.
// In all but the first case the stop follows and CFGDB.txt is not touched. A file that cannot
// be kept or written is never said to be: the stop then names the folder that cannot be written
// (MessaggioCartellaNonScrivibile, judged by a real attempt), as it does whenever the program
// folder is not writable.
// Inside the host library (dentroDll) the stop is an ErroreConnessione with the reason, and no
// message box is shown for a failure. In the program the message is a warning and the stop hook
// runs (after which, should the hook return, false is answered).
// tentativi (optional) receives the number of attempts made.
bool ConnettiConRitentativo(kv::SqlDatabase& conn, const QString& prgdir, const QString& file,
                            const QString& sezione, bool dentroDll, int* tentativi = nullptr);

} // namespace kelvara
