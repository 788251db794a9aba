/*
 * Serves minimal HTTP/1.1 on loopback for tests. One thread accepts connections and starts a
 * worker thread for each one; the worker reads the request head, records it, and answers from the
 * path's script or else from a file under the root. Scripts set by the test can change the status,
 * body, redirect and HEAD status, and can make the response stall, arrive in delayed chunks or
 * stop short. One mutex guards the scripts and the per-path records the test reads back, and every
 * wait polls the stop flag so the destructor can end the threads.
 */
#include "tests/support/HttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace kv::test {
namespace {

// Loops because send may write only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE that would end the test process, and EINTR retries.
bool sendAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool sendAll(int fd, const QByteArray& b) { return sendAll(fd, b.constData(), b.size()); }

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    default: return "Status";
    }
}

} // namespace

HttpServer::HttpServer(const QString& root) : root_(root) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("test HTTP server: socket() failed");
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("test HTTP server: cannot listen on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once the socket listens and the port is known.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
    // Setting the flag first makes the accept loop and the waits in serve return. The accept
    // thread is joined before the workers are taken, so no worker can be added after the swap.
    stop_ = true;
    if (acceptThread_.joinable()) acceptThread_.join();
    ::close(listenFd_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // The workers are swapped out under the lock and joined outside it, because a finishing
        // worker may still take the mutex to record its counts.
        workers.swap(workers_);
    }
    for (std::thread& t : workers) t.join();
}

QString HttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

HttpServer::Script& HttpServer::script(const QString& path) { return scripts_[path]; }

void HttpServer::setBody(const QString& path, const QByteArray& body) {
    std::lock_guard lock(mutex_);
    // hasBody makes the response use this body instead of a file under the root.
    script(path).hasBody = true;
    script(path).body = body;
}

void HttpServer::setStatus(const QString& path, int status, const QByteArray& body) {
    std::lock_guard lock(mutex_);
    Script& s = script(path);
    s.status = status;
    s.hasBody = true;
    s.body = body;
}

void HttpServer::setHeadStatus(const QString& path, int status) {
    std::lock_guard lock(mutex_);
    script(path).headStatus = status;
}

void HttpServer::setRedirect(const QString& path, const QString& location, int status) {
    std::lock_guard lock(mutex_);
    Script& s = script(path);
    s.status = status;
    s.location = location;
    s.hasBody = true;
    s.body = "<html>moved</html>";
}

void HttpServer::setStallAfterHeaders(const QString& path, int ms) {
    std::lock_guard lock(mutex_);
    script(path).stallAfterHeadersMs = ms;
}

void HttpServer::setStallSilent(const QString& path, int ms) {
    std::lock_guard lock(mutex_);
    script(path).stallSilentMs = ms;
}

void HttpServer::setDropAfter(const QString& path, qint64 bytes) {
    std::lock_guard lock(mutex_);
    script(path).dropAfter = bytes;
}

void HttpServer::setChunks(const QString& path, int chunkBytes, int delayMs) {
    std::lock_guard lock(mutex_);
    script(path).chunkBytes = chunkBytes;
    script(path).chunkDelayMs = delayMs;
}

int HttpServer::requestCount(const QString& path) const {
    std::lock_guard lock(mutex_);
    return counts_.value(path);
}

QByteArray HttpServer::lastMethod(const QString& path) const {
    std::lock_guard lock(mutex_);
    return methods_.value(path);
}

QByteArray HttpServer::lastHeaders(const QString& path) const {
    std::lock_guard lock(mutex_);
    return headers_.value(path);
}

qint64 HttpServer::bytesSent(const QString& path) const {
    std::lock_guard lock(mutex_);
    return sent_.value(path);
}

int HttpServer::abandoned(const QString& path) const {
    std::lock_guard lock(mutex_);
    return abandoned_.value(path);
}

void HttpServer::sent(const QString& path, qint64 bytes) {
    std::lock_guard lock(mutex_);
    sent_[path] += bytes;
}

// Polls in 5 ms steps for the client hanging up. It returns false on a hang-up or a stop, and true
// when the time passes quietly.
bool HttpServer::waitOnClient(int fd, int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (stop_) return false;
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 5) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
    }
    return !stop_;
}

bool HttpServer::wait(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (stop_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stop_;
}

void HttpServer::acceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 20 ms poll lets the loop see stop_ soon after the destructor sets it.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        // Each connection has its own thread, so one stalled response holds up no other; the
        // socket is closed when serve returns.
        workers_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void HttpServer::serve(int fd) {
    // Read the request head, bounded in size and time.
    QByteArray head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Reading stops at the blank line that ends the head or at 64 KiB; the rest of any request
    // body is not read.
    while (!head.contains("\r\n\r\n") && head.size() < 64 * 1024) {
        if (stop_ || std::chrono::steady_clock::now() > deadline) return;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, n);
    }
    const qsizetype lineEnd = head.indexOf("\r\n");
    // "GET /a/b?x=1 HTTP/1.1" splits into method, target and version; fewer than three parts gets
    // a 400.
    const QList<QByteArray> requestLine = head.left(lineEnd).split(' ');
    if (requestLine.size() < 3) {
        sendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const QByteArray method = requestLine.at(0);
    QByteArray target = requestLine.at(1);
    // The query is dropped, so "/f.zip?x=1" is counted and scripted as "/f.zip".
    if (const qsizetype q = target.indexOf('?'); q >= 0) target.truncate(q);
    const QString path = QUrl::fromPercentEncoding(target);

    Script s;
    {
        std::lock_guard lock(mutex_);
        ++counts_[path];
        methods_[path] = method;
        headers_[path] = head.mid(lineEnd + 2);
        // The script is copied under the lock so the response is built without holding it; a
        // script changed meanwhile affects only later requests.
        s = scripts_.value(path);
    }
    if (s.stallSilentMs > 0) {
        // A silent stall sends nothing, and the socket is closed after the wait.
        wait(s.stallSilentMs);
        return;
    }

    if (method == "HEAD" && s.headStatus > 0) {
        sendAll(fd, "HTTP/1.1 " + QByteArray::number(s.headStatus) + ' ' + reason(s.headStatus) +
                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    int status = s.status;
    QByteArray body = s.body;
    if (!s.hasBody) {
        // cleanPath folds "." and "..", so any ".." left climbs above the root and gets the same
        // 404 as a missing file; mid(1) drops the leading '/'.
        const QString rel = QDir::cleanPath(path);
        QFile f(QDir(root_).filePath(rel.mid(1)));
        if (root_.isEmpty() || rel.contains(QLatin1String("..")) || !QFileInfo(f).isFile() || !f.open(QIODevice::ReadOnly)) {
            status = 404;
            body = "<html>not found</html>";
        } else {
            body = f.readAll();
        }
    }

    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    if (!s.location.isEmpty()) {
        // A location starting with '/' is made into a full address on this server.
        const QString loc = s.location.startsWith('/') ? url(s.location) : s.location;
        response += "Location: " + loc.toUtf8() + "\r\n";
    }
    // Content-Length is always the whole body, even when the script drops early, so the client
    // sees a short read.
    response += "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(body.size()) +
                "\r\nConnection: close\r\n\r\n";
    if (!sendAll(fd, response)) return;
    if (method == "HEAD") return;
    if (s.stallAfterHeadersMs > 0 && !wait(s.stallAfterHeadersMs)) return;

    qint64 toSend = body.size();
    if (s.dropAfter >= 0 && s.dropAfter < toSend) toSend = s.dropAfter;
    // Without a chunk size the body goes in one step. For example, 10000 bytes with chunkBytes
    // 4096 go as 4096, 4096 and 1808.
    const qint64 step = s.chunkBytes > 0 ? s.chunkBytes : toSend;
    // Counts a response cut off by the client, but not one cut off by the server stopping.
    auto abandon = [&] {
        if (stop_) return;
        std::lock_guard lock(mutex_);
        ++abandoned_[path];
    };
    for (qint64 at = 0; at < toSend; at += step) {
        // The delay comes only between chunks, and meanwhile the worker watches for the client
        // hanging up.
        if (at > 0 && s.chunkDelayMs > 0 && !waitOnClient(fd, s.chunkDelayMs)) return abandon();
        const qint64 n = std::min(step, toSend - at);
        if (!sendAll(fd, body.constData() + at, n)) return abandon();
        // Counted per chunk, so a test can follow progress while sending goes on.
        sent(path, n);
    }
    if (toSend < body.size()) {
        // Drop: the connection closes short of the announced length.
        wait(50);
        return;
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the socket goes away.
    char sink[256];
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) (void)::recv(fd, sink, sizeof sink, 0);
}

} // namespace kv::test
