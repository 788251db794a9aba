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

// The companion importer: its executable in the program folder, and its archive on the maker's server.
inline const char* const kQuendarExe = "OrvikLis_QUENDAREX_LIS.exe";
inline const char* const kQuendarZipPath = "/Downloads/orviklis/Quendar/Quendar.zip";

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
// folder is refused), deletes the archive. True on success.
bool ScaricaEScompattaZip(const QString& url, const QString& cartella);

// Installs the companion importer into the program folder from the maker's server (address from
// the settings): "" when the importer is running (nothing is downloaded), "OK" on success, "ERR"
// otherwise. contaProcessi defaults to ContaProcessi.
QString ScaricaQuendar(const QString& indirizzoServer, const QString& cartellaProgramma,
                       const std::function<int(const QString&)>& contaProcessi = {});

// Timeouts and limits of the helpers' HTTP requests (tests shorten them).
kv::HttpOptions& OpzioniInternet();
