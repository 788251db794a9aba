/*
 * Holds the test faults set inside the process and otherwise reads them from the environment. One
 * shared Own, guarded by a mutex, keeps the in-process fetch and blob faults; the atomic flags let
 * a read skip the lock when none is set. Statement::execute() calls fetchFault() and blobFault()
 * on each execution.
 */
#include "platform/data/FetchFaults.h"

#include <QByteArray>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace kv::fb {

namespace {

struct Own {
    std::mutex lock;
    Fault fetch, blob;
    std::atomic<bool> anyFetch{false}, anyBlob{false};
};

Own& own() {
    // A function-local static, created on first use.
    static Own o;
    return o;
}

// "<text>:<number>", the number after the last colon.
Fault parse(const char* value) {
    // Example: "FROM ORDERS:3" gives text "FROM ORDERS" and 3; "a:b:2" gives "a:b" and 2, since
    // the last colon splits.
    if (!value || !*value) return {};
    const QString v = QString::fromUtf8(value);
    const qsizetype colon = v.lastIndexOf(u':');
    // A value starting with the colon or without one sets no fault.
    if (colon <= 0) return {};
    bool ok = false;
    const int at = v.mid(colon + 1).trimmed().toInt(&ok);
    // A number that does not parse, or below 1, sets no fault.
    if (!ok || at <= 0) return {};
    return {v.left(colon), at};
}

} // namespace

Fault fetchFault() {
    Own& o = own();
    if (o.anyFetch) {
        std::lock_guard<std::mutex> g(o.lock);
        return o.fetch;
    }
    return parse(std::getenv("KELVARA_GUASTO_FETCH"));
}

Fault blobFault() {
    Own& o = own();
    if (o.anyBlob) {
        std::lock_guard<std::mutex> g(o.lock);
        return o.blob;
    }
    return parse(std::getenv("KELVARA_GUASTO_BLOB"));
}

void setFetchFault(const QString& text, int row) {
    Own& o = own();
    std::lock_guard<std::mutex> g(o.lock);
    o.fetch = {text, row};
    // A row of 0 or less clears the flag, so fetchFault() goes back to the environment.
    o.anyFetch = row > 0;
}

void setBlobFault(const QString& text, int segment) {
    Own& o = own();
    std::lock_guard<std::mutex> g(o.lock);
    o.blob = {text, segment};
    o.anyBlob = segment > 0;
}

QString fetchFaultText(int row) {
    return QStringLiteral("Error reading data from the connection (fault made for row %1).").arg(row);
}

QString blobFaultText(int segment) {
    return QStringLiteral("Error reading a blob from the connection (fault made for segment %1).").arg(segment);
}

} // namespace kv::fb
