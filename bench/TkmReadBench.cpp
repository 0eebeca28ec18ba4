// Reading every record of a full SD_VOICE.TKM (999 records with their voice object files)
// through TkmFile::readInfo. "Cold" loads the file and runs every header check afresh each
// time (as after a rescan); "Warm" rereads with the header-check cache filled (as when the
// track list is refreshed). Each readInfo also sizes the voice object files of its chain.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FileTree.h"
#include "storage/TkmFile.h"
#include "storage/TkmRecord.h"

namespace pd {
namespace {

// Creates or truncates the file at path and writes the bytes unchanged; a failed open leaves
// nothing written and reports nothing.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Builds a voice object file image: a 512-byte header that is zero apart from a few set bytes,
// then audioBytes zero bytes of audio. The codec name starts at offset 26, so names of up to eight
// characters fit before byte 34.
std::vector<uint8_t> voiceFile(const char* codecName, size_t audioBytes) {
    std::vector<uint8_t> b(512 + audioBytes, 0);
    b[0] = 2;
    const std::string maker = "Velmarico SD Voice";
    std::copy(maker.begin(), maker.end(), b.begin() + 2);
    for (size_t i = 0; codecName[i]; ++i) b[26 + i] = static_cast<uint8_t>(codecName[i]);
    b[34] = 1;
    return b;
}

// A voice folder with 999 tracks: ADPCM2, TRC and G.726 files in turn; the last 99 numbers
// form 33 G.726 chains of three files.
class FullFolder {
public:
    // Creates a fresh temporary folder, then writes one voice object file per track number and a
    // single management file holding one record per track.
    FullFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pdbench-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        // If mkdtemp fails, the unchanged template string is used as the folder path.
        folder_ = made ? made : tmpl;
        std::vector<uint8_t> image;
        image.reserve(kMaxMob * kRecordSize);
        for (int n = 1; n <= kMaxMob; ++n) {
            TrackInfo info;
            info.durationMs = 60000;
            info.title1 = "Track " + std::to_string(n);
            info.title2 = "Voice message number " + std::to_string(n);
            info.year = 2024, info.month = 5, info.day = 1 + n % 28, info.hour = n % 24;
            char name[16];
            std::snprintf(name, sizeof name, "/MOB%03d.VM1", n);
            // Holds for the last 99 numbers. With kMaxMob at 999, these are 901 to 999.
            const bool chained = n > kMaxMob - 99;
            // Chained numbers and multiples of three get G.726. Their file is only data bytes: 20
            // * 204 * 30 = 122400 bytes of 0x11, with no header.
            if (chained || n % 3 == 0) {
                info.codec = CodecType::G726;
                info.mode = RecordingMode::LP;
                info.dataBytes = 20 * 204 * 30;
                writeBytes(folder_ + name, std::vector<uint8_t>(info.dataBytes, 0x11));
            } else {
                // The remainder of n by three picks the codec: 1 gives TRC (n = 1, 4, ...) and 2
                // gives ADPCM2 (n = 2, 5, ...).
                const bool trc = n % 3 == 1;
                info.codec = trc ? CodecType::Trc : CodecType::Adpcm2;
                info.mode = RecordingMode::SP;
                info.headerBytes = 512;
                info.dataBytes = 64 * 512;
                writeBytes(folder_ + name, voiceFile(trc ? "TRC" : "ADPCM2", info.dataBytes));
            }
            tkm::Record r = tkm::buildRecord(n, info, 1);
            if (chained) {
                // The position inside a three-file chain. For example, with kMaxMob 999, n = 901
                // gives (901 - 900 - 1) % 3 = 0 (first), 902 gives 1 and 903 gives 2 (last).
                int pos = (n - (kMaxMob - 99) - 1) % 3;  // 0 first, 1 middle, 2 last
                r[tkm::kFlags + 1] = static_cast<uint8_t>(pos + 1);
                // The link is the next track number, stored high byte first. The last file of a
                // chain links to 0.
                uint16_t next = pos == 2 ? 0 : static_cast<uint16_t>(n + 1);
                r[tkm::kLink] = static_cast<uint8_t>(next >> 8);
                r[tkm::kLink + 1] = static_cast<uint8_t>(next);
            }
            image.insert(image.end(), r.begin(), r.end());
        }
        writeBytes(folder_ + "/" + TkmFile::kFileName, image);
    }
    ~FullFolder() { removeTree(folder_); }
    const std::string& path() const { return folder_; }

private:
    std::string folder_;
};

// Built on first use and shared by both benchmarks. The first call comes before any timed loop, so
// building the folder is never timed; the folder is removed at exit.
const FullFolder& folder() {
    static FullFolder f;
    return f;
}

// Sums fileBytes over every record so the result depends on each read and DoNotOptimize cannot
// drop them.
uint64_t readAll(TkmFile& tkm) {
    uint64_t total = 0;
    for (int n = 1; n <= kMaxMob; ++n) total += tkm.readInfo(n).fileBytes;
    return total;
}

// Items are iterations times kMaxMob. The inverted rate counter turns this into seconds per
// record.
void reportPerRecord(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kMaxMob);
    state.counters["s_per_record"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kMaxMob),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

void BM_TkmReadAllCold(benchmark::State& state) {
    const std::string& path = folder().path();
    for (auto _ : state) {
        // A new TkmFile each iteration, so no header-check cache carries over between iterations.
        TkmFile tkm;
        tkm.setFolder(path);
        benchmark::DoNotOptimize(readAll(tkm));
    }
    reportPerRecord(state);
}
BENCHMARK(BM_TkmReadAllCold)->Unit(benchmark::kMillisecond);

void BM_TkmReadAllWarm(benchmark::State& state) {
    TkmFile tkm;
    tkm.setFolder(folder().path());
    // This untimed read fills the cache that the timed rereads then use.
    readAll(tkm);
    for (auto _ : state) benchmark::DoNotOptimize(readAll(tkm));
    reportPerRecord(state);
}
BENCHMARK(BM_TkmReadAllWarm)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pd
