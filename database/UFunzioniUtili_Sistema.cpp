/*
 * Implements the system helpers by handing most work to the platform layer (kv zip, version info,
 * guarded removal, processes, window messages, file chooser) and keeping the local logic here.
 * Shell-folder identifiers are mapped onto QStandardPaths locations or fixed Unix paths. That map
 * feeds both the destination-folder rule and the desktop default of the two file choosers. The
 * Internet state comes from a replaceable probe held in one function-local static, falling back to
 * a scan of the network interfaces when no probe is set.
 */
#include "database/UFunzioniUtili_Sistema.h"

#include "database/UFunzioniUtili_Numeri.h"

#include "platform/net/Zip.h"
#include "platform/sys/FileChooser.h"
#include "platform/sys/Notifier.h"
#include "platform/sys/PathGuard.h"
#include "platform/sys/Processes.h"
#include "platform/sys/VersionInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStandardPaths>

namespace {

QString location(QStandardPaths::StandardLocation loc) { return QStandardPaths::writableLocation(loc); }

// A function-local static is built on first use, so the probe is usable whatever the static
// initialisation order; an empty function means the real interface scan is used.
std::function<bool()>& internetProbe() {
    static std::function<bool()> probe;
    return probe;
}

// An interface counts only when it is both up and running and is not the loopback. An address
// counts only when it is not null, not loopback and not link-local (such as 169.254.x.x or
// fe80::). True therefore means a routable-looking address exists, not that any remote host
// answered.
bool realInternetState() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nif : interfaces) {
        const auto flags = nif.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)) continue;
        if (flags & QNetworkInterface::IsLoopBack) continue;
        for (const QNetworkAddressEntry& entry : nif.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (!ip.isNull() && !ip.isLoopback() && !ip.isLinkLocal()) return true;
        }
    }
    return false;
}

// QStandardPaths can give an empty desktop path, so the home folder is the fallback and the
// choosers always get a starting folder.
QString desktopFolder() {
    const QString d = CartellaSpeciale(CSIDL_DESKTOPDIRECTORY);
    return d.isEmpty() ? QDir::homePath() : d;
}

} // namespace

bool ScompattaZip(const QString& zipFile, const QString& folder, QString* error) {
    return kv::zip::extractAll(zipFile, folder, error);
}

QString VersioneFile(const QString& path, bool* ok) {
    kv::VersionInfo info;
    const bool found = kv::readVersionInfo(path, info);
    if (ok) *ok = found;
    return found ? info.fileVersion() : QString();
}

bool CancellaCartella(const QString& path, QString* errore) { return kv::removeFolderGuarded(path, errore); }

QString ContenutoEstraneo(const QString& cartella, const QStringList& propri) {
    // Caps how many of the foreign names are listed in the message; the counts still cover
    // everything found.
    constexpr int kPrimi = 5;
    const kv::ForeignContent c = kv::foreignContent(cartella, propri, kPrimi);
    if (c.empty()) return {};
    QString t;
    if (c.files + c.folders > 0) {
        t = QStringLiteral("La cartella contiene anche %1 file e %2 %3 che non sono dell'esportazione e verranno "
                           "cancellati:")
                .arg(c.files)
                .arg(c.folders)
                .arg(c.folders == 1 ? QStringLiteral("cartella") : QStringLiteral("cartelle"));
        for (const QString& n : c.first) t += QStringLiteral("\r  ") + n;
        // An ellipsis marks names beyond those listed: with 6 files, 1 folder and 5 names, 7 > 5
        // adds "...".
        if (c.files + c.folders > c.first.size()) t += QStringLiteral("\r  ...");
    }
    // A disk mounted inside is never entered: it stays, with the folders that hold it.
    if (!c.mounted.isEmpty()) {
        if (!t.isEmpty()) t += u'\r';
        t += QStringLiteral("Non verranno toccate le unità montate al suo interno:");
        for (const QString& n : c.mounted) t += QStringLiteral("\r  ") + n;
    }
    return t;
}

bool CartellaEsportazioneAmmessa(const QString& folder) {
    // Trims and drops trailing separators while keeping at least one character, then upper-cases
    // for a case-blind compare: "d:\export\\" becomes "D:\EXPORT" and "/" stays "/".
    auto norma = [](const QString& p) {
        QString t = p.trimmed();
        while (t.size() > 1 && (t.endsWith(u'/') || t.endsWith(u'\\'))) t.chop(1);
        return t.toUpper();
    };
    const QString f = norma(folder);
    // Both the raw trimmed text and the normalised one must reach 4 characters: "C:\" normalises
    // to "C:" and is refused, "D:\a" passes.
    if (folder.trimmed().size() < 4 || f.size() < 4) return false;
    static const int csidls[] = {CSIDL_APPDATA,   CSIDL_DESKTOP,   CSIDL_DESKTOPDIRECTORY, CSIDL_FAVORITES,
                                 CSIDL_FONTS,     CSIDL_MYMUSIC,   CSIDL_MYPICTURES,       CSIDL_MYVIDEO,
                                 CSIDL_PERSONAL,  CSIDL_PROFILE,   CSIDL_PROGRAM_FILES,    CSIDL_PROGRAMS,
                                 CSIDL_RECENT,    CSIDL_STARTUP,   CSIDL_WINDOWS};
    for (int id : csidls) {
        const QString s = CartellaSpeciale(id);
        // Identifiers this platform does not map (favourites, recent files) give an empty path and
        // are skipped.
        if (!s.isEmpty() && norma(s) == f) return false;
    }
    // Compared after normalisation, so "c:\program files\" is refused too.
    if (f == QLatin1String("C:\\PROGRAMMI") || f == QLatin1String("C:\\PROGRAM FILES")) return false;
    // The destination is emptied before the export: never a place the program lives from.
    return kv::folderRemovalRefusal(folder).isEmpty();
}

// Only ASCII 0-9 pass; digits of other scripts are refused, and an empty text gives true because
// the loop never runs.
bool SoloCifre(const QString& text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

void SostituisciTesto(QString& text, const QString& oldText, const QString& newText) {
    // Equal texts would change nothing, so the replacement is skipped entirely.
    if (oldText == newText) return;
    SostituisciTutto(text, oldText, newText);
}

void ElencoFile(const QString& mask, QStringList& list) {
    list.clear();
    const QFileInfo fi(mask);
    QString pattern = fi.fileName();
    // A mask ending in a separator has no name part, so the list stays empty rather than listing
    // everything.
    if (pattern.isEmpty()) return;
    // "*.*" becomes "*" so that names without any dot are listed as well.
    if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    QDir dir(fi.path());
    // Without QDir::CaseSensitive among the filters, the name pattern matches ignoring case; a
    // mask without a folder uses ".", the current directory.
    dir.setNameFilters({pattern});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    dir.setSorting(QDir::Unsorted);
    list = dir.entryList();
}

int InviaMessaggioFinestra(const QString& className, int offset, qint64 lParam) {
    // The offset is added to the user-message base, and wParam is always 0.
    return kv::sendWindowMessage(className, kv::WM_USER + offset, 0, lParam);
}

int ContaProcessi(const QString& exeName) { return kv::countProcesses(exeName); }

QString CartellaSpeciale(int csidl) {
    using SP = QStandardPaths;
    const QString home = QDir::homePath();
    // Several identifiers share a location: desktop and desktop directory both give the desktop,
    // application data and local application data both give the generic data folder.
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return location(SP::DesktopLocation);
    case CSIDL_PERSONAL: return location(SP::DocumentsLocation);
    case CSIDL_MYMUSIC: return location(SP::MusicLocation);
    case CSIDL_MYVIDEO: return location(SP::MoviesLocation);
    case CSIDL_MYPICTURES: return location(SP::PicturesLocation);
    case CSIDL_FONTS: return location(SP::FontsLocation);
    case CSIDL_TEMPLATES: return location(SP::TemplatesLocation);
    case CSIDL_PROFILE: return home;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: return location(SP::GenericDataLocation);
    case CSIDL_INTERNET_CACHE: return location(SP::GenericCacheLocation);
    case CSIDL_PROGRAMS: return location(SP::ApplicationsLocation);
    // The start-up folder is the autostart folder under the generic configuration location.
    case CSIDL_STARTUP: return location(SP::GenericConfigLocation) + QStringLiteral("/autostart");
    case CSIDL_COMMON_APPDATA: return QStringLiteral("/usr/share");
    case CSIDL_PROGRAM_FILES: return QStringLiteral("/opt");
    case CSIDL_WINDOWS: return QStringLiteral("/usr");
    case CSIDL_SYSTEM: return QStringLiteral("/usr/lib");
    default: return {};
    }
}

bool ConnessioneInternet() {
    if (internetProbe()) return internetProbe()();
    return realInternetState();
}

// The old probe is moved out before the new one is stored and is handed back, so a test can put it
// back afterwards.
std::function<bool()> SetConnessioneInternetProbe(std::function<bool()> probe) {
    std::function<bool()> old = std::move(internetProbe());
    internetProbe() = std::move(probe);
    return old;
}

bool ChiediFileDestinazione(const QString& nomeDefault, const QString& cartella, const QString& estensione,
                            const QString& descrizioneFiltro, bool pulisciNome, bool cancellaEsistente,
                            const QString& titolo, QString& fileScelto) {
    fileScelto.clear();
    QString nome = nomeDefault.isEmpty() ? QStringLiteral("NUOVO") : nomeDefault;
    // Filtering happens before the extension is added, so the extension's dot is never removed.
    if (pulisciNome) nome = FiltraCaratteri(nome, QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_~"));
    nome += estensione;

    kv::FileChooserRequest req;
    req.save = true;
    // The chooser starts in the folder asked for (the desktop by default), made when missing.
    req.folder = kv::cartellaPronta(cartella.isEmpty() ? desktopFolder() : cartella);
    req.fileName = nome;
    req.title = titolo.isEmpty() ? QStringLiteral("Seleziona file di destinazione") : titolo;
    if (!estensione.isEmpty()) {
        req.filterDescription = descrizioneFiltro;
        // An extension ".xls" filters the files "*.xls".
        req.filterMask = estensione.startsWith(u'.') ? u'*' + estensione : estensione;
    }
    QString chosen = kv::chooseFile(req);
    if (chosen.isEmpty()) return false;
    // Only a path without a suffix is extended. With ".xls", "report." becomes "report.xls" after
    // dropping its dot. With "xls", "report" gains a dot first, while "report." keeps its own. A
    // path already ending in another suffix is kept as chosen.
    if (!estensione.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) {
        if (chosen.endsWith(u'.') && estensione.startsWith(u'.')) chosen.chop(1);
        if (!chosen.endsWith(u'.') && !estensione.startsWith(u'.')) chosen += u'.';
        chosen += estensione;
    }
    // Only a file an export may replace is deleted (never the database or a program file).
    if (cancellaEsistente && QFileInfo(chosen).isFile()) kv::removeFileGuarded(chosen);
    fileScelto = chosen;
    return true;
}

bool ChiediFileOrigine(const QString& cartella, const QString& nomeDefault, const QString& titolo, bool mustExist,
                       const QString& descrizioneFiltro, const QString& mascheraFiltro, QString& fileScelto) {
    fileScelto.clear();
    kv::FileChooserRequest req;
    req.save = false;
    // Falls back to the desktop when the folder is empty or not an existing directory.
    req.folder = (!cartella.isEmpty() && QFileInfo(cartella).isDir()) ? cartella : desktopFolder();
    if (!mascheraFiltro.isEmpty()) {
        req.filterDescription = descrizioneFiltro;
        req.filterMask = mascheraFiltro;
    }
    QString nome = nomeDefault;
    // Backslashes are turned into slashes so QFileInfo can split a Windows-style default path:
    // "C:\dati\lista.csv" proposes "lista.csv".
    nome.replace(u'\\', u'/');
    req.fileName = QFileInfo(nome).fileName().trimmed();
    req.title = titolo;
    const QString chosen = kv::chooseFile(req);
    if (chosen.isEmpty()) return false;
    // With mustExist, a chosen name that does not exist leaves fileScelto empty and answers false.
    if (mustExist && !QFileInfo::exists(chosen)) return false;
    fileScelto = chosen;
    return true;
}
