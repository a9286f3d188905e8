#pragma once
// What the bench's processes read about themselves: header-only, so the Qt-only window reference
// shares it without linking anything of the program.

#include <time.h>

#include <cstring>
#include <fstream>
#include <string>

// A field of /proc/self/status, in kB (-1 when missing).
inline long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

inline long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
