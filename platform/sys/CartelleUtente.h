#pragma once
// What belongs to the user on a machine shared with other users, and what the file system
// really allows.
//
// cartellaPrivata(): the user's own folder for the program's sockets and lock files, one that
// only the user can enter. In this order, the first that is (or can be made) a real folder of
// the user's own, closed to everybody else:
//  1. "kelvara" in the user's runtime folder ($XDG_RUNTIME_DIR), when that folder is the user's
//     own and closed to others;
//  2. "kelvara-<uid>" in the temporary folder, made 0700;
//  3. ".kelvara-<uid>" in the home folder, made 0700.
// A folder of that name that is a link, belongs to another user (another user made it first in
// the shared temporary folder) or cannot be made is passed over; one of the user's own that is
// open to others is closed (0700). Every program of the user works the same folder out, so
// that they find each other there.
//
// provaScrittura(): whether a folder can be written, judged by creating a file in it and
// removing it again. The permissions are not asked: a file system that the kernel turned
// read-only after an error, or shut down, still answers access(W_OK) with yes.
//
// erroreDiSistema(): the Italian words for an error number of the system (EIO, EROFS, EACCES, ...).
#include <QString>

namespace kv {

// `sotto` (a folder name, made 0700 when missing) inside the user's own folder; empty, with
// the reason in `perche`, when there is none.
QString cartellaPrivata(const QString& sotto, QString* perche = nullptr);

// Whether `percorso` is a folder (not a link) that belongs to the user running the program and
// that nobody else can enter; `crea` makes it (0700) when missing, and closes one of the user's
// own that is open to others. False with the reason otherwise.
bool cartellaDellUtente(const QString& percorso, bool crea, QString* perche = nullptr);

// 0 when a file can be created in the folder (it is removed again); otherwise the system's error
// number of the attempt (ENOENT for a folder that is not there).
int provaScrittura(const QString& cartella);

// Makes a folder with every missing folder above it; 0 when it is there, otherwise the system's
// error number of the step that failed (EROFS for a read-only disk, EACCES, ...).
int creaPercorso(const QString& cartella);

// The Italian words for a system error number ("errore di input/output del disco", "il file
// system è in sola lettura", "permesso negato", ...).
QString erroreDiSistema(int numero);

} // namespace kv
