#pragma once
// Timing in the benchmarks: the median of several runs of a piece of work after one run that
// warms the caches up, as elapsed time and as the CPU time of the calling thread (the embedded
// engine runs a statement in the thread that asks for it, so on a busy machine the CPU time is
// the steadier figure of the work itself). Header only: every bench/*.cpp is a program of its own.
#include <QElapsedTimer>
#include <algorithm>
#include <ctime>
#include <functional>
#include <vector>

namespace kvbench {

inline double Mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time of the calling thread, in ms.
inline double CpuThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Tempo {
    double ms = 0;  // elapsed
    double cpu = 0; // CPU of the calling thread
};

// Medians in ms of `volte` runs of `f`, after one run to warm up.
inline Tempo MisuraTempo(const std::function<void()>& f, int volte) {
    f();
    std::vector<double> t, c;
    for (int i = 0; i < volte; ++i) {
        QElapsedTimer e;
        const double c0 = CpuThreadMs();
        e.start();
        f();
        t.push_back(double(e.nsecsElapsed()) / 1e6);
        c.push_back(CpuThreadMs() - c0);
    }
    return {Mediana(t), Mediana(c)};
}

// Median elapsed ms of `volte` runs of `f`, after one run to warm up.
inline double Misura(const std::function<void()>& f, int volte) { return MisuraTempo(f, volte).ms; }

} // namespace kvbench
