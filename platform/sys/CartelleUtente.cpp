// The user's own folders and the real test of a folder's writability (see CartelleUtente.h).
#include "platform/sys/CartelleUtente.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// Writes the reason only when the caller asked for one.
void motivo(QString* perche, const QString& testo) {
    if (perche) *perche = testo;
}

QString nativo(const QString& percorso) { return QDir::toNativeSeparators(percorso); }

} // namespace

// Each refusal returns at once with one reason; the checks run in order: absolute path, existence
// (or creation), real folder, owner, closed to others.
bool cartellaDellUtente(const QString& percorso, bool crea, QString* perche) {
    if (percorso.isEmpty() || !QDir::isAbsolutePath(percorso)) {
        motivo(perche, QStringLiteral("percorso non valido: \"%1\"").arg(percorso));
        return false;
    }
    const QByteArray nome = QFile::encodeName(percorso);
    struct stat st {};
    // lstat, not stat, so that a link at the path is judged itself and not the folder it points
    // to.
    if (::lstat(nome.constData(), &st) != 0) {
        // Only a missing folder may be made, and only when crea is set; every other error refuses.
        if (errno != ENOENT || !crea) {
            motivo(perche, QStringLiteral("la cartella \"%1\" non è utilizzabile: %2").arg(nativo(percorso), erroreDiSistema(errno)));
            return false;
        }
        // Made closed to others from the start (the umask can only take permissions away).
        if (::mkdir(nome.constData(), 0700) != 0 && errno != EEXIST) {
            motivo(perche, QStringLiteral("la cartella \"%1\" non può essere creata: %2").arg(nativo(percorso), erroreDiSistema(errno)));
            return false;
        }
        // Judged again after mkdir, also when another process made the folder first (EEXIST): what
        // is there now is what gets checked.
        if (::lstat(nome.constData(), &st) != 0) {
            motivo(perche, QStringLiteral("la cartella \"%1\" non è utilizzabile: %2").arg(nativo(percorso), erroreDiSistema(errno)));
            return false;
        }
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        motivo(perche, QStringLiteral("\"%1\" non è una cartella (è un collegamento o un file)").arg(nativo(percorso)));
        return false;
    }
    // Compared with the effective uid, the same one that owns what mkdir makes.
    if (st.st_uid != ::geteuid()) {
        motivo(perche, QStringLiteral("la cartella \"%1\" appartiene a un altro utente (uid %2)").arg(nativo(percorso)).arg(st.st_uid));
        return false;
    }
    // Any group or other bit counts, e.g. mode 0750 has 050 set and is refused without crea,
    // chmodded to 0700 with it.
    if ((st.st_mode & 077) != 0) {
        // The user's own folder, open to others: closed, when asked to make it ours.
        if (!crea || ::chmod(nome.constData(), 0700) != 0) {
            motivo(perche, QStringLiteral("la cartella \"%1\" è accessibile ad altri utenti").arg(nativo(percorso)));
            return false;
        }
    }
    return true;
}

QString cartellaPrivata(const QString& sotto, QString* perche) {
    QStringList motivi;
    // Judges the base (made only when creaBase), then the `sotto` folder inside it (always made
    // when missing); every refusal is kept in motivi so the final reason lists all attempts.
    auto prova = [&](const QString& base, bool creaBase) -> QString {
        QString m;
        if (!cartellaDellUtente(base, creaBase, &m)) {
            motivi << m;
            return {};
        }
        const QString cartella = sotto.isEmpty() ? base : base + u'/' + sotto;
        if (!sotto.isEmpty() && !cartellaDellUtente(cartella, true, &m)) {
            motivi << m;
            return {};
        }
        return cartella;
    };
    const QString uid = QString::number(::geteuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset or relative $XDG_RUNTIME_DIR skips this step without a reason.
    if (QDir::isAbsolutePath(runtime)) {
        QString m;
        // The runtime folder is the session's: used only as it is, never changed.
        if (cartellaDellUtente(runtime, false, &m)) {
            // The "kelvara" folder inside it may be made and closed.
            const QString c = prova(runtime + QStringLiteral("/kelvara"), true);
            if (!c.isEmpty()) return c;
        } else {
            motivi << m;
        }
    }
    // The uid in the name keeps each user's folder apart in the shared temporary folder; one made
    // by another user fails the owner check and is passed over.
    const QString temporanea = prova(QDir::tempPath() + QStringLiteral("/kelvara-") + uid, true);
    if (!temporanea.isEmpty()) return temporanea;
    const QString casa = QDir::homePath();
    // A home that is missing, relative or "/" is not tried.
    if (QDir::isAbsolutePath(casa) && casa != QLatin1String("/")) {
        const QString c = prova(casa + QStringLiteral("/.kelvara-") + uid, true);
        if (!c.isEmpty()) return c;
    }
    // The reasons are joined in the order tried, e.g. "…runtime…; …temporary…; …home…".
    motivo(perche, motivi.isEmpty() ? QStringLiteral("nessuna cartella privata dell'utente disponibile") : motivi.join(QStringLiteral("; ")));
    return {};
}

// mkstemp makes the name unique and creates it exclusively, so no existing file is touched; it
// replaces the X's of the template in place, hence the copy in nome.
int provaScrittura(const QString& cartella) {
    if (cartella.isEmpty()) return ENOENT;
    const QByteArray modello = QFile::encodeName(QDir(cartella).absoluteFilePath(QStringLiteral(".kelvara-prova-XXXXXX")));
    QByteArray nome = modello;
    const int fd = ::mkstemp(nome.data());
    if (fd < 0) return errno;
    int esito = 0;
    // One byte written and the file closed: a disk that takes the name but not the data fails here.
    if (::write(fd, "k", 1) != 1) esito = errno ? errno : EIO;
    // A close error is reported only when the write succeeded; the file is removed in either case.
    if (::close(fd) != 0 && esito == 0) esito = errno;
    ::unlink(nome.constData());
    return esito;
}

// Recurses to the nearest existing ancestor and makes the folders below it on the way back, e.g.
// "/a/b/c" with only "/a": stat fails twice, "/a" exists, then "/a/b" and "/a/b/c" are made.
int creaPercorso(const QString& cartella) {
    if (cartella.isEmpty()) return ENOENT;
    const QString assoluta = QDir::cleanPath(QDir(cartella).absolutePath());
    struct stat st {};
    // stat follows links, so a link to a folder counts as there; anything else already at the name
    // gives ENOTDIR.
    if (::stat(QFile::encodeName(assoluta).constData(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const qsizetype barra = assoluta.lastIndexOf(u'/');
    // A slash at position 0 means the parent is "/", which is not recursed into.
    if (barra > 0) {
        if (const int e = creaPercorso(assoluta.left(barra))) return e;
    }
    // 0777 is trimmed by the umask; EEXIST means another process made it meanwhile.
    if (::mkdir(QFile::encodeName(assoluta).constData(), 0777) != 0 && errno != EEXIST) return errno;
    return 0;
}

QString erroreDiSistema(int numero) {
    switch (numero) {
    case 0: return QStringLiteral("nessun errore");
    case EIO: return QStringLiteral("errore di input/output del disco");
    case EROFS: return QStringLiteral("il file system è in sola lettura");
    case EACCES: return QStringLiteral("permesso negato");
    case EPERM: return QStringLiteral("operazione non permessa");
    case ENOENT: return QStringLiteral("il file o la cartella non esiste");
    case ENOTDIR: return QStringLiteral("una parte del percorso non è una cartella");
    case EISDIR: return QStringLiteral("è una cartella, non un file");
    case ENOSPC: return QStringLiteral("spazio esaurito sul disco");
    case EDQUOT: return QStringLiteral("quota del disco esaurita");
    case ELOOP: return QStringLiteral("troppi collegamenti simbolici nel percorso");
    case ENAMETOOLONG: return QStringLiteral("nome o percorso troppo lungo");
    case EMFILE:
    case ENFILE: return QStringLiteral("troppi file aperti");
    case ENOMEM: return QStringLiteral("memoria esaurita");
    case EILSEQ: return QStringLiteral("il nome contiene caratteri che non possono essere convertiti");
    case EBUSY: return QStringLiteral("risorsa occupata");
    case EEXIST: return QStringLiteral("il file esiste già");
    case ETXTBSY: return QStringLiteral("file in uso");
    case ENXIO:
    case ENODEV: return QStringLiteral("dispositivo non disponibile");
    case ESTALE: return QStringLiteral("file di rete non più valido");
    case EUCLEAN: return QStringLiteral("struttura del file system danneggiata");
    case EFBIG: return QStringLiteral("file troppo grande");
    case EAGAIN: return QStringLiteral("risorsa temporaneamente non disponibile");
    case ETIMEDOUT: return QStringLiteral("tempo scaduto");
    case ECONNREFUSED: return QStringLiteral("connessione rifiutata");
    case ENETUNREACH:
    case EHOSTUNREACH: return QStringLiteral("rete non raggiungibile");
    default: break;
    }
    // Any number without Italian words gives its value and the system's own text, e.g. "errore di
    // sistema 95 (…)".
    return QStringLiteral("errore di sistema %1 (%2)").arg(numero).arg(QString::fromLocal8Bit(std::strerror(numero)));
}

} // namespace kv
