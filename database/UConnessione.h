#pragma once
// The connection settings file CFGDB.txt and the connect-retry-stop sequence.
//
// CFGDB.txt (an ini file in the program folder) has two sections:
//  - "Listini": every key becomes one connection parameter, in file order
//    (Database, User_Name, Password, DriverID, Protocol, Server, Port, InstanceName, ...);
//  - "Generale": a non-empty value of "User_Name", "Password", "Protocol", "Server", "DriverID"
//    or "InstanceName" replaces (or adds) the parameter of that name.
// The connection is embedded (the Firebird engine inside the process, a file path) unless a
// "Protocol" parameter is present after the two sections are put together; then it goes through
// the client library to "Server".
//
// The default password is a setting of the installation: the environment variable
// KELVARA_DB_PASSWORD, shipped value "quorvelta".
#include "platform/data/SqlDatabase.h"
#include <QString>
#include <functional>
#include <stdexcept>

namespace kelvara {

inline constexpr const char* kPasswordSpedita = "quorvelta";
QString PasswordPredefinita();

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
// Fills the connection from the file and opens it; true when it is open afterwards.
bool ConnettiDaIni(kv::SqlDatabase& conn, const QString& file, const QString& sezione);

// Raised inside the host library when no connection can be made.
class ErroreConnessione : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline const QString kMessaggioConnessioneFallita =
    QStringLiteral("Impossibile connettersi al DB.\rL'applicazione verrà arrestata.");

// What ends the program when no connection can be made (default: the process exits at once
// with code 1). Tests replace it to observe the stop; returns the previous hook.
using TerminaProcesso = std::function<void()>;
TerminaProcesso setTerminaProcesso(TerminaProcesso hook);

// The data module's connect sequence: defaults written when the file is missing; first attempt;
// on failure the user's file is kept as CFGDB.txt.bak, both sections are reset to the defaults
// and a second attempt is made; when that fails too: inside the host library (dentroDll) an
// ErroreConnessione is thrown, in the program the warning above is shown and the stop hook runs
// (after which, should the hook return, false is answered).
// tentativi (optional) receives the number of attempts made.
bool ConnettiConRitentativo(kv::SqlDatabase& conn, const QString& prgdir, const QString& file,
                            const QString& sezione, bool dentroDll, int* tentativi = nullptr);

} // namespace kelvara
