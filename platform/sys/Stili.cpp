// The table of the styles derived from the style index.
#include "platform/sys/Stili.h"

namespace kv::theme {
namespace {

// Derived styles: Stile_1 -> menu, toolbar, page control, status/navigation bar.
struct Row {
    int s1, s2, s3, s4, s5;
};
const Row kDerived[] = {
    {0, 3, 6, 6, 6},     {1, 10, 7, 7, 7},     {5, 2, 2, 2, 2},      {8, 4, 4, 4, 4},
    {9, 5, 5, 14, 5},    {10, 9, 7, 7, 7},     {14, 8, 11, 10, 10},  {15, 10, 12, 11, 11},
    {16, 11, 13, 12, 12}, {17, 12, 14, 13, 13}, {18, 7, 15, 14, 14}, {19, 14, 16, 15, 15},
};

} // namespace

void deriveStyles(Stili& s) {
    for (const Row& r : kDerived) {
        if (r.s1 != s.stile1) continue;
        s.stile2 = r.s2;
        s.stile3 = r.s3;
        s.stile4 = r.s4;
        s.stile5 = r.s5;
        return;
    }
}

void deriveStyles(int stile1, int& stile2, int& stile3, int& stile4, int& stile5) {
    Stili s{stile1, stile2, stile3, stile4, stile5};
    deriveStyles(s);
    stile2 = s.stile2;
    stile3 = s.stile3;
    stile4 = s.stile4;
    stile5 = s.stile5;
}

} // namespace kv::theme
