// Import of a voice package through the command-line tool against unzipping and copying the
// same files with the standard tools (unzip -q, cp -r), in alternated pairs within one run.
// Two packages: 999 short tracks (about 12 KB each: the bookkeeping per track dominates) and
// 50 long ones (about 540 KB each: the copying dominates). Each benchmark reports the import's
// wall and CPU time (import_ms, import_cpu_ms: the tool and everything it ran), the
// baseline's (baseline_ms, baseline_cpu_ms), each the median of the alternated pairs, and
// their ratios (ratio, cpu_ratio; aim: at most 1.2x for the short tracks, 1.1x for the long
// ones). An import that fails stops the benchmark with an error rather than timing it.
// The import makes every voice file durable before the playlist lists it; unzip and cp leave
// theirs in the page cache. A third command, the same copy followed by sync of each copied
// file (one fsync a file, as coreutils' sync does with file arguments), is the floor of a copy
// that survives a power cut: durable_ms, durable_cpu_ms and the import's ratios against it
// (durable_ratio, durable_cpu_ratio).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <zip.h>

#include <algorithm>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"

namespace {

using namespace pd;

struct Package {
    std::string root, path, cli;
    Package(int tracks, size_t trackBytes) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pdimport-XXXXXX").string();
        root = std::string(::mkdtemp(tmpl.data())) + "/";
        cli = ExecutableFolder() + "../pocketdeck-cli";
        std::string source = root + "tree/";
        ensureVoiceLayout(source);
        VoiceCard card;
        card.scan(source);
        VoiceFolder* folder = card.folderAt(0);
        std::mt19937 random(7);
        std::vector<char> bytes(trackBytes);
        StoreTransaction change(source, {folder}, StoreTransaction::Stale::Reload);
        folder->holdWrites(true);
        for (int n = 1; n <= tracks; ++n) {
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
            info.dataBytes = static_cast<int32_t>(trackBytes - 512);
            info.durationMs = static_cast<uint32_t>(trackBytes / 4);
            info.title1 = "Track " + std::to_string(n);
            if (folder->addTrack(n, info, TrackKind::Single) != 1)
                std::fprintf(stderr, "the package's track %d was not added\n", n);
        }
        folder->holdWrites(false);
        change.commit();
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
    // PD_BENCH_KEEP=1 keeps the packages for profiling (their paths go to standard error).
    ~Package() {
        if (std::getenv("PD_BENCH_KEEP"))
            std::fprintf(stderr, "kept %s\n", path.c_str());
        else
            removeTree(root);
    }
};

Package& package(int tracks, size_t trackBytes) {
    static std::map<int, std::unique_ptr<Package>> made;
    auto& p = made[tracks];
    if (!p) p = std::make_unique<Package>(tracks, trackBytes);
    return *p;
}

struct Cost {
    double wall = 0, cpu = 0;  // seconds
    bool ok = true;
};

double childCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The command's wall time and the CPU time of every process it ran (the shell's waited-for
// children count into its own).
Cost timed(const std::string& command) {
    Cost cost;
    const double cpuBefore = childCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        cost.ok = false;
    }
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = childCpuSeconds() - cpuBefore;
    return cost;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Arguments: tracks, bytes per track.
void BM_ImportAgainstUnzipCopy(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    const size_t trackBytes = static_cast<size_t>(state.range(1));
    Package& p = package(tracks, trackBytes);
    const std::string store = p.root + "store/", unpacked = p.root + "unzipped/",
                      copied = p.root + "copied/";
    std::vector<double> importWall, importCpu, baselineWall, baselineCpu, durableWall, durableCpu;
    for (auto _ : state) {
        removeTree(store);
        CreateDirectoryPath(store);
        removeTree(unpacked);
        removeTree(copied);
        CreateDirectoryPath(copied);
        const Cost import =
            timed("'" + p.cli + "' --store '" + store + "' import '" + p.path + "' > /dev/null");
        const Cost baseline =
            timed("unzip -q -o '" + p.path + "' -d '" + unpacked + "' && cp -r '" + unpacked +
                  "QX2MAIL/SD_VOICE/SD_VC001/.' '" + copied + "'");
        removeTree(unpacked);
        removeTree(copied);
        CreateDirectoryPath(copied);
        const Cost durable =
            timed("unzip -q -o '" + p.path + "' -d '" + unpacked + "' && cp -r '" + unpacked +
                  "QX2MAIL/SD_VOICE/SD_VC001/.' '" + copied + "' && sync '" + copied + "'*");
        if (!import.ok || !baseline.ok || !durable.ok) {
            state.SkipWithError(!import.ok ? "the import failed" : "a baseline failed");
            return;
        }
        state.SetIterationTime(import.wall);
        importWall.push_back(import.wall);
        importCpu.push_back(import.cpu);
        baselineWall.push_back(baseline.wall);
        baselineCpu.push_back(baseline.cpu);
        durableWall.push_back(durable.wall);
        durableCpu.push_back(durable.cpu);
    }
    const double wall = median(importWall), cpu = median(importCpu);
    const double baseWall = median(baselineWall), baseCpu = median(baselineCpu);
    const double syncWall = median(durableWall), syncCpu = median(durableCpu);
    state.counters["import_ms"] = wall * 1000;
    state.counters["baseline_ms"] = baseWall * 1000;
    state.counters["import_cpu_ms"] = cpu * 1000;
    state.counters["baseline_cpu_ms"] = baseCpu * 1000;
    state.counters["ratio"] = baseWall > 0 ? wall / baseWall : 0;
    state.counters["cpu_ratio"] = baseCpu > 0 ? cpu / baseCpu : 0;
    state.counters["durable_ms"] = syncWall * 1000;
    state.counters["durable_cpu_ms"] = syncCpu * 1000;
    state.counters["durable_ratio"] = syncWall > 0 ? wall / syncWall : 0;
    state.counters["durable_cpu_ratio"] = syncCpu > 0 ? cpu / syncCpu : 0;
    state.SetBytesProcessed(state.iterations() * tracks * static_cast<int64_t>(trackBytes));
}
BENCHMARK(BM_ImportAgainstUnzipCopy)
    ->Args({999, 12 << 10})
    ->Args({50, 540 << 10})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

}  // namespace
