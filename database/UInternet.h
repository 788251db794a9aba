#pragma once
// Internet helpers: joining paths, checking that an address answers, downloading a file and a
// zip archive, installing the companion importer tool.
//
// The desktop's URL cache and its "work offline" switch do not exist on this platform: every
// download goes to the server (with Cache-Control: no-store), CercaInCacheUrl finds nothing,
// ModoNonConnesso is false and ImpostaModoNonConnesso does nothing.
#include "platform/net/HttpClient.h"

#include <QString>
#include <functional>

// The companion importer: its executable, the folder of its own under the program folder, and
// its archive on the maker's server (with the detached signature at the same address + ".sig").
inline const char* const kQuendarExe = "OrvikLis_QUENDAREX_LIS.exe";
inline const char* const kQuendarCartella = "Quendar";
inline const char* const kQuendarZipPath = "/Downloads/orviklis/Quendar/Quendar.zip";

// The importer's own folder (the program folder + "/Quendar") and its executable there.
QString CartellaImportatore(const QString& cartellaProgramma);
QString FileImportatore(const QString& cartellaProgramma);

// The public key that verifies what is downloaded to run (the program's update, the importer,
// programs among the maker's messages): [Aggiornamento] ChiavePubblica of the configuration
// file, a path (relative ones from the program folder); default "Aggiornamento.pem" in the
// program folder.
QString ChiavePubblicaAggiornamenti();

// The folder (one trailing separator removed), "/", the name (one leading separator removed).
QString AccodaPercorso(const QString& cartella, const QString& nome);
// The part after the last character that is one of the delimiters; the whole text without one.
QString UltimoElemento(const QString& testo, const QString& delimitatori = QStringLiteral("/\\:"));

// The address as given when it names a scheme ("https://...", "ftp://..."); otherwise "http://" in front.
QString UrlConSchema(const QString& url);

// No URL cache here: always false, and the local file name is cleared.
bool CercaInCacheUrl(const QString& url, QString& fileLocale);
// No offline mode here: always false.
bool ModoNonConnesso();
// No offline mode here: nothing to set.
void ImpostaModoNonConnesso(bool nonConnesso);

// True when the address (given a scheme when it has none) finally answers 200 or 302 to HEAD or,
// when the server refuses HEAD (405, 501), to a GET that reads only the answer's head.
bool VerificaUrl(const QString& url);
// Downloads the address into the file (replaced only by a complete download). True on success.
bool ScaricaFileUrl(const QString& url, const QString& destinazione);
// Downloads a zip archive into the temporary folder, unpacks it into the folder (created when
// missing, existing files overwritten; an archive with a member that would land outside the
// folder is refused), deletes the archive. True on success; otherwise errore (when given) says
// why when the download failed ("Download interrotto" for an interruption, the server named
// for a server too slow or out of reach), and is left empty for an archive that cannot be
// unpacked.
bool ScaricaEScompattaZip(const QString& url, const QString& cartella, QString* errore = nullptr);

// Installs the companion importer from the maker's server (address from the settings) into its
// own folder: "" when the importer is running (nothing is downloaded), "OK" on success, "ERR"
// otherwise (the reason in errore). Nothing is unpacked unless the archive's detached signature
// verifies with `chiave` (default ChiavePubblicaAggiornamenti()); an archive with a member that
// would stand for a program file (a file of the program folder, the executable, the settings,
// the key, a library the program uses) is refused whole, and so is one that would expand beyond
// the expansion limit or the free space. The install is all or nothing: the archive is unpacked
// beside the importer's folder and swapped in only when whole (files of the old folder that the
// archive does not hold are kept). The unpacked files keep the execute bits of their Unix mode in
// the archive. contaProcessi defaults to ContaProcessi.
QString ScaricaQuendar(const QString& indirizzoServer, const QString& cartellaProgramma,
                       const std::function<int(const QString&)>& contaProcessi = {}, const QString& chiave = {},
                       QString* errore = nullptr);

// Timeouts and limits of the helpers' HTTP requests (tests shorten them).
kv::HttpOptions& OpzioniInternet();

// The low-speed limit of every download, from the settings (environment first, then the
// program's settings file, then the default): KELVARA_VELOCITA_MINIMA or [Download]
// VelocitaMinima= (bytes per second, default 100) and KELVARA_SECONDI_VELOCITA_MINIMA or
// [Download] SecondiVelocitaMinima= (seconds, default 30). A transfer that brings fewer bytes
// than that over that many seconds ends with a message naming the server; 0 in either turns
// the limit off; a value that is not a whole number leaves the default.
kv::LowSpeedLimit LeggiVelocitaMinima(const QString& fileConfigurazione);
