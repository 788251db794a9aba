// A shared library that is not the about library: it has no creator of the about window.
extern "C" __attribute__((visibility("default"))) int NonUnCreatore() { return 0; }
