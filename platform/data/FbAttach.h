#pragma once
// Why a Firebird attachment cannot be made, or has been lost, told from the client library's
// status codes rather than from its message texts.
//
// probeAttach() attaches to a database and detaches at once, with Firebird's connect timeout
// for a server, so that a server that accepts the connection and never answers is given up
// after a few seconds. Its answer tells apart:
//  - InUse: the database file is held by another process (Firebird's lock error, for example a
//    second program on the same embedded database);
//  - NoAnswer: the server did not answer, refused the connection or cannot be found;
//  - Interrupted: the client library was shut down while it attached ("connection shutdown":
//    its own handler of a termination signal) or is shutting down;
//  - NoResources: the process or the system ran out of open files or memory (nothing to do
//    with the database or the settings);
//  - Other: anything else (wrong user or password, no such database, ...).
#include <QString>
#include <cstdint>

namespace kv::fb {

enum class AttachFailure { None, InUse, NoAnswer, Interrupted, Other, NoResources };

struct AttachResult {
    bool ok = false;
    AttachFailure failure = AttachFailure::None;
    bool timedOut = false; // the server gave no answer within the timeout
    QString error;         // the client library's text
};

// target: a file path (embedded engine) or "host[/port]:path" (a server). timeoutSeconds > 0
// sets the connect timeout.
AttachResult probeAttach(const QString& target, const QString& user, const QString& password, int timeoutSeconds);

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
