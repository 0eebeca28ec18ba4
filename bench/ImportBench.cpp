// Import of a voice package of 200 tracks (about 100 MB) through the command-line tool, against
// unzipping and copying the same files with the standard tools (unzip, cp). The ratio of the
// two times is the import's overhead (aim: at most 1.5x).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/VoiceCard.h"

namespace {

using namespace pd;

constexpr int kTracks = 200;
constexpr size_t kTrackBytes = 500u << 10;

struct Package {
    std::string root, path, cli;
    Package() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pdimport-XXXXXX").string();
        root = std::string(::mkdtemp(tmpl.data())) + "/";
        cli = ExecutableFolder() + "../pocketdeck-cli";
        std::string source = root + "tree/";
        ensureVoiceLayout(source);
        VoiceCard card;
        card.scan(source);
        VoiceFolder* folder = card.folderAt(0);
        std::mt19937 random(7);
        std::vector<char> bytes(kTrackBytes);
        for (int n = 1; n <= kTracks; ++n) {
            for (auto& b : bytes) b = static_cast<char>(random());
            std::memcpy(bytes.data() + 2, "Velmarico SD Voice", 18);
            std::memcpy(bytes.data() + 26, "ADPCM2", 6);
            std::string file = voiceFilePath(folder->folderPath(), n);
            FILE* f = std::fopen(file.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            TrackInfo info;
            info.codec = CodecType::Adpcm2;
            info.mode = RecordingMode::SP;
            info.headerBytes = 512;
            info.dataBytes = static_cast<int32_t>(kTrackBytes - 512);
            info.durationMs = 60000;
            info.title1 = "Track " + std::to_string(n);
            folder->addTrack(n, info, TrackKind::Single);
        }
        path = root + "mail.qkx";
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& entry : std::filesystem::directory_iterator(folder->folderPath())) {
            std::string name = "QX2MAIL/SD_VOICE/SD_VC001/" + entry.path().filename().string();
            zip_int64_t i =
                zip_file_add(z, name.c_str(), zip_source_file(z, entry.path().c_str(), 0, -1), 0);
            zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 1);
        }
        zip_close(z);
    }
    ~Package() { removeTree(root); }
};

Package& package() {
    static Package p;
    return p;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

void BM_CliImport(benchmark::State& state) {
    Package& p = package();
    std::string store = p.root + "store/";
    for (auto _ : state) {
        state.PauseTiming();
        removeTree(store);
        CreateDirectoryPath(store);
        state.ResumeTiming();
        run("'" + p.cli + "' --store '" + store + "' import '" + p.path + "' > /dev/null");
    }
    state.SetBytesProcessed(state.iterations() * kTracks * static_cast<int64_t>(kTrackBytes));
}
BENCHMARK(BM_CliImport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_UnzipAndCopy(benchmark::State& state) {
    Package& p = package();
    std::string unpacked = p.root + "unzipped/";
    std::string store = p.root + "copied/";
    for (auto _ : state) {
        state.PauseTiming();
        removeTree(unpacked);
        removeTree(store);
        CreateDirectoryPath(store);
        state.ResumeTiming();
        run("unzip -q -o '" + p.path + "' -d '" + unpacked + "' && cp -r '" + unpacked +
            "QX2MAIL/SD_VOICE/SD_VC001/.' '" + store + "'");
    }
    state.SetBytesProcessed(state.iterations() * kTracks * static_cast<int64_t>(kTrackBytes));
}
BENCHMARK(BM_UnzipAndCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
