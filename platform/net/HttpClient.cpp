#include "platform/net/HttpClient.h"

#include "platform/sys/EventPump.h"
#include "platform/sys/ExportFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace kv {
namespace {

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

struct RunningGuard {
    bool owned = false;
    RunningGuard() { owned = !g_running.exchange(true); }
    ~RunningGuard() {
        if (owned) g_running = false;
    }
};

} // namespace

struct HttpClient::Transfer {
    HttpClient* self = nullptr;
    ExportFile* out = nullptr;
    bool headOnly = false;
    bool probe = false;     // stop once the final answer's head arrived
    bool probed = false;    // ... and it did
    long status = 0;        // status of the answer being received
    bool finalBegun = false;
    qint64 expected = -1;
    qint64 bytes = 0;
    bool writeFailed = false;
    QString writeError;
    bool stalled = false;
    bool cancelled = false;
    QElapsedTimer sinceData;
    CURL* curl = nullptr;

    bool bodyWanted() const { return status >= 200 && status < 300; }

    static size_t header(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t len = size * n;
        t->sinceData.restart();
        const QByteArray line(data, static_cast<qsizetype>(len));
        if (line.startsWith("HTTP/")) {
            // A new answer: a redirect, a provisional answer or the final one.
            const QList<QByteArray> parts = line.simplified().split(' ');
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

    static size_t write(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const size_t len = size * n;
        t->sinceData.restart();
        if (!t->bodyWanted() || !t->out) return len; // bodies of error pages are not kept
        if (!t->out->write(data, static_cast<qint64>(len))) {
            t->writeFailed = true;
            t->writeError = t->out->error();
            return 0;
        }
        t->bytes += static_cast<qint64>(len);
        if (t->self->onProgress) t->self->onProgress(t->bytes, t->expected);
        if (t->self->cancel_) {
            t->cancelled = true;
            return 0;
        }
        return len;
    }

    static int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* t = static_cast<Transfer*>(user);
        if (t->self->options_.pumpEvents) pumpEvents();
        if (t->self->cancel_) {
            t->cancelled = true;
            return 1;
        }
        if (t->self->options_.stallTimeoutMs > 0 && t->sinceData.elapsed() > t->self->options_.stallTimeoutMs) {
            t->stalled = true;
            return 1;
        }
        return 0;
    }
};

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) { globalInit(); }

HttpClient::~HttpClient() = default;

bool HttpClient::busy() { return g_running; }

HttpResult HttpClient::get(const QString& url, const QString& destFile) { return perform(url, &destFile, Mode::Get); }

HttpResult HttpClient::head(const QString& url) { return perform(url, nullptr, Mode::Head); }

HttpResult HttpClient::probe(const QString& url) { return perform(url, nullptr, Mode::Probe); }

HttpResult HttpClient::perform(const QString& url, const QString* destFile, Mode mode) {
    const bool headOnly = mode == Mode::Head;
    HttpResult result;
    RunningGuard guard;
    if (!guard.owned) {
        result.refused = true;
        result.error = QStringLiteral("Another download is running");
        return result;
    }
    cancel_ = false;

    // The body is written as every file the program makes from outside data: judged, beside the
    // destination, and in its place only when complete.
    ExportFile out(destFile ? *destFile : QString());
    if (destFile && !out.open()) {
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

    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray u = url.toUtf8();
    const QByteArray noProxy = noProxyList();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Connection: keep-alive");
    headers = curl_slist_append(headers, "Cache-Control: no-store");

    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options_.userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.constData());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options_.followRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options_.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeoutMs));
    if (options_.totalTimeoutMs > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.totalTimeoutMs));
    if (options_.stallTimeoutMs > 0) {
        // Backstop at whole seconds; the progress callback applies the exact limit.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((options_.stallTimeoutMs + 999) / 1000 + 1));
    }
    if (headOnly) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode rc = curl_easy_perform(curl);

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

    if (t.stalled) {
        result.error = QStringLiteral("No data received for %1 ms from \"%2\"").arg(options_.stallTimeoutMs).arg(shown(url));
    } else if (t.cancelled) {
        result.error = QStringLiteral("The download was cancelled");
    } else if (t.writeFailed) {
        result.error = QStringLiteral("Cannot write \"%1\": %2").arg(destFile ? *destFile : QString(), t.writeError);
    } else if (!result.completed) {
        result.error = QStringLiteral("%1: %2").arg(shown(url), QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)));
    } else if (status < 200 || status >= 300) {
        result.error = QStringLiteral("%1 answered %2").arg(shown(url)).arg(status);
    }

    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (result.completed && t.finalBegun && mode == Mode::Get && onEnd) onEnd();

    if (destFile) {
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
