/*
 * Runs HTTP or HTTPS transfers through libcurl: get saves a 2xx body to a file, head asks for the
 * head alone, and probe stops once the final answer's head has arrived. perform sets up an easy
 * handle and a Transfer, whose header and write callbacks keep the status, byte counts and
 * failures. runTransfer drives the handle through a multi handle, polling every 50 ms and stopping
 * on a cancel, a stall or a too-slow stretch. A process-wide flag refuses a second transfer while
 * one runs, and per-thread cancel scopes let callers stop one.
 */
#include "platform/net/HttpClient.h"

#include "platform/sys/EventPump.h"
#include "platform/sys/ExportFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <deque>
#include <limits>
#include <mutex>

namespace kv {
namespace {

// True while one transfer runs; a second perform, even one started from UI code that pumpEvents
// runs, is refused.
std::atomic<bool> g_running{false};

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Loopback never goes through a proxy; whatever else the environment excludes stays excluded.
QByteArray noProxyList() {
    QByteArray list = qgetenv("no_proxy");
    if (list.isEmpty()) list = qgetenv("NO_PROXY");
    if (!list.isEmpty()) list += ',';
    return list + "localhost,127.0.0.1,::1";
}

// Addresses in error texts never carry the user name and password of basic authentication.
QString shown(const QString& url) { return QUrl(url).toDisplayString(QUrl::RemoveUserInfo); }

// The server of an address as messages name it: host:port (the scheme's port when none is given).
QString serverOf(const QString& url) {
    const QUrl u(url);
    if (u.host().isEmpty()) return shown(url);
    const int port = u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    const QString host = u.host().contains(u':') ? u'[' + u.host() + u']' : u.host(); // an IPv6 address
    return host + u':' + QString::number(port);
}

QString seconds(qint64 n) { return n == 1 ? QStringLiteral("1 secondo") : QStringLiteral("%1 secondi").arg(n); }

// Process-wide and atomic, so any thread may set them; each transfer reads them once, as it
// starts.
std::atomic<qint64> g_lowSpeedBytes{LowSpeedLimit{}.bytesPerSecond};
std::atomic<int> g_lowSpeedSeconds{LowSpeedLimit{}.seconds};

// The innermost open scope of this thread; each scope links to the one that was innermost when it
// opened.
thread_local HttpCancelScope* t_innermostScope = nullptr;

// How many bytes arrived within the last stretch of the low-speed limit: samples of the bytes
// received so far, the oldest kept being the last one at or before the stretch's start.
class SpeedWindow {
public:
    // Samples stay at least 100 ms apart: a later one inside 100 ms only updates the last sample's
    // byte count.
    void add(qint64 ms, qint64 bytes) {
        if (samples_.empty() || ms - samples_.back().ms >= 100) samples_.push_back({ms, bytes});
        else samples_.back().bytes = bytes;
    }
    // True when the stretch [now - stretchMs, now] is complete and brought fewer than
    // minimum bytes.
    bool tooSlow(qint64 now, qint64 bytes, qint64 stretchMs, qint64 minimum) {
        while (samples_.size() > 1 && samples_[1].ms <= now - stretchMs) samples_.pop_front();
        // The front is now the latest sample at or before the stretch's start. At 100 B/s for 10 s
        // (minimum 1000), a front at 1950 ms with 300 bytes and 1200 received at 12000 ms gives
        // 900, which is too slow.
        if (samples_.empty() || samples_.front().ms > now - stretchMs) return false;
        return bytes - samples_.front().bytes < minimum;
    }

private:
    struct Sample {
        qint64 ms, bytes;
    };
    std::deque<Sample> samples_;
};

} // namespace

void setLowSpeedDefaults(LowSpeedLimit limit) {
    g_lowSpeedBytes = limit.bytesPerSecond;
    g_lowSpeedSeconds = limit.seconds;
}

LowSpeedLimit lowSpeedDefaults() { return {g_lowSpeedBytes, g_lowSpeedSeconds}; }

// Pushes this scope onto the thread's chain; outer_ keeps the scope it hides.
HttpCancelScope::HttpCancelScope(std::function<bool()> interrupted)
    : interrupted_(std::move(interrupted)), outer_(t_innermostScope) {
    t_innermostScope = this;
}

HttpCancelScope::~HttpCancelScope() {
    // Scopes normally close in the reverse order of their opening; one closed out of turn is
    // taken out of the chain wherever it is.
    for (HttpCancelScope** link = &t_innermostScope; *link; link = &(*link)->outer_) {
        // The loop walks the link pointers themselves, so the innermost scope and a deeper one are
        // unlinked the same way; a scope not found changes nothing.
        if (*link == this) {
            *link = outer_;
            break;
        }
    }
}

// A callback that throws counts as cancelled, and an empty callback as not cancelled.
bool HttpCancelScope::cancelled() const {
    if (cancelled_) return true;
    try {
        return interrupted_ && interrupted_();
    } catch (...) {
        return true;
    }
}

// Every open scope of the thread is asked, so cancelling an outer scope also stops transfers
// inside the inner ones.
bool HttpCancelScope::anyCancelled() {
    for (const HttpCancelScope* s = t_innermostScope; s; s = s->outer_)
        if (s->cancelled()) return true;
    return false;
}

namespace {

// Only the guard that turned the flag from false to true clears it, so a refused call leaves the
// running transfer's flag alone.
struct RunningGuard {
    bool owned = false;
    RunningGuard() { owned = !g_running.exchange(true); }
    ~RunningGuard() {
        if (owned) g_running = false;
    }
};

} // namespace

// Shared with curl's callbacks through the HEADERDATA and WRITEDATA pointers; it lives on
// perform's stack.
struct HttpClient::Transfer {
    HttpClient* self = nullptr;
    ExportFile* out = nullptr;
    bool headOnly = false;
    bool probe = false;     // stop once the final answer's head arrived
    bool probed = false;    // ... and it did
    long status = 0;        // status of the answer being received
    // Set when a 2xx head ends, so onBegin runs at most once per answer.
    bool finalBegun = false;
    qint64 expected = -1;
    qint64 bytes = 0;
    bool writeFailed = false;
    QString writeError;
    bool stalled = false;
    bool tooSlow = false;
    bool cancelled = false;
    qint64 received = 0; // every byte of every answer (heads, redirects, bodies)
    QElapsedTimer sinceData;
    CURL* curl = nullptr;

    bool bodyWanted() const { return status >= 200 && status < 300; }

    // Runs once per header line. Returning less than len makes curl stop with CURLE_WRITE_ERROR,
    // which perform counts as success once probed is set.
    static size_t header(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t len = size * n;
        t->sinceData.restart();
        t->received += static_cast<qint64>(len);
        const QByteArray line(data, static_cast<qsizetype>(len));
        if (line.startsWith("HTTP/")) {
            // A new answer: a redirect, a provisional answer or the final one.
            const QList<QByteArray> parts = line.simplified().split(' ');
            // "HTTP/1.1 200 OK" gives 200; a line without a second part gives 0, which bodyWanted
            // rejects.
            t->status = parts.size() > 1 ? parts.at(1).toLong() : 0;
            t->finalBegun = false;
            t->bytes = 0;
        } else if ((line == "\r\n" || line == "\n") && t->bodyWanted() && !t->finalBegun) {
            t->finalBegun = true;
            curl_off_t cl = -1;
            if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl) != CURLE_OK) cl = -1;
            t->expected = cl;
            if (t->probe) {
                // The head is all a probe wants: ending here keeps the body unread.
                t->probed = true;
                return 0;
            }
            if (!t->headOnly && t->self->onBegin) t->self->onBegin(t->expected);
        } else if ((line == "\r\n" || line == "\n") && t->probe && t->status >= 400) {
            // The head of an error answer (a redirect's is followed, a provisional one passes).
            t->probed = true;
            return 0;
        }
        return len;
    }

    // Unkept bodies still count in received. Returning 0 stops curl with CURLE_WRITE_ERROR.
    static size_t write(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t len = size * n;
        t->sinceData.restart();
        t->received += static_cast<qint64>(len);
        if (!t->bodyWanted() || !t->out) return len; // bodies of error pages are not kept
        if (!t->out->write(data, static_cast<qint64>(len))) {
            t->writeFailed = true;
            t->writeError = t->out->error();
            return 0;
        }
        t->bytes += static_cast<qint64>(len);
        if (t->self->onProgress) t->self->onProgress(t->bytes, t->expected);
        if (t->interrupted()) {
            t->cancelled = true;
            return 0;
        }
        return len;
    }

    // The callbacks run inside curl_multi_perform, on the thread that called perform, so that
    // thread's scopes are the ones asked.
    bool interrupted() const { return self->cancel_ || HttpCancelScope::anyCancelled(); }
};

// A negative option keeps the process default. A 0 turns the check off, since runTransfer needs
// both values positive.
LowSpeedLimit HttpClient::lowSpeed() const {
    LowSpeedLimit l = lowSpeedDefaults();
    if (options_.lowSpeedBytesPerSecond >= 0) l.bytesPerSecond = options_.lowSpeedBytesPerSecond;
    if (options_.lowSpeedSeconds >= 0) l.seconds = options_.lowSpeedSeconds;
    return l;
}

// A multi handle lets this loop, not curl, decide when to stop; the return value is a CURLcode.
int HttpClient::runTransfer(void* handle, Transfer& t) {
    CURL* curl = static_cast<CURL*>(handle);
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    const LowSpeedLimit slow = lowSpeed();
    const bool limited = slow.bytesPerSecond > 0 && slow.seconds > 0;
    // With seconds at 30 the stretch is 30000 ms, and at 100 B/s it must bring 3000 bytes.
    const qint64 stretchMs = qint64(slow.seconds) * 1000;
    // The bytes a stretch must bring (a limit too large to multiply out can never be met).
    const qint64 minimum = limited && slow.bytesPerSecond > std::numeric_limits<qint64>::max() / slow.seconds
                               ? std::numeric_limits<qint64>::max()
                               : slow.bytesPerSecond * slow.seconds;
    QElapsedTimer clock;
    clock.start();
    SpeedWindow window;
    // The first stretch counts from the start of the transfer.
    window.add(0, 0);

    CURLcode rc = CURLE_OK;
    bool ended = false; // by curl: rc holds its outcome
    for (;;) {
        int running = 0;
        const CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            ended = true;
            break;
        }
        // pumpEvents may run UI code that cancels, and the check that follows sees it in the same
        // pass.
        if (options_.pumpEvents) pumpEvents();
        if (t.interrupted()) {
            t.cancelled = true;
            break;
        }
        // sinceData restarts on every head line and body chunk; a timeout of 0 or less turns this
        // off.
        if (options_.stallTimeoutMs > 0 && t.sinceData.elapsed() > options_.stallTimeoutMs) {
            t.stalled = true;
            break;
        }
        const qint64 now = clock.elapsed();
        // received includes heads and redirect bodies, so any traffic counts toward the speed.
        if (limited && window.tooSlow(now, t.received, stretchMs, minimum)) {
            t.tooSlow = true;
            break;
        }
        window.add(now, t.received);
        // The wait ends early when the socket has something; short, so that a click is seen soon.
        if (curl_multi_poll(multi, nullptr, 0, 50, nullptr) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
    }
    // When curl has ended, its result for this handle comes from the message queue, or
    // CURLE_GOT_NOTHING if none is found. A loop left on our side gives CURLE_ABORTED_BY_CALLBACK.
    if (ended) {
        int queued = 0;
        rc = CURLE_GOT_NOTHING;
        while (CURLMsg* m = curl_multi_info_read(multi, &queued))
            if (m->msg == CURLMSG_DONE && m->easy_handle == curl) rc = m->data.result;
    } else if (rc == CURLE_OK) {
        rc = CURLE_ABORTED_BY_CALLBACK;
    }
    // The easy handle is detached but kept, because perform still reads its status and final
    // address.
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return static_cast<int>(rc);
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) { globalInit(); }

HttpClient::~HttpClient() = default;

bool HttpClient::busy() { return g_running; }

HttpResult HttpClient::get(const QString& url, const QString& destFile) { return perform(url, &destFile, Mode::Get); }

HttpResult HttpClient::head(const QString& url) { return perform(url, nullptr, Mode::Head); }

HttpResult HttpClient::probe(const QString& url) { return perform(url, nullptr, Mode::Probe); }

HttpResult HttpClient::perform(const QString& url, const QString* destFile, Mode mode) {
    const bool headOnly = mode == Mode::Head;
    HttpResult result;
    // The guard is held until return, covering onEnd and the file's commit.
    RunningGuard guard;
    if (!guard.owned) {
        result.refused = true;
        result.error = QStringLiteral("Another download is running");
        return result;
    }
    // A cancel left over from an earlier call does not stop this one.
    cancel_ = false;

    // The body is written as every file the program makes from outside data: judged, beside the
    // destination, and in its place only when complete.
    ExportFile out(destFile ? *destFile : QString());
    if (destFile && !out.open()) {
        result.destinationFailed = true;
        result.error = QStringLiteral("Cannot write \"%1\": %2").arg(*destFile, out.error());
        return result;
    }

    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("The HTTP client could not be created");
        return result;
    }
    Transfer t;
    t.self = this;
    t.out = destFile ? &out : nullptr;
    t.headOnly = headOnly;
    t.probe = mode == Mode::Probe;
    t.curl = curl;
    t.sinceData.start();

    // curl writes a failure's reason here, and the error text prefers it to curl_easy_strerror.
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray u = url.toUtf8();
    const QByteArray noProxy = noProxyList();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Connection: keep-alive");
    headers = curl_slist_append(headers, "Cache-Control: no-store");

    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Only http and https are allowed, for the first request and for redirects; an address without
    // a scheme is taken as http.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Credentials given in the address are sent as basic authentication; shown keeps them out of
    // messages.
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.constData());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options_.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options_.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutMs));
    if (options_.totalTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeoutMs));
    if (headOnly) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

    const CURLcode rc = static_cast<CURLcode>(runTransfer(curl, t));

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.finalUrl = QString::fromUtf8(effective);
    result.status = status;
    result.bytes = t.bytes;
    // A probe ends its transfer itself once the head arrived: that is its success.
    result.completed = rc == CURLE_OK || (t.probed && rc == CURLE_WRITE_ERROR);
    result.cancelled = t.cancelled;

    result.stalled = t.stalled;
    result.tooSlow = t.tooSlow;
    const QString server = serverOf(result.finalUrl.isEmpty() ? url : result.finalUrl);
    // Only the first match is reported: a stall, too slow, a cancel, a write failure, a curl
    // failure, then a non-2xx status.
    if (t.stalled) {
        result.error = QStringLiteral("Il server %1 non ha trasmesso nulla per %2.")
                           .arg(server, seconds((options_.stallTimeoutMs + 999) / 1000));
    } else if (t.tooSlow) {
        const LowSpeedLimit l = lowSpeed();
        result.error = QStringLiteral("Il server %1 trasmette troppo lentamente: meno di %2 byte al secondo per %3.")
                           .arg(server, QString::number(l.bytesPerSecond), seconds(l.seconds));
    } else if (t.cancelled) {
        result.error = QStringLiteral("Download interrotto");
    } else if (t.writeFailed) {
        result.error = QStringLiteral("Cannot write \"%1\": %2").arg(destFile ? *destFile : QString(), t.writeError);
    } else if (!result.completed) {
        result.error = QStringLiteral("%1: %2").arg(shown(url), QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)));
    } else if (status < 200 || status >= 300) {
        result.error = QStringLiteral("%1 answered %2").arg(shown(url)).arg(status);
    }

    // effective points into the handle, so the handle is freed only after finalUrl has been
    // copied.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (result.completed && t.finalBegun && mode == Mode::Get && onEnd) onEnd();

    if (destFile) {
        // Only a complete 2xx body written without failure replaces the destination. A failed
        // commit leaves saved false and replaces the error.
        if (result.completed && status >= 200 && status < 300 && !t.writeFailed) {
            if (out.commit()) {
                result.saved = true;
            } else {
                result.error = QStringLiteral("Cannot write \"%1\": %2").arg(*destFile, out.error());
            }
        } else {
            out.cancel();
        }
    }
    return result;
}

} // namespace kv
