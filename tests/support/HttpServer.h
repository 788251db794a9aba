#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it serves the files of a folder (GET and HEAD,
// with Content-Length) and plays scripted behaviours per path. The port is chosen by the system.
// It runs on its own threads (one per connection, so a stalled answer does not hold up the
// others), answers one request per connection and closes it, and stops when destroyed.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::test {

class HttpServer {
public:
    explicit HttpServer(const QString& root = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path (which should start with "/").
    QString url(const QString& path) const;

    // Serve this body at the path instead of a file.
    void setBody(const QString& path, const QByteArray& body);
    // Answer with this status (and body) instead of the file.
    void setStatus(const QString& path, int status, const QByteArray& body = {});
    // Answer 301/302/303/307 with a Location of another path (or a full address).
    void setRedirect(const QString& path, const QString& location, int status = 302);
    // Answer HEAD requests for the path with this status (GET is served as usual).
    void setHeadStatus(const QString& path, int status);
    // Send the headers, then wait up to ms before sending the body.
    void setStallAfterHeaders(const QString& path, int ms);
    // Accept the connection and never answer (for up to ms).
    void setStallSilent(const QString& path, int ms);
    // Announce the whole length but close the connection after this many body bytes.
    void setDropAfter(const QString& path, qint64 bytes);
    // Send the body in chunks of this many bytes with a pause between them. A client that
    // closes the connection during a pause ends the answer there (see abandoned()).
    void setChunks(const QString& path, int chunkBytes, int delayMs);

    // Requests received for the path (query strings are not part of the path).
    int requestCount(const QString& path) const;
    // The method ("GET", "HEAD") and the raw headers of the last request for the path.
    QByteArray lastMethod(const QString& path) const;
    QByteArray lastHeaders(const QString& path) const;
    // Body bytes sent for the path so far, over all its answers.
    qint64 bytesSent(const QString& path) const;
    // Answers for the path whose client closed the connection before the whole body was sent.
    int abandoned(const QString& path) const;

private:
    struct Script {
        bool hasBody = false;
        QByteArray body;
        int status = 200;
        int headStatus = 0;
        QString location;
        int stallAfterHeadersMs = 0;
        int stallSilentMs = 0;
        qint64 dropAfter = -1;
        int chunkBytes = 0;
        int chunkDelayMs = 0;
    };
    void acceptLoop();
    void serve(int fd);
    bool wait(int ms) const; // false when the server is stopping
    // As wait(), also false as soon as the client closed the connection.
    bool waitOnClient(int fd, int ms) const;
    void sent(const QString& path, qint64 bytes);
    Script& script(const QString& path);

    QString root_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptThread_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    QHash<QString, Script> scripts_;
    QHash<QString, int> counts_;
    QHash<QString, QByteArray> methods_;
    QHash<QString, QByteArray> headers_;
    QHash<QString, qint64> sent_;
    QHash<QString, int> abandoned_;
};

} // namespace kv::test
