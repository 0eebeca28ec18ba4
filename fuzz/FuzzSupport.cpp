/*
 * Supports the fuzz targets. Each process has one scratch root under the private temp root, named
 * by its process id. freshVoiceFolder wipes and recreates that root for every input, and
 * quietPorts points messages at a port that only gives refusing answers.
 */
#include "FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/Ports.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"

namespace pd::fuzz {
namespace {

class SilentPort : public MessagePort {
public:
    // Shows nothing and answers every message with the refusing answer for its flags.
    int showMessage(const std::string&, unsigned flags) override { return refusingAnswer(flags); }
};

std::string scratchRoot() {
    static const std::string root = PrivateTempRoot() + "fuzz-" + std::to_string(::getpid()) + "/";
    return root;
}

}  // namespace

void quietPorts() {
    static SilentPort port;
    setMessagePort(&port);
}

std::string freshVoiceFolder() {
    std::string folder = scratchRoot() + "SD_VOICE/SD_VC001";
    // Removing the whole root first drops every file left by the previous input.
    removeTree(scratchRoot());
    CreateDirectoryPath(folder);
    return folder;
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    // With zero size the file is still created, and left empty.
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace pd::fuzz
