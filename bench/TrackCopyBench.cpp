// Copy rate of a track transfer against a plain copy of the same bytes on the same disk.
// The transfer also records the track and keeps a safety copy of the management files, so the
// ratio shows what that bookkeeping costs (aim: within 10 %).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/StoreTransaction.h"
#include "storage/TrackMover.h"
#include "storage/VoiceCard.h"

namespace {

using namespace pd;

// 100 MiB, which is 104857600 bytes, an exact multiple of the 1 MiB write block.
constexpr size_t kTrackBytes = 100u << 20;

// Two stores, source and destination, under one temporary root. The source gets one 100 MiB track
// as number 1.
struct Stores {
    std::string root;
    std::string source, destination;
    Stores() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pdbench-XXXXXX").string();
        // The root, and each store path built from it, ends in '/' so that names can be appended
        // directly.
        root = std::string(::mkdtemp(tmpl.data())) + "/";
        source = root + "src/";
        destination = root + "dst/";
        ensureVoiceLayout(source);
        ensureVoiceLayout(destination);
        VoiceCard card;
        card.scan(source);
        VoiceFolder* folder = card.folderAt(0);
        std::string file = voiceFilePath(folder->folderPath(), 1);
        FILE* f = std::fopen(file.c_str(), "wb");
        std::vector<char> block(1 << 20, 0x5A);
        // Writes 100 blocks of 0x5A. Because the size is an exact multiple of the block, the file
        // comes out at exactly kTrackBytes.
        for (size_t done = 0; done < kTrackBytes; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
        TrackInfo info;
        info.codec = CodecType::Adpcm2;
        info.mode = RecordingMode::SP;
        info.headerBytes = 512;
        // The data size is the file size less its 512 header bytes: 104857088.
        info.dataBytes = static_cast<int32_t>(kTrackBytes - 512);
        // Every change of a store goes through its transaction, the source's too.
        StoreTransaction change(source, {folder}, StoreTransaction::Stale::Reload);
        // addTrack has to return the requested number 1. A failure is only printed, and the
        // benchmarks still run.
        if (folder->addTrack(1, info, TrackKind::Single) != 1 || !change.commit())
            std::fprintf(stderr, "the source track was not added\n");
    }
    ~Stores() { removeTree(root); }
};

// Both cards are rescanned on every iteration, so no folder state is reused from the previous one.
void BM_TrackTransfer(benchmark::State& state) {
    Stores stores;
    for (auto _ : state) {
        VoiceCard src, dst;
        src.scan(stores.source);
        dst.scan(stores.destination);
        TrackHolder from{stores.source, src.folderAt(0), 1, {}};
        from.folder->readInfo(1, from.info);
        // The destination track takes number 1 and the source's info.
        TrackHolder into{stores.destination, dst.folderAt(0), 1, from.info};
        {
            // The commit runs inside the timed region, so the cost of the transaction counts
            // toward the transfer.
            StoreTransaction change(stores.destination, {into.folder},
                                    StoreTransaction::Stale::Reload);
            if (!TrackMover::instance().transferTrack(from, into, nullptr, false) ||
                !change.commit()) {
                state.SkipWithError("transfer failed");
                break;
            }
        }
        // Deleting the copied track is not timed. It frees number 1 for the next iteration's
        // transfer.
        state.PauseTiming();
        {
            StoreTransaction change(stores.destination, {into.folder},
                                    StoreTransaction::Stale::Reload);
            into.folder->deleteTrack(1);
            change.commit();
        }
        state.ResumeTiming();
    }
    // Counts the same bytes per iteration as BM_PlainCopy, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTrackBytes));
}

void BM_PlainCopy(benchmark::State& state) {
    Stores stores;
    VoiceCard src;
    src.scan(stores.source);
    std::string from = voiceFilePath(src.folderAt(0)->folderPath(), 1);
    std::string to = stores.destination + "plain.bin";
    for (auto _ : state) {
        copyFile(from, to);
        // Removing the copy is not timed, so each copy writes a new file.
        state.PauseTiming();
        ::unlink(to.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTrackBytes));
}

BENCHMARK(BM_TrackTransfer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
