#pragma once
// A voice store written byte by byte, independently of the classes under test, so that tests
// read what another producer would have written.
#include <string>
#include <vector>

namespace pd::test {

struct FixtureRecord {
    int number = 0;
    int kind = 0;
    int link = 0;
    bool g726 = false;
    bool lp = false;         // G.726 16 kbit/s; ADPCM2 LP
    bool trc = false;        // ADPCM family variant TRC
    int quality = 1;         // ADPCM family quality level 0..2
    unsigned durationMs = 0;
    unsigned headerBytes = 0;
    unsigned dataBytes = 0;
    bool locked = false;
    std::string title1, title2;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// 1024-byte track record as a producer writes it.
std::vector<unsigned char> fixtureRecord(const FixtureRecord& r);
// A playlist image of 2560 bytes: entries in play order (kind << 13 | number), free numbers
// after them as the store expects, totals computed from the given durations.
std::vector<unsigned char> fixturePlaylist(const std::vector<unsigned short>& entries,
                                           int trackCount, int usedCount, unsigned totalMs,
                                           const std::string& name1, const std::string& name2);
// A voice object file: ADPCM2/TRC with the 512-byte header naming codec, or G.726 frames.
std::vector<unsigned char> fixtureAdpcmFile(const std::string& codecName, int blocks, int quality);
std::vector<unsigned char> fixtureG726File(int frames, bool lp);

// The hand-written sample store under root (ending in '/'): SD_VOICE/SD_VC001 with, in play
// order, a one-file G.726 track (MOB002, 3 frames SP, "Morning"), a three-file G.726 chain
// 5 -> 9 -> 3 (LP, "Chain"), and an ADPCM2 SP track (MOB001, "Hello"). Returns the folder path.
std::string writeSampleStore(const std::string& root);

}  // namespace pd::test
