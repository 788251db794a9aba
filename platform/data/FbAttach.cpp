// Probing an attachment and reading why it failed (see FbAttach.h).
#include "platform/data/FbAttach.h"
#include "platform/sys/CartelleUtente.h"
#include "platform/sys/MessaggiMotore.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ibase.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace kv::fb {

namespace {

// A status vector read once: each code with the texts and numbers that follow it, and the first
// error number of the system.
struct Stato {
    // One engine code from the status vector, with every string, text or number that follows it up
    // to the next code; arguments that come before the first code are dropped.
    struct Voce {
        ISC_STATUS codice = 0;
        QStringList argomenti;
    };
    std::vector<Voce> voci;
    int errno_ = 0;

    // Each entry is a kind followed by one value, except isc_arg_cstring, which takes a length and
    // a pointer; the walk stops only at isc_arg_end. Example: {gds, isc_io_error, string "open",
    // string "/db.fdb", unix 2, end} gives one Voce with "open" and "/db.fdb", and errno_ 2.
    explicit Stato(const ISC_STATUS* status) {
        for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
            const ISC_STATUS kind = *p++;
            if (kind == isc_arg_cstring) { // length, then the text
                const auto len = static_cast<int>(p[0]);
                const char* text = reinterpret_cast<const char*>(p[1]);
                if (!voci.empty()) voci.back().argomenti << QString::fromUtf8(text, len);
                p += 2;
                continue;
            }
            const ISC_STATUS value = *p++;
            switch (kind) {
            case isc_arg_gds: voci.push_back({value, {}}); break;
            case isc_arg_string:
            case isc_arg_interpreted:
                if (!voci.empty()) voci.back().argomenti << QString::fromUtf8(reinterpret_cast<const char*>(value));
                break;
            case isc_arg_number:
                if (!voci.empty()) voci.back().argomenti << QString::number(value);
                break;
            case isc_arg_unix:
                // Only the first system error number is kept; later ones are skipped.
                if (!errno_) errno_ = static_cast<int>(value);
                break;
            default: break;
            }
        }
    }
    bool ha(ISC_STATUS codice) const { return voce(codice) != nullptr; }
    // Returns the first entry with that code, so a code repeated later in the vector is never
    // reached by the lookups.
    const Voce* voce(ISC_STATUS codice) const {
        for (const Voce& v : voci)
            if (v.codice == codice) return &v;
        return nullptr;
    }
    // The n-th text after a code (empty when there is none).
    QString argomento(ISC_STATUS codice, int n) const {
        const Voce* v = voce(codice);
        // An absent code or an n past the arguments both give an empty string, so callers can
        // compare the result without checking for it.
        return v && n < v->argomenti.size() ? v->argomenti[n] : QString();
    }
};

// Parses the whole vector on every call, so each call costs a full walk.
bool contains(const ISC_STATUS* status, ISC_STATUS code) { return Stato(status).ha(code); }

// The folder path in a text of the engine ("/tmp/firebird/"), without its trailing slash.
QString cartellaNelTesto(const QString& testo) {
    QString t = testo.trimmed();
    // A text that is not an absolute path gives an empty string. Example: " /tmp/firebird/ "
    // becomes "/tmp/firebird", "/" stays "/", and "lock file" becomes empty.
    if (!t.startsWith(u'/')) return {};
    while (t.size() > 1 && t.endsWith(u'/')) t.chop(1);
    return t;
}

// Why a file cannot be written: its file system mounted read-only, or its permissions.
int motivoSolaLettura(const QString& file) {
    struct statvfs fs {};
    const QByteArray nome = QFile::encodeName(file);
    // A failed statvfs also falls back to EACCES, so only a proven read-only mount yields EROFS.
    if (::statvfs(nome.constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return EROFS;
    return EACCES;
}

// Sorts a failed attach out (see FbAttach.h); `target` is the name given to the engine.
void classifica(AttachResult& r, const ISC_STATUS* st, const QString& target, int timeoutSeconds, qint64 elapsedMs) {
    const Stato s(st);
    // Set before the branches; the ReadOnly branch replaces it with the result of
    // motivoSolaLettura.
    r.osError = s.errno_;
    const bool lockError = s.ha(isc_already_opened) ||
                           s.argomento(isc_io_error, 0).compare(QLatin1String("lock"), Qt::CaseInsensitive) == 0;
    // A server that accepts the connection and then says nothing: the client gives up after the
    // timeout and reports the connection as rejected.
    r.timedOut = timeoutSeconds > 0 && s.ha(isc_connect_reject) && elapsedMs >= timeoutSeconds * 1000 - 500;
    const bool hostUnknown = s.ha(isc_net_lookup_err) || s.ha(isc_host_unknown);
    const bool network = s.ha(isc_network_error) || s.ha(isc_net_connect_err) || s.ha(isc_net_connect_listen_err) ||
                         s.ha(isc_net_read_err) || s.ha(isc_net_write_err) || s.ha(isc_lost_db_connection) ||
                         s.ha(isc_conn_lost);
    const bool outOfResources = s.errno_ == EMFILE || s.errno_ == ENFILE || s.errno_ == ENOMEM || s.ha(isc_virmemexh);
    auto sbagliate = [&r](WrongSetting w, const QString& soggetto) {
        r.failure = AttachFailure::WrongSettings;
        r.wrong = w;
        r.subject = soggetto;
    };
    auto guasto = [&r](EngineFault f, const QString& soggetto) {
        r.failure = AttachFailure::Other;
        r.fault = f;
        r.subject = soggetto;
    };
    // The branches are tried in order and the first match wins: a vector that has a lock error and
    // a network code is InUse, and an unknown host reported after the timeout becomes NoAnswer
    // rather than UnknownHost.
    if (s.ha(isc_att_shutdown) || s.ha(isc_shutinprog)) {
        r.failure = AttachFailure::Interrupted;
    } else if (outOfResources) {
        r.failure = AttachFailure::NoResources;
    } else if (lockError) {
        r.failure = AttachFailure::InUse;
        r.subject = s.argomento(isc_io_error, 1);
    } else if (hostUnknown && !r.timedOut) {
        sbagliate(WrongSetting::UnknownHost, s.argomento(isc_network_error, 0));
    } else if (r.timedOut || network) {
        r.failure = AttachFailure::NoAnswer;
        r.subject = s.argomento(isc_network_error, 0);
    } else if (s.ha(isc_login)) {
        sbagliate(WrongSetting::WrongLogin, QString());
    } else if (s.ha(isc_io_error)) {
        r.operation = s.argomento(isc_io_error, 0);
        const QString file = s.argomento(isc_io_error, 1);
        // A read that returned fewer bytes than asked, with no system error, marks a file too
        // short to be a database.
        const bool corto = s.argomento(isc_random, 0).contains(QLatin1String("less than expected"), Qt::CaseInsensitive);
        if (r.operation == QLatin1String("open") && (s.errno_ == ENOENT || s.errno_ == ENOTDIR))
            sbagliate(WrongSetting::NoSuchFile, file);
        else if (s.errno_ == EISDIR || (r.operation == QLatin1String("read") && !s.errno_ && corto))
            sbagliate(WrongSetting::NotADatabase, file); // a folder, or a file shorter than a database's header
        else
            guasto(EngineFault::Disk, file);
    } else if (s.ha(isc_bad_db_format)) {
        sbagliate(WrongSetting::NotADatabase, s.argomento(isc_bad_db_format, 0));
    } else if (s.ha(isc_no_priv) && s.argomento(isc_no_priv, 0) == QLatin1String("read-write")) {
        guasto(EngineFault::ReadOnly, s.argomento(isc_no_priv, 2));
        r.osError = motivoSolaLettura(r.subject);
    } else if (s.ha(isc_sys_request)) {
        r.operation = s.argomento(isc_sys_request, 0);
        // The folder is taken from the isc_random text; when that text is not an absolute path the
        // subject is empty and the fault drops to Unknown.
        guasto(EngineFault::LockFolder, cartellaNelTesto(s.argomento(isc_random, 0)));
        if (r.subject.isEmpty()) r.fault = EngineFault::Unknown;
    } else if (s.ha(isc_conf_line) || s.ha(isc_conf_include) || s.ha(isc_conf_access_denied) || s.ha(isc_miss_config)) {
        // When several configuration codes are present, the first in this order gives the file
        // (argument 0) and the line (argument 1).
        const ISC_STATUS c = s.ha(isc_conf_line) ? isc_conf_line
                             : s.ha(isc_conf_include) ? isc_conf_include
                             : s.ha(isc_conf_access_denied) ? isc_conf_access_denied
                                                            : isc_miss_config;
        guasto(EngineFault::Configuration, s.argomento(c, 0));
        r.operation = s.argomento(c, 1);
    } else if (s.ha(isc_bad_conn_str) && s.ha(isc_transliteration_failed)) {
        guasto(EngineFault::FileName, target);
    } else if (s.ha(isc_wrong_ods)) {
        guasto(EngineFault::OldStructure, s.argomento(isc_wrong_ods, 0));
    } else if (s.ha(isc_unavailable)) {
        guasto(EngineFault::Unavailable, QString());
    } else {
        guasto(EngineFault::Unknown, QString());
    }
}

// Only the slashes change; on this platform the path comes back as it was given.
QString nativo(const QString& percorso) { return QDir::toNativeSeparators(percorso); }

// The engine's operation on a file, as a verb with its preposition.
QString verbo(const QString& operazione) {
    // Maps the engine's operation name, ignoring case, to the Italian verb that failureReason puts
    // before the file. Example: "LSEEK" gives "a leggere"; an unlisted "mmap" gives "a usare
    // (mmap)".
    static const struct {
        const char* motore;
        const char* verbo;
    } voci[] = {{"open", "ad aprire"},    {"read", "a leggere"},      {"write", "a scrivere"},  {"lseek", "a leggere"},
                {"fsync", "a salvare"},   {"flush", "a salvare"},     {"close", "a chiudere"},  {"fstat", "a leggere"},
                {"lock", "a bloccare"},   {"access", "a raggiungere"}, {"mkdir", "a creare"},   {"ftruncate", "a scrivere"}};
    for (const auto& v : voci)
        if (operazione.compare(QLatin1String(v.motore), Qt::CaseInsensitive) == 0) return QString::fromLatin1(v.verbo);
    return QStringLiteral("a usare (%1)").arg(operazione);
}

// The account a permission was refused to.
QString utente() {
    // Falls back to the numeric effective user id when the password database has no entry for it.
    if (const passwd* pw = ::getpwuid(::geteuid())) return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

// Compares after trimming and removing trailing slashes, so "/tmp/firebird/" and "/tmp/firebird"
// count as the same folder.
bool stessaCartella(const QString& a, const QString& b) { return cartellaNelTesto(a) == cartellaNelTesto(b); }

// The machine's shared folder of the engine's lock files, as the engine is built on this system.
constexpr const char* kCartellaBloccoCondivisa = "/tmp/firebird";

// Whether this user can use the shared lock folder: a file can be made in it, and the engine's
// files already in it can be opened for writing (they belong to whoever made them, with the
// engine group's permissions).
bool cartellaBloccoUsabile(const QString& cartella) {
    const QByteArray nome = QFile::encodeName(cartella);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the folder fails the S_ISDIR
    // test below.
    if (::lstat(nome.constData(), &st) != 0) {
        // Missing: the engine makes it for whoever runs first, closed to everybody else but its
        // group. Only the administrator may make the machine's shared folder.
        return errno == ENOENT && ::geteuid() == 0;
    }
    // A nonzero answer from kv::provaScrittura, meaning no file could be made there, makes the
    // folder unusable.
    if (!S_ISDIR(st.st_mode) || kv::provaScrittura(cartella) != 0) return false;
    DIR* d = ::opendir(nome.constData());
    if (!d) return false;
    bool usabile = true;
    while (dirent* e = ::readdir(d)) {
        // Skips ".", ".." and every hidden entry.
        if (e->d_name[0] == '.') continue;
        const QByteArray file = nome + '/' + e->d_name;
        struct stat f {};
        // Entries that vanished since readdir, or that are not regular files (links included), are
        // not checked.
        if (::lstat(file.constData(), &f) != 0 || !S_ISREG(f.st_mode)) continue;
        // O_NOFOLLOW and O_NONBLOCK keep the check from following a link or blocking on the file;
        // the first file that cannot be opened for read-write ends the scan.
        const int fd = ::open(file.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            usabile = false;
            break;
        }
        ::close(fd);
    }
    ::closedir(d);
    return usabile;
}

} // namespace

QString engineLockFolder() {
    // Worked out once per process at the first call; later calls return the same folder even if
    // the environment changes.
    static const QString cartella = [] {
        const QString env = qEnvironmentVariable("FIREBIRD_LOCK");
        // A value already in the environment wins without any check that the folder is usable.
        if (!env.isEmpty()) return env;
        const QString condivisa = QString::fromLatin1(kCartellaBloccoCondivisa);
        if (cartellaBloccoUsabile(condivisa)) return condivisa;
        const QString propria = kv::cartellaPrivata(QStringLiteral("firebird"));
        if (propria.isEmpty()) return condivisa; // the engine then says what fails
        // The engine is given the folder with a trailing slash, while callers get it without one.
        qputenv("FIREBIRD_LOCK", QFile::encodeName(propria + u'/'));
        return propria;
    }();
    return cartella;
}

// Calling engineLockFolder first makes sure FIREBIRD_LOCK is set before any engine call made
// inside this object.
EngineCall::EngineCall() {
    (void)engineLockFolder();
    // The plain UTF-8 character classes too, whatever the user's: the engine reads its own
    // configuration files at its first use, and under some locales ("tr_TR": a dotless capital
    // i) it would refuse its own keys.
    locale_t base = ::duplocale(::uselocale(locale_t(nullptr)));
    if (!base) return;
    for (const char* nome : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        // On success newlocale takes over base; on failure base is still valid, so the next name
        // is tried with the same base.
        mine_ = ::newlocale(LC_CTYPE_MASK, nome, base);
        if (mine_) break;
    }
    // No UTF-8 locale exists, so the base copy is freed and the thread's locale is left unchanged;
    // mine_ stays null.
    if (!mine_) {
        ::freelocale(base);
        return;
    }
    // The locale in force before is kept so that the destructor can restore it.
    previous_ = ::uselocale(mine_);
}

EngineCall::~EngineCall() {
    // A constructor that installed nothing leaves nothing to restore or free.
    if (!mine_) return;
    ::uselocale(previous_);
    ::freelocale(mine_);
}

QString failureReason(const AttachResult& r) {
    const QString soggetto = nativo(r.subject);
    const QString sistema = r.osError ? kv::erroreDiSistema(r.osError) : QString();
    // Adds the system's error text after a colon and, for EACCES or EPERM, the account it was
    // refused to. Example: "…: Permesso negato all'utente \"mario\"".
    auto conSistema = [&](const QString& t) {
        if (sistema.isEmpty()) return t;
        QString out = t + QStringLiteral(": ") + sistema;
        if (r.osError == EACCES || r.osError == EPERM) out += QStringLiteral(" all'utente \"%1\"").arg(utente());
        return out;
    };
    switch (r.failure) {
    // A successful result gives an empty string.
    case AttachFailure::None: return {};
    case AttachFailure::InUse:
        return soggetto.isEmpty() ? QStringLiteral("il database è in uso da un altro programma")
                                  : QStringLiteral("il database \"%1\" è in uso da un altro programma").arg(soggetto);
    case AttachFailure::NoAnswer:
        return soggetto.isEmpty() ? QStringLiteral("il server del database non risponde")
                                  : QStringLiteral("il server \"%1\" non risponde").arg(soggetto);
    case AttachFailure::Interrupted: return QStringLiteral("la connessione è stata interrotta");
    case AttachFailure::NoResources: return QStringLiteral("il sistema non ha più file aperti o memoria disponibili");
    case AttachFailure::WrongSettings:
        switch (r.wrong) {
        case WrongSetting::NoSuchFile: return QStringLiteral("il file del database \"%1\" non esiste").arg(soggetto);
        case WrongSetting::NotADatabase: return QStringLiteral("\"%1\" non è un database").arg(soggetto);
        case WrongSetting::WrongLogin: return QStringLiteral("il server non accetta l'utente o la password");
        case WrongSetting::UnknownHost: return QStringLiteral("il server \"%1\" non è stato trovato").arg(soggetto);
        case WrongSetting::NoDatabaseNamed: return QStringLiteral("le impostazioni non indicano alcun database");
        case WrongSetting::None: break;
        }
        // Reached only for WrongSetting::None.
        return QStringLiteral("le impostazioni non sono utilizzabili");
    case AttachFailure::Other: break;
    }
    // Only AttachFailure::Other reaches this switch; r.fault picks the wording.
    switch (r.fault) {
    case EngineFault::Disk:
        return conSistema(QStringLiteral("il motore del database non riesce %1 il file \"%2\"").arg(verbo(r.operation), soggetto));
    case EngineFault::ReadOnly:
        return conSistema(QStringLiteral("il file del database \"%1\" non può essere aperto in scrittura").arg(soggetto));
    case EngineFault::LockFolder: {
        // The word about lock files is added only when the failing folder is the one this process
        // uses for them.
        const bool blocco = stessaCartella(r.subject, engineLockFolder());
        return conSistema(QStringLiteral("il motore del database non può usare la cartella %1\"%2\"")
                              .arg(blocco ? QStringLiteral("dei file di blocco ") : QString(), soggetto));
    }
    case EngineFault::Configuration: {
        QString t = QStringLiteral("la configurazione del motore del database in \"%1\" non è valida").arg(soggetto);
        // For a configuration fault, r.operation holds the refused line rather than an operation.
        if (!r.operation.isEmpty()) t += QStringLiteral(" (riga \"%1\")").arg(r.operation);
        return t;
    }
    case EngineFault::FileName:
        return QStringLiteral("il nome del database \"%1\" contiene caratteri che il motore del database non può convertire")
            .arg(soggetto);
    case EngineFault::OldStructure:
        return QStringLiteral("\"%1\" è un database di una versione che questo motore non apre").arg(soggetto);
    case EngineFault::Unavailable: return QStringLiteral("il motore del database non è disponibile");
    case EngineFault::Unknown:
    case EngineFault::None: break;
    }
    // Unknown and None fall back to kv::fraseMotore of the library's text, then to a generic
    // refusal when it gives nothing.
    const QString frase = kv::fraseMotore(r.error);
    return frase.isEmpty() ? QStringLiteral("il motore del database ha rifiutato la connessione") : conSistema(frase);
}

QString attachedDatabaseFile(std::uint32_t db) {
    if (!db) return {};
    ISC_STATUS_ARRAY status;
    isc_db_handle h = db;
    static const char items[] = {isc_info_db_id, isc_info_end};
    char res[1024];
    // Any failure of the call, or an answer that does not start with the asked item, gives an
    // empty string.
    if (isc_database_info(status, &h, sizeof items, items, sizeof res, res) || res[0] != isc_info_db_id) return {};
    // isc_info_db_id: a length, a count of texts, then each text as a length byte and its bytes;
    // the first text is the database file.
    const int len = static_cast<int>(isc_vax_integer(res + 1, 2));
    const auto* p = reinterpret_cast<const unsigned char*>(res + 3);
    // Checks that the item fits the buffer, holds at least one text, and that the first text fits
    // the item. Example: len 14, count 2, first length 10: 10 + 2 ≤ 14 passes.
    if (len < 2 || len > int(sizeof res) - 3 || p[0] < 1 || p[1] + 2 > len) return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(p + 2), p[1]); // names are UTF-8 (EngineCall)
}

// A null handle answers false without calling the engine.
bool attachmentAnswers(std::uint32_t db) {
    if (!db) return false;
    ISC_STATUS_ARRAY status;
    isc_db_handle h = db;
    static const char items[] = {isc_info_attachment_id, isc_info_end};
    char res[64];
    return isc_database_info(status, &h, sizeof items, items, sizeof res, res) == 0 && res[0] == isc_info_attachment_id;
}

QString statusText(const intptr_t* status) {
    QStringList parts;
    const ISC_STATUS* p = status;
    char buf[1024];
    // fb_interpret advances p and returns the length of each text; blank texts are skipped and the
    // rest are joined with spaces.
    while (fb_interpret(buf, sizeof buf, &p) > 0) {
        const QString t = QString::fromUtf8(buf).trimmed();
        if (!t.isEmpty()) parts << t;
    }
    return parts.join(QLatin1Char(' '));
}

AttachResult probeAttach(const QString& target, const QString& user, const QString& password, int timeoutSeconds) {
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    auto add = [&dpb](char tag, const QByteArray& v) {
        dpb.append(tag);
        // The length is a single byte, so any value is cut at 255 bytes.
        dpb.append(char(qMin<qsizetype>(v.size(), 255)));
        dpb.append(v.left(255));
    };
    // With no user given, the attach is made as SYSDBA.
    add(char(isc_dpb_user_name), (user.isEmpty() ? QStringLiteral("SYSDBA") : user).toUtf8());
    if (!password.isEmpty()) add(char(isc_dpb_password), password.toUtf8());
    add(char(isc_dpb_lc_ctype), QByteArrayLiteral("UTF8"));
    if (timeoutSeconds > 0) {
        const ISC_LONG t = timeoutSeconds;
        dpb.append(char(isc_dpb_connect_timeout));
        dpb.append(char(4));
        // Example: 10 seconds is written as the bytes 0A 00 00 00.
        for (int i = 0; i < 4; ++i) dpb.append(char((t >> (8 * i)) & 0xFF)); // little-endian
    }
    // The name in the file system's encoding, as the Qt driver passes it.
    const QByteArray name = target.toUtf8();
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    QElapsedTimer clock;
    clock.start();
    AttachResult r;
    // The attach runs with UTF-8 character classes, so the UTF-8 name converts whatever the
    // process locale is.
    EngineCall call;
    if (isc_attach_database(st, 0, name.constData(), &db, static_cast<short>(dpb.size()), dpb.constData()) == 0) {
        // A successful probe detaches at once; the result of the detach is not checked.
        isc_detach_database(st, &db);
        r.ok = true;
        return r;
    }
    // The library's text is kept before classifica reads the same vector, so failureReason can
    // fall back to it.
    r.error = statusText(st);
    classifica(r, st, target, timeoutSeconds, clock.elapsed());
    return r;
}

bool attachmentGone(const intptr_t* status) {
    const ISC_STATUS* st = reinterpret_cast<const ISC_STATUS*>(status);
    // A vector whose first entry is not isc_arg_gds, or whose first code is zero, holds no error.
    if (!st || st[0] != 1 || st[1] == 0) return false;
    for (ISC_STATUS code : {isc_att_shutdown, isc_shutdown, isc_bad_db_handle, isc_lost_db_connection, isc_conn_lost,
                            isc_network_error, isc_net_read_err, isc_net_write_err})
        if (contains(st, code)) return true;
    return false;
}

} // namespace kv::fb
