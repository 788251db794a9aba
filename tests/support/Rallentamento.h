#pragma once
// Slow servers for the download tests, on the loopback server's chunked answers: a body that
// stops after its first bytes (a stalled line) and one that drips a few bytes at a time. Both
// last far longer than any test may wait, so that only the client can end them; the server's
// thread ends as soon as the client closes the connection (abandoned() counts it).
#include "tests/support/HttpServer.h"

#include <QString>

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

} // namespace kvtest
