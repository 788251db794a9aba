// Probing an attachment and reading why it failed (see FbAttach.h).
#include "platform/data/FbAttach.h"
#include <QElapsedTimer>
#include <QStringList>
#include <cerrno>
#include <ibase.h>

namespace kv::fb {

namespace {

bool contains(const ISC_STATUS* status, ISC_STATUS code) {
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_cstring) { // length, then the text
            p += 2;
            continue;
        }
        if (kind == isc_arg_gds && *p == code) return true;
        ++p;
    }
    return false;
}

// The status names an operating-system error of running out of descriptors or memory.
bool outOfResources(const ISC_STATUS* status) {
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_cstring) {
            p += 2;
            continue;
        }
        const ISC_STATUS value = *p++;
        if (kind == isc_arg_unix && (value == EMFILE || value == ENFILE || value == ENOMEM)) return true;
    }
    return contains(status, isc_virmemexh);
}

// The text argument that follows a code (the operation of an I/O error).
QString argumentOf(const ISC_STATUS* status, ISC_STATUS code) {
    for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_cstring) {
            p += 2;
            continue;
        }
        const ISC_STATUS value = *p++;
        if (kind == isc_arg_gds && value == code && p[0] == isc_arg_string)
            return QString::fromUtf8(reinterpret_cast<const char*>(p[1]));
    }
    return {};
}

} // namespace

QString attachedDatabaseFile(std::uint32_t db) {
    if (!db) return {};
    ISC_STATUS_ARRAY status;
    isc_db_handle h = db;
    static const char items[] = {isc_info_db_id, isc_info_end};
    char res[1024];
    if (isc_database_info(status, &h, sizeof items, items, sizeof res, res) || res[0] != isc_info_db_id) return {};
    // isc_info_db_id: a length, a count of texts, then each text as a length byte and its bytes;
    // the first text is the database file.
    const int len = static_cast<int>(isc_vax_integer(res + 1, 2));
    const auto* p = reinterpret_cast<const unsigned char*>(res + 3);
    if (len < 2 || len > int(sizeof res) - 3 || p[0] < 1 || p[1] + 2 > len) return {};
    return QString::fromLocal8Bit(reinterpret_cast<const char*>(p + 2), p[1]);
}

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
        dpb.append(char(qMin<qsizetype>(v.size(), 255)));
        dpb.append(v.left(255));
    };
    add(char(isc_dpb_user_name), (user.isEmpty() ? QStringLiteral("SYSDBA") : user).toUtf8());
    if (!password.isEmpty()) add(char(isc_dpb_password), password.toUtf8());
    add(char(isc_dpb_lc_ctype), QByteArrayLiteral("UTF8"));
    if (timeoutSeconds > 0) {
        const ISC_LONG t = timeoutSeconds;
        dpb.append(char(isc_dpb_connect_timeout));
        dpb.append(char(4));
        for (int i = 0; i < 4; ++i) dpb.append(char((t >> (8 * i)) & 0xFF)); // little-endian
    }
    // The name as the Qt driver passes it.
    const QByteArray name = target.toLocal8Bit();
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    QElapsedTimer clock;
    clock.start();
    AttachResult r;
    if (isc_attach_database(st, 0, name.constData(), &db, static_cast<short>(dpb.size()), dpb.constData()) == 0) {
        isc_detach_database(st, &db);
        r.ok = true;
        return r;
    }
    r.error = statusText(st);
    const bool lockError = contains(st, isc_already_opened) ||
                           argumentOf(st, isc_io_error).compare(QLatin1String("lock"), Qt::CaseInsensitive) == 0;
    // A server that accepts the connection and then says nothing: the client gives up after the
    // timeout and reports the connection as rejected.
    r.timedOut = timeoutSeconds > 0 && contains(st, isc_connect_reject) && clock.elapsed() >= timeoutSeconds * 1000 - 500;
    const bool network = contains(st, isc_network_error) || contains(st, isc_net_connect_err) ||
                         contains(st, isc_net_connect_listen_err) || contains(st, isc_net_read_err) ||
                         contains(st, isc_net_write_err) || contains(st, isc_lost_db_connection) ||
                         contains(st, isc_conn_lost);
    const bool interrupted = contains(st, isc_att_shutdown) || contains(st, isc_shutinprog);
    if (interrupted) r.failure = AttachFailure::Interrupted;
    else if (outOfResources(st)) r.failure = AttachFailure::NoResources;
    else if (lockError) r.failure = AttachFailure::InUse;
    else if (r.timedOut || network) r.failure = AttachFailure::NoAnswer;
    else r.failure = AttachFailure::Other;
    return r;
}

bool attachmentGone(const intptr_t* status) {
    const ISC_STATUS* st = reinterpret_cast<const ISC_STATUS*>(status);
    if (!st || st[0] != 1 || st[1] == 0) return false;
    for (ISC_STATUS code : {isc_att_shutdown, isc_shutdown, isc_bad_db_handle, isc_lost_db_connection, isc_conn_lost,
                            isc_network_error, isc_net_read_err, isc_net_write_err})
        if (contains(st, code)) return true;
    return false;
}

} // namespace kv::fb
