#pragma once
// The data module's download of one URL into a file, with its progress shown on one of three
// kinds of target: a progress bar, a grid cell showing a percentage (one row per file in the
// update windows), or a status bar (caption in panel 0, an indicator in panel 1).
//
// The targets are widgets; the data layer sees them through DownloadTarget, which the windows
// implement. One download runs at a time: the progress fields serve one download, and since the
// progress events let the user interface run, a second download asked for meanwhile is refused.
#include "platform/net/HttpClient.h"

#include <QString>

// What a progress target can show. Each kind uses its own part of it.
class DownloadTarget {
public:
    virtual ~DownloadTarget() = default;
    // Kind 0: the bar; kind 2: the indicator in panel 1 of the status bar.
    virtual void setMaximum(qint64 maximum) { (void)maximum; }
    virtual qint64 maximum() const { return 0; }
    virtual void setPosition(qint64 position) { (void)position; }
    // Kind 0: whether the bar shows its position as text.
    virtual void setShowText(bool show) { (void)show; }
    // Kind 1: the percentage shown in the cell (row, column) of the grid.
    virtual void setCellPercent(int row, int column, int percent) { (void)row, (void)column, (void)percent; }
    // Kind 2: the caption of panel 0.
    virtual void setCaption(const QString& caption) { (void)caption; }
};

// "Impossibile raggiungere il server " + the server of a location + ".", the message of a
// download whose server could not be reached.
QString ServerNonRaggiungibile(const QString& url);

class TDownload {
public:
    enum TargetKind { pbNessuno = -1, pbBarra = 0, pbGriglia = 1, pbBarraStato = 2 };

    TDownload();

    // Fetches the URL into _dest. True when _dest exists afterwards. The old _dest is deleted
    // first (false when it cannot be); nothing is fetched without a network connection; an error
    // answer, a broken transfer, a timeout, a server slower than the low-speed limit or an
    // interruption (an open kv::HttpCancelScope, e.g. the window's "Interrompi") leave no file.
    // Never throws.
    bool DoDownload(const QString& _url, const QString& _dest, DownloadTarget* PB = nullptr, int PBType = pbNessuno,
                    const QString& PBCapt = {}, int rec = 0, int col = 0);

    // The HTTP client's events (reading direction only).
    void IdHTTP1WorkBegin(qint64 AWorkCountMax);
    void IdHTTP1Work(qint64 AWorkCount);
    void IdHTTP1WorkEnd();

    bool running() const { return running_; }
    // Timeouts and limits of the client each download creates.
    kv::HttpOptions& options() { return options_; }
    // What went wrong in the last download; empty after a successful one.
    QString lastError() const { return lastError_; }
    // True when the last download failed because the server could not be reached (no network
    // connection, or no answer at all); false after an answer or a refusal on this side.
    bool lastUnreachable() const { return unreachable_; }
    // True when the last download was interrupted (lastError() is then "Download interrotto").
    bool lastInterrupted() const { return interrupted_; }

    // bytes ÷ maximum × 100 to the nearest integer, an exact half to the even one; 0 when the
    // maximum is not positive.
    static int percentuale(qint64 bytes, qint64 maximum);

    // Progress target of the download under way (the last one's, once it ended).
    DownloadTarget* _PB = nullptr;
    int _PBType = pbNessuno;
    qint64 _PBMax = 0;
    int _record = 0;
    int _colonna = 0;

private:
    kv::HttpOptions options_;
    bool running_ = false;
    QString lastError_;
    bool unreachable_ = false;
    bool interrupted_ = false;
};
