// Start-up time of the program: from the process start to the main window shown, on a database
// whose catalogue holds 10 list groups. The parent makes the program folder, then runs itself as
// a child that starts as the program does and reports its own times; the time the 16 paced
// advances of the start-up window waited (at least 16 x 25 ms) is measured inside them and shown
// apart. The goal: under 0.3 s beyond the pacing; the ratio against it comes last.
#include "database/UDMQuillon.h"
#include "mainwindow/UIntroBrenti.h"
#include "mainwindow/UKelvara.h"
#include "mainwindow/UMainListini.h"
#include "platform/data/SqlQuery.h"
#include "platform/sys/MessageDlg.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Seconds since this process started, from /proc (clock-tick precision).
double secondsSinceProcessStart() {
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile up(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !up.open(QIODevice::ReadOnly)) return -1;
    const QByteArray s = stat.readAll();
    const QList<QByteArray> f = s.mid(s.lastIndexOf(')') + 2).split(' ');
    // Field 22 of the line is the start time; after the command name it is the 20th.
    const double start = f.value(19).toDouble() / double(sysconf(_SC_CLK_TCK));
    const double uptime = up.readAll().split(' ').value(0).toDouble();
    return uptime - start;
}

int child(int argc, char** argv, const QString& programDir, const QString& folders) {
    QApplication app(argc, argv);
    InizializzaApplicazione(app);
    kv::setMessageDlgHook([](const kv::MessageRequest&) { return int(kv::mrOk); });
    const double atMain = secondsSinceProcessStart();
    QElapsedTimer clock;
    clock.start();
    OpzioniAvvio o;
    o.cartellaProgramma = programDir;
    o.cartellaAppData = folders;
    o.cartellaDesktop = folders;
    double pacing = 0; // ms waited inside the advances, read after the last one
    o.dopoAvanzamento = [&pacing](int avanzamento, TWIntroBrenti& splash) {
        if (avanzamento == 16) pacing = splash.AttesaMs();
    };
    TWMainListini* w = PreparaKelvara(o);
    if (!w) return 1;
    w->show();
    QApplication::processEvents();
    const double shown = secondsSinceProcessStart();
    const qint64 inMain = clock.elapsed();
    std::printf("%.3f %.3f %lld %.1f\n", atMain, shown, static_cast<long long>(inMain), pacing);
    std::fflush(stdout);
    ChiudiKelvara();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && QByteArray(argv[1]) == "--child") return child(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QCoreApplication app(argc, argv);
    kvtest::TestDatabase db(QStringLiteral("BRENTI"));
    if (!db.valid()) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(db.error()));
        return 1;
    }
    {
        kv::SqlDatabase& c = db.db();
        c.exec(QStringLiteral("DELETE FROM ELENCOLIS"));
        const QStringList groups = {"LISTINI_METEL", "LISTINO_BRENTI", "IDROTERMO_Orvik", "LISTINO_Orvik", "GARVEL",
                                    "PELKO", "MIEI_1", "MIEI_2", "MIEI_3", "MIEI_4"};
        for (const QString& g : groups) {
            for (int i = 0; i < 5; ++i) {
                kv::SqlQuery q(c, QStringLiteral("INSERT INTO ELENCOLIS (GRUPPO, SIGLA, DENOMINAZIONE) VALUES (:G, :S, :D)"));
                q.bindValue(QStringLiteral("G"), g);
                q.bindValue(QStringLiteral("S"), QStringLiteral("S%1").arg(i));
                q.bindValue(QStringLiteral("D"), g + QStringLiteral(" %1").arg(i));
                q.exec();
            }
        }
    }
    db.destroyModule();
    QTemporaryDir folders;
    std::printf("start-up of Kelvara, 10 list groups (offscreen unless a display is set)\n");
    std::printf("run  before main  process start->shown  splash pacing  beyond pacing  goal     ratio\n");
    const double goal = 0.3;
    std::vector<double> beyond;
    for (int run = 1; run <= 3; ++run) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), db.programDir(), folders.path()});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "bench_startup: child failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        const QList<QByteArray> v = p.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        const double atMain = v.value(0).toDouble(), shown = v.value(1).toDouble();
        const double pacing = v.value(3).toDouble() / 1000.0;
        beyond.push_back(shown - pacing);
        std::printf("%3d  %8.3f s  %17.3f s  %11.3f s  %11.3f s  %.3f s  %5.2f\n", run, atMain, shown, pacing,
                    shown - pacing, goal, (shown - pacing) / goal);
    }
    std::sort(beyond.begin(), beyond.end());
    const double median = beyond[beyond.size() / 2];
    std::printf("median beyond pacing %.3f s against the goal of %.3f s: ratio %.2f\n", median, goal, median / goal);
    return 0;
}
