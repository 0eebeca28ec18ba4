/*
 * Encodes and decodes the fields of a 1024-byte track record: the codec and mode bytes, the G.726
 * cluster layout, the two title texts and a seven-byte BCD date. Readers take the record by const
 * reference, and each writer changes only the bytes of its own fields, so buildRecord fills a
 * zeroed record by calling them in turn. writeG726Layout and g726DataBytes are opposite views of
 * the same cluster fields: one derives frame counts from a byte count, the other recomputes bytes
 * from the stored counts. readTitles recognises both forms that the two title writers produce.
 */
#include "storage/TkmRecord.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "base/ShiftJis.h"

namespace pd::tkm {
namespace {

constexpr uint8_t kFamilyG726 = 8;
constexpr uint8_t kFamilyAdpcm = 15;
constexpr uint8_t kVariantG726 = 0x80;
constexpr uint8_t kVariantAdpcm2 = 0x00;
constexpr uint8_t kVariantTrc = 0x20;
constexpr uint32_t kAdpcmConstant = 0x8045;
constexpr uint8_t kRateLp = 16;
constexpr uint8_t kRateSp = 32;
constexpr uint8_t kFrameBytesLp = 204;
constexpr uint16_t kFrameBytesSp = 404;

// Quality levels (offset 19, bits 2..4).
constexpr uint8_t kQualityLow = 0x00;
constexpr uint8_t kQualityMid = 0x04;
constexpr uint8_t kQualityHigh = 0x08;

// A zero inside the text ends it here, so the stored title stops where a reader of the
// zero-terminated area would stop; a view with no zero is kept whole.
std::string_view untilZero(std::string_view s) {
    size_t zero = s.find('\0');
    return zero == std::string_view::npos ? s : s.substr(0, zero);
}

// The zero-terminated text at offset `at` of the title area, ending at the area's end at the
// latest.
std::string areaText(const uint8_t* area, size_t at) {
    const char* p = reinterpret_cast<const char*>(area + at);
    // strnlen limits the scan to the bytes left in the area, so a title with no zero yields at
    // most kTitleAreaSize - at bytes and never reads past the area.
    return std::string(p, strnlen(p, kTitleAreaSize - at));
}

void copyText(uint8_t* to, std::string_view text) {
    // Skips memcpy for an empty view, whose data pointer may be null.
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
}

// Puts the tens digit in the high nibble and the units in the low one, keeping the last two
// decimal digits: 47 gives 0x47 and 123 gives 0x23.
uint8_t toBcd(int value) {
    if (value < 0) value = 0;
    return static_cast<uint8_t>((((value / 10) % 10) << 4) | (value % 10));
}

// Weights the high nibble by ten even when it is above 9: 0x1A gives 10 + 10 = 20.
int fromBcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

}  // namespace

// G.726 stores rate 16 for LP and 32 for any other mode, with a zero constant. Every other codec
// is written as the ADPCM family with rate 1 and a variant byte: the variant in bits 5..7 and a
// quality level in bits 2..4.
void writeCodec(Record& r, CodecType codec, RecordingMode mode) {
    if (codec == CodecType::G726) {
        r[kFamily] = kFamilyG726;
        r[kRate] = mode == RecordingMode::LP ? kRateLp : kRateSp;
        r[kVariant] = kVariantG726;
        WriteBE32(&r[kFamilyConstant], 0);
        return;
    }
    uint8_t variant;
    // TRC and TRC2 share one variant value, so both decode as TRC. Their scale is shifted from
    // ADPCM2's: SP is low, FQ mid and any other mode high, so TRC in HQ gives 0x20 | 0x08 = 0x28.
    if (codec == CodecType::Trc || codec == CodecType::Trc2) {
        variant = kVariantTrc | (mode == RecordingMode::SP   ? kQualityLow
                                 : mode == RecordingMode::FQ ? kQualityMid
                                                             : kQualityHigh);
    } else {
        // ADPCM2 and any other codec: LP is low, SP mid and any other mode high, so SP gives 0x04.
        variant = kVariantAdpcm2 | (mode == RecordingMode::LP   ? kQualityLow
                                    : mode == RecordingMode::SP ? kQualityMid
                                                                : kQualityHigh);
    }
    r[kFamily] = kFamilyAdpcm;
    r[kRate] = 1;
    r[kVariant] = variant;
    WriteBE32(&r[kFamilyConstant], kAdpcmConstant);
}

// Uses the same masks as decodeCodec, so it holds for exactly the ADPCM-family records that
// decodeCodec can name only when headerPassed is true.
bool needsHeaderCheck(const Record& r) {
    uint8_t family = r[kFamily] & 0x0F;
    uint8_t variant = r[kVariant] & 0xE0;
    return family == kFamilyAdpcm && (variant == kVariantAdpcm2 || variant == kVariantTrc);
}

// Only the family's low nibble and bits 5..7 of the variant byte choose the codec. G.726 needs no
// header check: rate 16 is LP and any other rate is SP. A failed check, an unknown variant or an
// unknown family gives Unknown with HQ.
DecodedCodec decodeCodec(const Record& r, bool headerPassed) {
    uint8_t family = r[kFamily] & 0x0F;
    uint8_t variant = r[kVariant] & 0xE0;
    uint8_t quality = r[kVariant] & 0x1C;
    if (family == kFamilyG726)
        return {CodecType::G726, r[kRate] == kRateLp ? RecordingMode::LP : RecordingMode::SP};
    if (family == kFamilyAdpcm && headerPassed) {
        if (variant == kVariantAdpcm2) {
            // Reverses writeCodec: 0x08 is HQ, 0x04 SP, and any other quality value, including
            // 0x0C..0x1C, is LP.
            return {CodecType::Adpcm2, quality == kQualityHigh  ? RecordingMode::HQ
                                       : quality == kQualityMid ? RecordingMode::SP
                                                                : RecordingMode::LP};
        }
        if (variant == kVariantTrc) {
            // High quality is HQ, mid is FQ, and any other value is SP.
            return {CodecType::Trc, quality == kQualityHigh  ? RecordingMode::HQ
                                    : quality == kQualityMid ? RecordingMode::FQ
                                                             : RecordingMode::SP};
        }
    }
    return {CodecType::Unknown, RecordingMode::HQ};
}

uint32_t g726FrameBytes(RecordingMode mode) {
    return mode == RecordingMode::LP ? kFrameBytesLp : kFrameBytesSp;
}

// A full cluster is 20 frames, 4080 bytes in LP. For 10000 LP bytes: clusters = 3, rest = 1840,
// last = 1840 / 204 = 9 and first = 20. The divisions truncate, so a partial trailing frame is not
// counted.
G726Layout g726LayoutFor(uint32_t dataBytes, RecordingMode mode) {
    const uint64_t frame = g726FrameBytes(mode);
    const uint64_t cluster = frame * kFramesPerFullCluster;
    const uint64_t d = dataBytes;
    G726Layout layout;
    // Kept in 64 bits so that adding cluster - 1 to a size near 2^32 cannot wrap.
    uint64_t clusters = (d + cluster - 1) / cluster;
    uint64_t rest = d % cluster;
    layout.first = kFramesPerFullCluster;
    // Data that fills whole clusters gives a full last cluster of 20 frames.
    layout.last = static_cast<uint16_t>(rest != 0 ? rest / frame : kFramesPerFullCluster);
    // The cap changes only the count; first and last keep their uncapped values. Zero bytes give
    // zero clusters, which g726DataBytes reads as zero frames.
    if (clusters > kMaxClusters) clusters = kMaxClusters;
    // One cluster holds every frame in first and has no last: 3000 LP bytes give first = 14 and
    // last = 0.
    if (clusters == 1) {
        layout.first = static_cast<uint16_t>(d / frame);
        layout.last = 0;
    }
    layout.clusters = static_cast<uint32_t>(clusters);
    return layout;
}

// The 10000-byte LP layout writes sizes 4080, 4080 and 1836. At most 252 two-byte entries end
// exactly at byte 1024.
void writeG726Layout(Record& r, uint32_t dataBytes, RecordingMode mode) {
    const uint32_t frame = g726FrameBytes(mode);
    const G726Layout layout = g726LayoutFor(dataBytes, mode);
    WriteBE32(&r[kClusters], layout.clusters);
    WriteBE16(&r[kFirstFrames], layout.first);
    WriteBE16(&r[kLastFrames], layout.last);
    WriteBE16(&r[kFramesPerCluster], kFramesPerFullCluster);
    WriteBE32(&r[kClusters2], layout.clusters);
    std::fill(r.begin() + kClusterList, r.end(), uint8_t{0});
    for (uint32_t i = 0; i < layout.clusters; ++i) {
        uint32_t bytes = frame * kFramesPerFullCluster;
        // Tested before the last-cluster case, so a single cluster gets first * frame and not last
        // * frame, which is 0.
        if (i == 0)
            bytes = layout.first * frame;
        else if (i == layout.clusters - 1)
            bytes = layout.last * frame;
        WriteBE16(&r[kClusterList + 2 * i], static_cast<uint16_t>(bytes));
    }
}

// Middle clusters use the stored frames per cluster, not the constant 20. The 10000-byte LP
// example reads back 20 + 9 + 20 = 49 frames, or 9996 bytes; the partial frame is lost.
int32_t g726DataBytes(const Record& r) {
    const uint32_t clusters = ReadBE32(&r[kClusters]);
    const uint64_t first = ReadBE16(&r[kFirstFrames]);
    const uint64_t last = ReadBE16(&r[kLastFrames]);
    const uint64_t perCluster = ReadBE16(&r[kFramesPerCluster]);
    const uint64_t frame = r[kRate] == kRateLp ? kFrameBytesLp : kFrameBytesSp;
    uint64_t frames;
    if (clusters == 0)
        frames = 0;
    else if (clusters == 1)
        frames = first;
    else if (clusters == 2)
        frames = first + last;
    else
        frames = first + last + perCluster * (clusters - 2);
    return static_cast<int32_t>(static_cast<uint32_t>(frames * frame));
}

// Form 1 starts with 0x01 and the first title, and its second title follows the first 0x00 0x01
// pair found. Form 2 starts with 0x00 0x01. Any other first byte still gives form 1, with an empty
// first title.
Titles readTitles(const Record& r) {
    const uint8_t* area = &r[kTitleArea];
    Titles t;
    if (area[0] == 0x01) t.first = areaText(area, 1);
    if (area[0] == 0x00 && area[1] == 0x01) {
        t.second = areaText(area, 2);
        t.form = 2;
        return t;
    }
    // For first title "AB" the area holds 0x01 'A' 'B' 0 0 0x01, so the scan stops at i = 4 and
    // the second title starts at 6. Ending at 251 keeps both reads and the title start inside the
    // area.
    for (size_t i = 0; i <= 251; ++i) {
        if (area[i] == 0x00 && area[i + 1] == 0x01) {
            t.second = areaText(area, 2 + i);
            break;
        }
    }
    t.form = 1;
    return t;
}

namespace {
// A title cut to at most maxBytes without splitting a double-byte character.
std::string_view cutWhole(std::string_view text, size_t maxBytes) {
    // A text that is already short enough is returned as it is, without building a string.
    if (text.size() <= maxBytes) return text;
    return text.substr(0, CharSafePrefixLength(std::string(text), maxBytes));
}
}  // namespace

// The second title gets what the first leaves of 250 bytes, so it ends by index 253 and its zero
// at 254 remains from the clearing. A 250-byte first title leaves the second empty.
void writeNormalTitles(Record& r, std::string_view first, std::string_view second) {
    uint8_t* area = &r[kTitleArea];
    std::fill(area, area + kTitleAreaSize, uint8_t{0});
    first = cutWhole(untilZero(first), kMaxTitleBytes);
    second = cutWhole(untilZero(second), kMaxTitleBytes - first.size());
    area[0] = 0x01;
    copyText(area + 1, first);
    // The first title's zero at 1 + len, then 0x00 0x01 before the second title.
    area[3 + first.size()] = 0x01;
    copyText(area + 4 + first.size(), second);
}

// Byte 0 stays zero from the clearing and forms the 0x00 0x01 marker of form 2. The 253 bytes from
// index 2 end at 254, which leaves the last byte zero.
void writeSecondOnlyTitle(Record& r, std::string_view second) {
    uint8_t* area = &r[kTitleArea];
    std::fill(area, area + kTitleAreaSize, uint8_t{0});
    second = cutWhole(untilZero(second), kMaxSecondOnlyBytes);
    area[1] = 0x01;
    copyText(area + 2, second);
}

// The year is two BCD bytes, century and year: 0x12 0x34 gives 1234.
RecordDate readDate(const Record& r) {
    RecordDate d;
    if (r[kDate] == 0) return d;
    d.year = fromBcd(r[kDate]) * 100 + fromBcd(r[kDate + 1]);
    d.month = fromBcd(r[kDate + 2]);
    d.day = fromBcd(r[kDate + 3]);
    d.hour = fromBcd(r[kDate + 4]);
    d.minute = fromBcd(r[kDate + 5]);
    d.second = fromBcd(r[kDate + 6]);
    return d;
}

void writeDate(Record& r, const RecordDate& d) {
    int year = d.year < 0 ? 0 : d.year % 10000;
    r[kDate] = toBcd(year / 100);
    r[kDate + 1] = toBcd(year % 100);
    r[kDate + 2] = toBcd(d.month);
    r[kDate + 3] = toBcd(d.day);
    r[kDate + 4] = toBcd(d.hour);
    r[kDate + 5] = toBcd(d.minute);
    r[kDate + 6] = toBcd(d.second);
}

void setDate(TrackInfo& info, const RecordDate& d) {
    info.year = d.year;
    info.month = d.month;
    info.day = d.day;
    info.hour = d.hour;
    info.minute = d.minute;
    info.second = d.second;
}

Record buildRecord(int n, const TrackInfo& info, int languageCode) {
    Record r{};
    const bool g726 = info.codec == CodecType::G726;
    r[kTag] = 'M';
    r[kTag + 1] = '4';
    // Only the low 16 bits of n are stored.
    WriteBE16(&r[kNumber], static_cast<uint16_t>(n));
    WriteBE32(&r[kRecordBytes], kRecordSize);
    WriteBE32(&r[kDuration], info.durationMs);
    writeCodec(r, info.codec, info.mode);
    WriteBE16(&r[kCharset1], static_cast<uint16_t>(languageCode));
    // Only language code 2 sets a second character set; any other code leaves it 0.
    WriteBE16(&r[kCharset2], languageCode == 2 ? 131 : 0);
    WriteBE32(&r[kConstant512], 512);
    WriteBE16(&r[kConstant16], 16);
    WriteBE32(&r[kHeaderBytes], info.headerBytes);
    // For G.726 the same value also drives the cluster layout, from which g726DataBytes recovers a
    // size rounded down to whole frames.
    WriteBE32(&r[kDataBytes], static_cast<uint32_t>(info.dataBytes));
    if (g726) WriteBE16(&r[kClusterMs], kClusterMsValue);
    writeDate(r, {info.year, info.month, info.day, info.hour, info.minute, info.second});
    // Any other combination writes the normal form, even when titleForm is 2.
    if (languageCode == 2 && g726 && info.titleForm == 2)
        writeSecondOnlyTitle(r, info.title2);
    else
        writeNormalTitles(r, info.title1, info.title2);
    r[kTag2] = 'M';
    r[kTag2 + 1] = '5';
    if (g726) writeG726Layout(r, static_cast<uint32_t>(info.dataBytes), info.mode);
    return r;
}

}  // namespace pd::tkm
