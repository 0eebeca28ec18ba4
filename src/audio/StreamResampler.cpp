/*
 * Resamples a stream of mono 16-bit samples with libsoxr, a piece at a time. start() resets the
 * counts and creates the resampler only when the rates differ, and push() appends what each piece
 * yields. finish() drains the filter, then trims or pads so the total length matches the input
 * count scaled by the rate ratio. taken_ and given_ carry the counts across these calls, so for
 * each stream they must run in that order.
 */
#include "audio/StreamResampler.h"

#include <soxr.h>

#include <cmath>

namespace pd {

StreamResampler::~StreamResampler() { release(); }

void StreamResampler::release() {
    if (soxr_) soxr_delete(soxr_);
    soxr_ = nullptr;
}

bool StreamResampler::start(int fromRate, int toRate) {
    // Any earlier stream is released first, so one object can be started again.
    release();
    fromRate_ = fromRate;
    toRate_ = toRate;
    taken_ = given_ = 0;
    if (fromRate <= 0 || toRate <= 0) return false;
    // soxr_ stays null here, which push() and finish() treat as a straight pass-through.
    if (fromRate == toRate) return true;
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(fromRate, toRate, 1, &error, &io, &quality, nullptr);
    if (error) release();
    return soxr_ != nullptr;
}

bool StreamResampler::push(const int16_t* samples, size_t count, std::vector<int16_t>& out) {
    if (fromRate_ <= 0 || toRate_ <= 0) return false;
    taken_ += count;
    if (!soxr_) {
        out.insert(out.end(), samples, samples + count);
        given_ += count;
        return true;
    }
    size_t used = 0;
    while (used < count) {
        // Room for what this piece can give, and a little over for what the filter held.
        const size_t room = (count - used) * static_cast<size_t>(toRate_) /
                                static_cast<size_t>(fromRate_) + 64;
        // Example: 1000 samples from 8000 to 12000 Hz reserve 1500 + 64 = 1564 samples; out is
        // then shrunk to what was made.
        const size_t at = out.size();
        out.resize(at + room);
        size_t took = 0, made = 0;
        if (soxr_process(soxr_, samples + used, count - used, &took, out.data() + at, room, &made)) {
            out.resize(at);
            return false;
        }
        out.resize(at + made);
        given_ += made;
        used += took;
        if (took == 0 && made == 0) return false;  // no progress: never loop for ever
    }
    return true;
}

bool StreamResampler::finish(std::vector<int16_t>& out) {
    if (fromRate_ <= 0 || toRate_ <= 0) return false;
    const size_t first = out.size();
    // Example: 1001 samples from 8000 to 12000 Hz give 1501.5, which llround makes 1502.
    const uint64_t want = static_cast<uint64_t>(
        std::llround(static_cast<double>(taken_) * toRate_ / static_cast<double>(fromRate_)));
    if (soxr_) {
        int16_t piece[4096];
        for (;;) {
            size_t made = 0;
            // A null input of length 0 tells libsoxr the input has ended; the loop drains until a
            // call gives nothing.
            if (soxr_process(soxr_, nullptr, 0, nullptr, piece, sizeof piece / sizeof piece[0],
                             &made))
                return false;
            if (made == 0) break;
            out.insert(out.end(), piece, piece + made);
            given_ += made;
        }
        release();
    }
    // Exactly the length the rates give: the last few samples of the filter's tail are cut,
    // or silence makes up for samples it did not deliver.
    if (given_ > want) {
        const uint64_t over = given_ - want;
        const size_t tail = out.size() - first;
        // Only samples this call appended are cut; those push() already gave stay, even when the
        // surplus is larger.
        out.resize(over < tail ? out.size() - static_cast<size_t>(over) : first);
    } else {
        out.insert(out.end(), static_cast<size_t>(want - given_), int16_t{0});
    }
    given_ = want;
    return true;
}

}  // namespace pd
