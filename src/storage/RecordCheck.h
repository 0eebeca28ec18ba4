#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/TkmRecord.h"

namespace pd {

// Whether a track record in use (kind 0..3) tells the truth about itself and its voice object
// file, for the store's check, its repair and the import of packages. Records come from other
// producers and from damaged files: every field is checked, none is trusted.
// Contract: any thread; pure functions (the caller reads the file size).

// The faults of record n whose voice object file is fileSize bytes long (-1: missing), each
// a short English phrase naming the record, e.g. "record 7 has the tag 0x0000 instead of M4".
// Checked: both tags, the record's own number, the size constant, the codec fields (family,
// rate, variant and quality, the family constant, header bytes 0 for G.726 and 512 for the
// ADPCM family), the cluster fields of G.726 (at most 252, both counts equal), the date's
// BCD digits and ranges (an all-zero date is no date), and header bytes + data bytes against
// the file's size (shorter: cut short; longer: more than the record describes).
std::vector<std::string> recordFaults(const tkm::Record& r, int n, long long fileSize);

// What the first bytes of a voice object file say its codec is: the codec name of a 512-byte
// voice header ("ADPCM2", "TRC" or any other name as it stands), "G.726" for a file starting
// with a G.726 frame (FF F0), "" when the file is too short or holds neither.
std::string fileCodecName(const unsigned char* head, size_t length);
// The same, reading the first 64 bytes of the file at path ("" when it cannot be read).
std::string fileCodecName(const std::string& path);

// The codec the record names ("ADPCM2", "TRC", "G.726"), "" for unknown codec fields.
std::string recordCodecName(const tkm::Record& r);

// A fault when record n names another codec than the header of its voice object file says,
// e.g. "MOB007.VM1 holds TRC audio, but its record says ADPCM2"; empty when they agree or
// the file tells nothing (too short, unreadable, no header).
std::string codecHeaderFault(const tkm::Record& r, int n, const std::string& fileCodec);

// Whether the record is one whose track can be kept as it is: recordFaults is empty.
inline bool recordIsSound(const tkm::Record& r, int n, long long fileSize) {
    return recordFaults(r, n, fileSize).empty();
}

// The audio bytes the record says its file holds after the header (G.726: through the
// cluster fields; others: offset 64). Never negative.
uint64_t recordDataBytes(const tkm::Record& r);

// The playing time, in ms, that dataBytes of this record's codec and mode hold at the codec's
// nominal byte rate; 0 for an unknown codec.
uint64_t nominalDurationMs(const tkm::Record& r, uint64_t dataBytes);

// A fault when the duration of a track's first record is far from what the data of the whole
// track (chainDataBytes) hold at the codec's nominal rate: more than four times as long plus
// 60 s, or less than a quarter minus 60 s (producers round and pad; a lie is far outside).
// Empty when it fits or the codec is unknown.
std::string durationFault(const tkm::Record& first, int n, uint64_t chainDataBytes);

}  // namespace pd
