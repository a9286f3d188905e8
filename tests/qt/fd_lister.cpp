// A stand-in for the desktop's opener (xdg-open): writes the descriptors it was started with and
// its soft limit on open files to the file that QINGHE_FD_LIST names, as "fd N" lines and one
// "limit N" line, and ends with status 0.
#include <dirent.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main() {
    const char* out = std::getenv("QINGHE_FD_LIST");
    if (out == nullptr) return 2;
    std::vector<int> descriptors;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return 2;
    const int own = dirfd(dir);  // the listing's own
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own) descriptors.push_back(fd);
    }
    closedir(dir);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);

    // Whole or not at all: the test reads it once it exists.
    const std::string part = std::string(out) + ".part";
    std::FILE* file = std::fopen(part.c_str(), "we");
    if (file == nullptr) return 2;
    for (const int fd : descriptors) std::fprintf(file, "fd %d\n", fd);
    std::fprintf(file, "limit %llu\n", static_cast<unsigned long long>(limit.rlim_cur));
    std::fclose(file);
    return std::rename(part.c_str(), out) == 0 ? 0 : 2;
}
