/*
 * Builds tracks from random stored bytes through the track store, then drains each one through a
 * single reused DecoderService with random-sized reads and occasional random seeks. The only check
 * is that the decoder's carried samples never outgrow its carry buffer; otherwise a run passes if
 * nothing crashes. Fixed seeds make every run see the same bytes. The first test varies codec,
 * mode, audio length, duration and the record fields the caller hands over. The second scrambles
 * chosen bytes of four chained G.726 LP records, then reloads the folder before decoding.
 */
#include <gtest/gtest.h>

#include <random>

#include "audio/DecoderService.h"
#include "audio/TrackFixture.h"
#include "audio/VoiceCodec.h"

namespace pd {
namespace {

using test::TrackStore;

// Drains the decoder with requests of random sizes and random seeks in between; the output
// must stay within what the track can hold.
void drain(DecoderService& decoder, const TrackHolder& track, std::mt19937& rng) {
    // A refused open ends the drain at once; the start offset of 0 to 2999 ms may already lie past
    // the data of a short track.
    if (!decoder.Open(track)) return;
    decoder.Start(rng() % 3000);
    std::vector<uint8_t> buffer(70000);
    for (int request = 0; request < 400; ++request) {
        // Requests run from 1 to 65000 bytes, below the 70000-byte buffer.
        const uint32_t n = 1 + rng() % 65000;
        // About one request in eight seeks first, to 0 to 4999 ms, which is past the end of many
        // generated tracks.
        if (rng() % 8 == 0) decoder.Seek(rng() % 5000);
        // After a read returns 0, draining goes on half the time, so reads past the end are
        // exercised too.
        if (decoder.Read(buffer.data(), n) == 0 && rng() % 2) break;
        // Carried samples count two bytes each against the carry limit in bytes.
        ASSERT_LE(decoder.CarriedSamples() * 2, DecoderService::kCarryBytes);
    }
    // The same decoder serves every track, so each drain stops it before the next Open.
    decoder.Stop();
}

TEST(TrackStreamFuzz, RandomVoiceObjectBytesAndRecordFields) {
    test::ScopedPorts ports;
    std::mt19937 rng(20240611);
    struct Case {
        CodecType codec;
        RecordingMode mode;
    } cases[] = {
        {CodecType::Adpcm2, RecordingMode::LP}, {CodecType::Adpcm2, RecordingMode::SP},
        {CodecType::Adpcm2, RecordingMode::HQ}, {CodecType::Trc, RecordingMode::SP},
        {CodecType::Trc, RecordingMode::FQ},    {CodecType::Trc, RecordingMode::HQ},
        {CodecType::G726, RecordingMode::LP},   {CodecType::G726, RecordingMode::SP},
    };
    DecoderService decoder;
    for (const auto& c : cases) {
        TrackStore store;
        // Audio of 0 up to just under eight blocks, so most tracks end inside a partial block.
        const int block = CodecBlockBytes(c.codec, c.mode);
        for (int round = 0; round < 6; ++round) {
            EncodedTrack e;
            e.audio.resize(rng() % (8 * block));
            for (auto& b : e.audio) b = static_cast<uint8_t>(rng());
            e.durationMs = rng() % 10000;
            TrackHolder track = store.add(c.codec, c.mode, e);
            // First with the record exactly as the store wrote it, then again with scrambled
            // fields.
            drain(decoder, track, rng);
            // The record as the caller hands it over may hold anything.
            track.info.headerBytes = rng() % 3 == 0 ? rng() : rng() % 1024;
            // Full random values cast to int32_t can make the data length negative.
            track.info.dataBytes = static_cast<int32_t>(rng() % 3 == 0 ? rng() : rng() % 8192);
            track.info.fileBytes = rng() % 3 == 0 ? rng() : rng() % 8192;
            drain(decoder, track, rng);
        }
    }
}

TEST(TrackStreamFuzz, RandomChainRecords) {
    test::ScopedPorts ports;
    std::mt19937 rng(7);
    DecoderService decoder;
    for (int round = 0; round < 20; ++round) {
        TrackStore store;
        // Four chained tracks of a few frames, then random bytes in the fields the walk reads:
        // link (6), duration (12), codec (17-19), header bytes (60), cluster fields (68-79).
        for (int t = 0; t < 4; ++t) {
            EncodedTrack e;
            // One to five 204-byte frames, the G.726 LP block size.
            e.audio.resize(204 * (1 + rng() % 5));
            for (auto& b : e.audio) b = static_cast<uint8_t>(rng());
            store.add(CodecType::G726, RecordingMode::LP, e);
        }
        for (int n = 1; n <= 4; ++n) {
            auto r = store.folder->tkm().record(n);
            for (int at : {6, 7, 12, 17, 18, 60, 61, 62, 63, 68, 71, 73, 75, 77})
                if (rng() % 3 == 0) r[at] = static_cast<uint8_t>(rng() % 3 ? rng() % 6 : rng());
            store.folder->tkm().writeRecord(n, r.data());
        }
        // Reload so that store.track reads the scrambled records rather than the cached ones.
        store.folder->reload();
        for (int n = 1; n <= 4; ++n) {
            TrackHolder track = store.track(n);
            // The codec bytes may be scrambled, so the G.726 stream is forced regardless.
            track.info.codec = CodecType::G726;
            drain(decoder, track, rng);
        }
    }
}

}  // namespace
}  // namespace pd
