/*
 * Downloads one URL into a file while reporting progress on an optional target. DoDownload clears
 * the last result and refuses to start while another download runs or without a network
 * connection. It then deletes the old file and stores the target in the public progress fields,
 * which IdHTTP1WorkBegin, IdHTTP1Work and IdHTTP1WorkEnd read when the HTTP client raises its
 * events. After the transfer it sorts the client's result into lastError_, interrupted_ and
 * unreachable_, and judges success only by whether the destination file exists.
 */
#include "database/UDownload.h"

#include "database/UFunzioniUtili_Sistema.h"
#include "platform/sys/CartelleUtente.h"
#include "platform/sys/EventPump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

TDownload::TDownload() {
    // The network is not ours: a server that stops answering must not hold the program for long.
    options_.connectTimeoutMs = 20000;
    // Every client this object creates gets 20 seconds to connect and 60 seconds of stall, unless
    // the caller changes options() first.
    options_.stallTimeoutMs = 60000;
    options_.userAgent = "Mozilla/3.0 (compatible; Kelvara)";
}

int TDownload::percentuale(qint64 bytes, qint64 maximum) {
    if (maximum <= 0) return 0;
    // Exact integer arithmetic, so that an exact half is recognised.
    const qint64 num = bytes * 100;
    // Example: 3 of 8 bytes gives num 300, q 37 and r2 8, an exact half with q odd, so 38. 1 of 8
    // gives q 12 and r2 8 with q even, so 12. 1 of 3 gives r2 2, below 3, so 33.
    qint64 q = num / maximum;
    const qint64 r2 = (num % maximum) * 2;
    if (r2 > maximum || (r2 == maximum && (q % 2) != 0)) ++q;
    return static_cast<int>(q);
}

QString ServerNonRaggiungibile(const QString& url) {
    const QUrl u(url.trimmed());
    // When the parsed location has no host, the whole trimmed text is named as the server.
    const QString server = u.host().isEmpty() ? url.trimmed() : u.host();
    return QStringLiteral("Impossibile raggiungere il server ") + server + u'.';
}

bool TDownload::DoDownload(const QString& _url, const QString& _dest, DownloadTarget* PB, int PBType,
                           const QString& PBCapt, int rec, int col) {
    // Refused before anything is touched: the running download owns the progress fields.
    unreachable_ = false;
    interrupted_ = false;
    if (running_ || kv::HttpClient::busy()) {
        lastError_ = QStringLiteral("Another download is running");
        return false;
    }
    if (!ConnessioneInternet()) {
        lastError_ = QStringLiteral("No network connection");
        unreachable_ = true;
        return false;
    }
    // A link whose target is gone is not reported by exists(), so it is removed too; the second
    // check catches a file that could not be deleted.
    if (QFileInfo::exists(_dest) || QFileInfo(_dest).isSymLink()) QFile::remove(_dest);
    if (QFileInfo::exists(_dest)) {
        lastError_ = QStringLiteral("Cannot delete \"%1\"").arg(_dest);
        return false;
    }

    if (PB) {
        _PB = PB;
        _PBType = PBType;
        switch (PBType) {
        case pbBarra: PB->setShowText(false); break;
        case pbGriglia:
            _record = rec;
            _colonna = col;
            break;
        case pbBarraStato:
            PB->setCaption(PBCapt);
            PB->setPosition(0);
            break;
        default: break;
        }
    } else {
        _PB = nullptr;
        _PBType = pbNessuno;
    }

    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(running_);
    kv::HttpClient client(options_);
    // Nothing may leave the events through the HTTP library: a failing target stops the download.
    auto guarded = [&client](auto&& fn) {
        try {
            fn();
        } catch (...) {
            client.cancel();
        }
    };
    // Each event reaches its handler through guarded, so an exception from a progress target
    // cancels the transfer instead of crossing the library.
    client.onBegin = [&, this](qint64 expected) { guarded([&] { IdHTTP1WorkBegin(expected); }); };
    client.onProgress = [&, this](qint64 soFar, qint64) { guarded([&] { IdHTTP1Work(soFar); }); };
    client.onEnd = [&, this] { guarded([&] { IdHTTP1WorkEnd(); }); };
    const kv::HttpResult r = client.get(_url, _dest);
    lastError_ = r.error;
    interrupted_ = r.cancelled;
    // A folder that cannot be written is not a server that cannot be reached.
    unreachable_ = r.status == 0 && !r.completed && !r.refused && !r.cancelled && !r.destinationFailed;
    if (r.destinationFailed) {
        const QString cartella = QFileInfo(_dest).absolutePath();
        const int e = kv::provaScrittura(cartella);
        lastError_ = QStringLiteral("Impossibile scrivere nella cartella dei download \"%1\": %2.")
                         .arg(QDir::toNativeSeparators(cartella), e ? kv::erroreDiSistema(e) : r.error);
    }
    // The result rests on the file alone, not on r.completed.
    return QFileInfo::exists(_dest);
}

void TDownload::IdHTTP1WorkBegin(qint64 AWorkCountMax) {
    if (!_PB) return;
    // An unknown or negative size becomes 0.
    const qint64 max = AWorkCountMax > 0 ? AWorkCountMax : 0;
    switch (_PBType) {
    case pbBarra:
    case pbBarraStato:
        _PB->setPosition(0);
        _PB->setMaximum(max);
        break;
    case pbGriglia:
        // A grid cell has no maximum of its own, so the size is kept here for percentuale.
        _PBMax = max;
        _PB->setCellPercent(_record, _colonna, 0);
        break;
    default: break;
    }
}

void TDownload::IdHTTP1Work(qint64 AWorkCount) {
    if (!_PB) return;
    // Events are pumped before and after the target is updated, so the user interface repaints and
    // can act during the transfer.
    kv::pumpEvents();
    switch (_PBType) {
    case pbBarra:
    case pbBarraStato: _PB->setPosition(AWorkCount); break;
    case pbGriglia: _PB->setCellPercent(_record, _colonna, percentuale(AWorkCount, _PBMax)); break;
    default: break;
    }
    kv::pumpEvents();
}

void TDownload::IdHTTP1WorkEnd() {
    if (!_PB) return;
    switch (_PBType) {
    case pbBarra:
    case pbBarraStato: _PB->setPosition(_PB->maximum()); break;
    case pbGriglia: _PB->setCellPercent(_record, _colonna, 100); break;
    default: break;
    }
}
