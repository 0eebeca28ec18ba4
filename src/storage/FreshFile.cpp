/*
 * Finds an unused temporary name beside a target file by trying random tags until an exclusive
 * create succeeds, and hands back both the descriptor and the name.
 */
#include "storage/FreshFile.h"

#include "platform/FileOps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace pd {

int CreateFreshFile(const std::string& finalPath, std::string& temporaryPath) {
    temporaryPath.clear();
    const size_t slash = finalPath.rfind('/');
    // folder keeps its trailing '/', so "a/b.txt" yields "a/.b.txt.<tag>.new"; a bare name puts
    // the file in the current directory.
    const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    // Seeded once per thread, so threads never share generator state.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[24];
        // Twelve hex digits carry the low 48 bits of the random value.
        std::snprintf(tag, sizeof tag, "%012llx", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const std::string candidate = folder + "." + name + "." + tag + ".new";
        const int fd = fileops::open(candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temporaryPath = candidate;
            return fd;
        }
        // Only a name clash earns another try; any other error returns at once with errno as open
        // left it.
        if (errno != EEXIST) return -1;
    }
    // All 100 attempts clashed, and the caller sees EEXIST.
    errno = EEXIST;
    return -1;
}

}  // namespace pd
