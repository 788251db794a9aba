#pragma once
// Timing in the benchmarks: the median of several runs of a piece of work after one run that
// warms the caches up. Header only: every bench/*.cpp is a program of its own.
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <vector>

namespace kvbench {

inline double Mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median in ms of `volte` runs of `f`, after one run to warm up.
inline double Misura(const std::function<void()>& f, int volte) {
    f();
    std::vector<double> t;
    for (int i = 0; i < volte; ++i) {
        QElapsedTimer e;
        e.start();
        f();
        t.push_back(double(e.nsecsElapsed()) / 1e6);
    }
    return Mediana(t);
}

} // namespace kvbench
