#pragma once
// Why a Firebird attachment cannot be made, or has been lost, told from the client library's
// status codes rather than from its message texts.
//
// probeAttach() attaches to a database and detaches at once, with Firebird's connect timeout
// for a server, so that a server that accepts the connection and never answers is given up
// after a few seconds. Its answer tells apart:
//  - WrongSettings: only the answers that mean the settings name something that cannot be
//    used (WrongSetting): no such database file, a file that is not a database, a user or
//    password the server does not accept, a server name that cannot be found;
//  - InUse: the database file is held by another process (Firebird's lock error, for example a
//    second program on the same embedded database);
//  - NoAnswer: the server did not answer or refused the connection;
//  - Interrupted: the client library was shut down while it attached ("connection shutdown":
//    its own handler of a termination signal) or is shutting down;
//  - NoResources: the process or the system ran out of open files or memory;
//  - Other: anything else, a failure of the disk, of the engine or of the machine (EngineFault):
//    an input/output error, a read-only file system, a folder of the engine's lock files that
//    cannot be entered, the engine's own configuration, ... Nothing of these says the settings
//    are wrong.
// `subject` names the file or folder (or the server) the failure concerns, `osError` the
// system's error number the engine reported; failureReason() puts the two into Italian words.
//
// The engine converts a database's name from the character set of the process locale into its
// own, and keeps the converter it made at its first use for the life of the process: under the
// "C" locale a path with "ł" or "à" cannot be given to it at all. Every call into the engine that
// names a file (attach, create) is made inside an EngineCall: the calling thread's character
// classes are those of "C.UTF-8" (UTF-8, the file system's) for its duration, whatever the
// process locale, and the rest of the locale stays as it is.
#include <QString>
#include <clocale>
#include <cstdint>

namespace kv::fb {

enum class AttachFailure { None, InUse, NoAnswer, Interrupted, Other, NoResources, WrongSettings };

// The answers that mean wrong settings.
enum class WrongSetting { None, NoSuchFile, NotADatabase, WrongLogin, UnknownHost, NoDatabaseNamed };

// What failed when the failure is not the settings'.
enum class EngineFault {
    None,
    Disk,          // reading or writing the database file failed (EIO, EACCES, ...)
    ReadOnly,      // the database file cannot be opened for writing (read-only file system or file)
    LockFolder,    // a folder the engine needs (its lock files) cannot be used
    Configuration, // the engine's own configuration files are refused by the engine
    FileName,      // the database's name cannot be converted for the engine
    Unavailable,   // the engine cannot be loaded or is not available
    OldStructure,  // a database of an on-disk structure this engine does not open
    Unknown,
};

struct AttachResult {
    bool ok = false;
    AttachFailure failure = AttachFailure::None;
    WrongSetting wrong = WrongSetting::None;
    EngineFault fault = EngineFault::None;
    bool timedOut = false; // the server gave no answer within the timeout
    int osError = 0;       // the system's error number the engine reported (0: none)
    QString subject;       // the file, folder or server the failure concerns, as the engine names it
    QString operation;     // the engine's operation on it ("open", "read", "lock", "access", ...)
    QString error;         // the client library's text
};

// target: a file path (embedded engine) or "host[/port]:path" (a server). timeoutSeconds > 0
// sets the connect timeout.
AttachResult probeAttach(const QString& target, const QString& user, const QString& password, int timeoutSeconds);

// The Italian words for a failure that is not the settings' (or for the settings' fault): what
// failed and the file or folder it concerns, without the engine's own text. Empty when `r` is ok.
QString failureReason(const AttachResult& r);

// The folder of the engine's lock files this process uses: FIREBIRD_LOCK when the environment
// sets it; otherwise the machine's shared folder ("/tmp/firebird") when this user can really
// use it (a file can be made in it, and the files already there can be opened), else a folder
// of the user's own (cartellaPrivata "firebird"), put into FIREBIRD_LOCK before the engine
// first runs. The shared folder belongs to the engine's group ("firebird", 0770), which a normal
// user is not in. The databases stay safe across different lock folders: the engine in this
// process opens a database file exclusively, so a second process fails with the lock error.
QString engineLockFolder();

// While it lives, the calling thread's LC_CTYPE is UTF-8 (see above); the first one of the
// process also settles the engine's lock folder (engineLockFolder).
class EngineCall {
public:
    EngineCall();
    ~EngineCall();
    EngineCall(const EngineCall&) = delete;
    EngineCall& operator=(const EngineCall&) = delete;

private:
    locale_t previous_ = nullptr;
    locale_t mine_ = nullptr;
};

// The file the engine opened for an attachment, as the engine names it (its own expansion of the
// path it was given); empty when the engine does not tell.
QString attachedDatabaseFile(std::uint32_t db);

// Whether the attachment still answers (one round trip to its engine or server).
bool attachmentAnswers(std::uint32_t db);

// The client library's texts of a status vector, joined.
QString statusText(const intptr_t* status);

// Whether a failed call's status vector says the attachment itself is gone: shut down by the
// client library or the server, its network connection lost, or its handle no longer valid.
bool attachmentGone(const intptr_t* status);

} // namespace kv::fb
