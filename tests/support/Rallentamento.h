#pragma once
// Slow servers for the download tests, on the loopback server's chunked answers: a body that
// stops after its first bytes (a stalled line) and one that drips a few bytes at a time. Both
// last far longer than any test may wait, so that only the client can end them; the server's
// thread ends as soon as the client closes the connection (abandoned() counts it).
#include "tests/support/HttpServer.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <functional>

namespace kvtest {

// A pause that no download of a test outlives: longer than the client's stall limit (60 s).
inline constexpr int kSostaLunga = 180000;

// The answer's head and the first `primi` bytes of the body, then nothing.
inline void BloccaDopo(kv::test::HttpServer& server, const QString& path, int primi = 1024) {
    server.setChunks(path, primi, kSostaLunga);
}

// The body `byte` bytes at a time, one piece every `ogniMs` milliseconds (4 bytes every second:
// a 70 KB archive would take about five hours).
inline void Gocciola(kv::test::HttpServer& server, const QString& path, int byte = 4, int ogniMs = 1000) {
    server.setChunks(path, byte, ogniMs);
}

// Calls `clic` from the event loop (the download pumps it) once the server has sent body bytes
// of the path beyond those sent before this object was made and `pronto` (when given) holds, as a
// user who presses "Interrompi" while the download shows its progress. `dalClic` runs from the
// click on.
class ClicADownloadIniziato {
public:
    ClicADownloadIniziato(kv::test::HttpServer& server, const QString& path, std::function<void()> clic,
                          std::function<bool()> pronto = {})
        : server_(server), path_(path), prima_(server.bytesSent(path)), clic_(std::move(clic)), pronto_(std::move(pronto)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (cliccato || server_.bytesSent(path_) == prima_ || (pronto_ && !pronto_())) return;
            cliccato = true;
            dalClic.start();
            clic_();
        });
        timer_.start(10);
    }
    ClicADownloadIniziato(const ClicADownloadIniziato&) = delete;
    ClicADownloadIniziato& operator=(const ClicADownloadIniziato&) = delete;

    bool cliccato = false;
    QElapsedTimer dalClic;

private:
    kv::test::HttpServer& server_;
    QString path_;
    qint64 prima_;
    std::function<void()> clic_;
    std::function<bool()> pronto_;
    QTimer timer_;
};

} // namespace kvtest
