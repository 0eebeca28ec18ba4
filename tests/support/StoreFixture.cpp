/*
 * Builds the on-disk images of a voice store byte by byte, without the classes under test.
 * Big-endian helpers fill 1024-byte track records, a 2560-byte playlist and voice files for both
 * codec families. writeSampleStore combines them into one folder holding three tracks. Record n is
 * placed at offset (n - 1) * 1024 of the track file, and playlist entries pack the kind above bit
 * 13 with the number below it, so tests can patch exact bytes and read them back through the store
 * classes.
 */
#include "support/StoreFixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "support/TestSupport.h"

namespace pd::test {
namespace {

void be16(std::vector<unsigned char>& b, size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}
void be32(std::vector<unsigned char>& b, size_t at, unsigned v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
// Packs the last two decimal digits as two nibbles: 59 becomes 0x59, and the year 2024 is written
// as bcd(20) followed by bcd(24).
unsigned char bcd(int v) { return static_cast<unsigned char>(((v / 10) % 10) << 4 | (v % 10)); }

}  // namespace

std::vector<unsigned char> fixtureRecord(const FixtureRecord& r) {
    std::vector<unsigned char> b(1024, 0);
    b[0] = 'M';
    b[1] = '4';
    be16(b, 2, static_cast<unsigned>(r.number));
    // The lock flag is bit 8 of the kind field, so a locked kind 1 is stored as 0x0101.
    be16(b, 4, static_cast<unsigned>(r.kind) | (r.locked ? 0x100u : 0u));
    // Bytes 6 and 7 hold the link to the chain's next record. The delete tests overwrite exactly
    // these bytes.
    be16(b, 6, static_cast<unsigned>(r.link));
    be32(b, 8, 1024);
    be32(b, 12, r.durationMs);
    if (r.g726) {
        b[17] = 8;
        b[18] = r.lp ? 16 : 32;
        b[19] = 0x80;
        be16(b, 78, 2000);
    } else {
        b[17] = 15;
        b[18] = 1;
        // The quality sits two bits up, so quality 1 with trc set gives 0x24.
        b[19] = static_cast<unsigned char>((r.trc ? 0x20 : 0) | (r.quality << 2));
        be32(b, 20, 0x8045);
    }
    be16(b, 36, 1);
    be32(b, 40, 512);
    be16(b, 54, 16);
    be32(b, 60, r.headerBytes);
    be32(b, 64, r.dataBytes);
    if (r.g726) {
        unsigned frame = r.lp ? 204 : 404;
        // Only whole frames count: 2 * 204 LP data bytes give 2 frames, and 408 is written at
        // offset 520.
        unsigned frames = r.dataBytes / frame;
        // One cluster is enough for the short fixture tracks.
        be32(b, 68, 1);
        be16(b, 72, frames);
        be16(b, 74, 0);
        be16(b, 76, 20);
        be32(b, 516, 1);
        be16(b, 520, frames * frame);
    }
    if (r.year) {
        b[81] = bcd(r.year / 100);
        b[82] = bcd(r.year % 100);
        b[83] = bcd(r.month);
        b[84] = bcd(r.day);
        b[85] = bcd(r.hour);
        b[86] = bcd(r.minute);
        b[87] = bcd(r.second);
    }
    // The title area is a 0x01 byte, then title1, then a zero terminator left by the zeroed
    // buffer, then 0x00 0x01 and title2.
    b[256] = 0x01;
    std::memcpy(&b[257], r.title1.data(), r.title1.size());
    size_t at = 257 + r.title1.size() + 1;
    b[at] = 0x00;
    b[at + 1] = 0x01;
    std::memcpy(&b[at + 2], r.title2.data(), r.title2.size());
    b[512] = 'M';
    b[513] = '5';
    return b;
}

std::vector<unsigned char> fixturePlaylist(const std::vector<unsigned short>& entries,
                                           int trackCount, int usedCount, unsigned totalMs,
                                           const std::string& name1, const std::string& name2) {
    std::vector<unsigned char> b(2560, 0);
    b[0] = 'M';
    b[1] = '1';
    std::memcpy(&b[4], "SD-VOICE", 8);
    be16(b, 12, 16);
    be16(b, 28, 16);
    be16(b, 32, static_cast<unsigned>(trackCount));
    b[36] = 'M';
    b[37] = '2';
    be16(b, 40, static_cast<unsigned>(usedCount));
    be32(b, 44, totalMs);
    be16(b, 48, 16);
    be16(b, 52, 1);
    be16(b, 54, 0);
    // Each name is cut to 32 bytes and left zero-padded.
    std::memcpy(&b[56], name1.data(), std::min<size_t>(32, name1.size()));
    std::memcpy(&b[88], name2.data(), std::min<size_t>(32, name2.size()));
    std::set<int> used;
    int highest = 0;
    // The top three bits hold the kind and the mask 0x1FFF takes the number, so 0x4009 is number
    // 9.
    for (unsigned short e : entries) {
        used.insert(e & 0x1FFF);
        highest = std::max(highest, e & 0x1FFF);
    }
    size_t slot = 0;
    for (unsigned short e : entries) be16(b, 512 + 2 * slot++, e);
    // Every unused number from 1 to 999 follows the entries. Numbers below the highest one in use
    // get kind 4 and later ones get kind 5, until 999 slots are filled. The sample's five entries
    // plus 994 free numbers fill them exactly.
    for (int n = 1; n <= 999 && slot < 999; ++n) {
        if (used.count(n)) continue;
        be16(b, 512 + 2 * slot++, static_cast<unsigned>(((n > highest) ? 5 : 4) << 13 | n));
    }
    return b;
}

std::vector<unsigned char> fixtureAdpcmFile(const std::string& codecName, int blocks, int quality) {
    std::vector<unsigned char> b(512 + 512 * static_cast<size_t>(blocks), 0);
    b[0] = 2;
    std::memcpy(&b[2], "Velmarico SD Voice", 18);
    std::memcpy(&b[26], codecName.data(), std::min<size_t>(8, codecName.size()));
    b[34] = 1;
    b[36] = static_cast<unsigned char>(quality);
    // The payload follows a fixed pattern derived from each byte's offset, so copies can be
    // compared byte for byte.
    for (size_t i = 512; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 7);
    return b;
}

std::vector<unsigned char> fixtureG726File(int frames, bool lp) {
    size_t frame = lp ? 204 : 404;
    // Every byte except each frame's first four stays 0x55.
    std::vector<unsigned char> b(frame * static_cast<size_t>(frames), 0x55);
    for (int f = 0; f < frames; ++f) {
        size_t at = frame * static_cast<size_t>(f);
        b[at] = 0xFF;
        b[at + 1] = 0xF0;
        b[at + 2] = lp ? 102 : 202;
        b[at + 3] = 0;
    }
    return b;
}

std::string writeSampleStore(const std::string& root) {
    // root must end in '/', as TempDir paths do.
    std::string folder = root + "SD_VOICE/SD_VC001";
    ::mkdir((root + "SD_VOICE").c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);

    std::vector<FixtureRecord> records;
    FixtureRecord morning;  // MOB002: one-file G.726, SP, 3 frames
    morning.number = 2;
    morning.g726 = true;
    morning.durationMs = 300;
    morning.dataBytes = 3 * 404;
    morning.title1 = "Morning";
    morning.title2 = "mo-ningu";
    morning.year = 2024, morning.month = 3, morning.day = 9, morning.hour = 7, morning.minute = 5;
    morning.second = 1;
    records.push_back(morning);
    const int chain[3][3] = {{5, 1, 9}, {9, 2, 3}, {3, 3, 0}};  // number, kind, link
    for (const auto& c : chain) {
        FixtureRecord r;
        r.number = c[0];
        r.kind = c[1];
        r.link = c[2];
        r.g726 = true;
        r.lp = true;
        r.durationMs = 200;
        r.dataBytes = 2 * 204;
        r.title1 = "Chain";
        r.year = 2023, r.month = 12, r.day = 31, r.hour = 23, r.minute = 59, r.second = 58;
        records.push_back(r);
    }
    // Record 5 is the chain's first record, so the playlist total counts 600 for the chain: 300 +
    // 600 + 250 = 1150.
    records[1].durationMs = 600;  // the first record carries the whole track's length
    FixtureRecord hello;          // MOB001: ADPCM2 SP, header + 2 blocks
    hello.number = 1;
    hello.quality = 1;
    hello.durationMs = 250;
    hello.headerBytes = 512;
    hello.dataBytes = 1024;
    hello.title1 = "Hello";
    records.push_back(hello);

    // Nine records, since 9 is the highest number in use.
    std::vector<unsigned char> tkm(9 * 1024, 0);
    for (const auto& r : records) {
        auto bytes = fixtureRecord(r);
        std::copy(bytes.begin(), bytes.end(), tkm.begin() + (r.number - 1) * 1024);
    }
    // Free records between the numbers in use, as producers leave them.
    for (int n : {4, 6, 7, 8}) {
        // Only the kind bytes are set, to 4, and the rest of each free record stays zero.
        tkm[(n - 1) * 1024 + 4] = 0;
        tkm[(n - 1) * 1024 + 5] = 4;
    }
    writeFileBytes(folder + "/SD_VOICE.TKM", tkm);
    // The entries are 2 (kind 0), 5 (kind 1), 9 (kind 2), 3 (kind 3) and 1 (kind 0), which makes
    // three tracks and five used numbers.
    writeFileBytes(folder + "/SD_VOICE.PLM",
                   fixturePlaylist({0x0002, 0x2005, 0x4009, 0x6003, 0x0001}, 3, 5, 300 + 600 + 250,
                                   "Folder1", "foruda1"));
    writeFileBytes(folder + "/MOB002.VM1", fixtureG726File(3, false));
    for (int n : {5, 9, 3}) {
        char name[16];
        std::snprintf(name, sizeof name, "/MOB%03d.VM1", n);
        writeFileBytes(folder + name, fixtureG726File(2, true));
    }
    writeFileBytes(folder + "/MOB001.VM1", fixtureAdpcmFile("ADPCM2", 2, 1));
    return folder;
}

}  // namespace pd::test
