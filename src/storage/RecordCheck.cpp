/*
 * Checks track records against their own fields and against their voice object files, producing
 * readable fault phrases. recordFaults checks one record's tags, number, size, codec fields, date
 * and size against the file. fileCodecName reads the codec a file's first bytes name, and
 * codecHeaderFault compares that with recordCodecName. recordDataBytes and nominalDurationMs turn
 * a record into an expected playing time, which durationFault compares with the stored duration.
 * Nothing here keeps state; the file-reading overload opens and closes its own descriptor.
 */
#include "storage/RecordCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"

namespace pd {
namespace {

// Each argument is passed as long long, so every pattern must use %lld or %llX conversions only.
// Text longer than 199 characters is cut off by snprintf rather than overflowing the buffer.
std::string format(const char* pattern, long long a, long long b = 0, long long c = 0,
                   long long d = 0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, pattern, a, b, c, d);
    return buf;
}

// Both nibbles must be decimal digits: 0x59 passes, 0x5A fails.
bool bcdDigits(uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }
// 0x59 gives 5 * 10 + 9 = 59.
int bcdValue(uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

// Only the low nibble of the family byte picks the family, so any high nibble is ignored.
bool isG726(const tkm::Record& r) { return (r[tkm::kFamily] & 0x0F) == 8; }

}  // namespace

// The 8-byte name at offset 26 ends at byte 33, so a header needs at least 34 bytes. strnlen stops
// at 8, so a name without a terminating zero is still read safely.
std::string fileCodecName(const unsigned char* head, size_t length) {
    static constexpr char kMaker[] = "Velmarico SD Voice";
    if (length >= 34 && head[0] == 2 && head[1] == 0 &&
        std::memcmp(head + 2, kMaker, sizeof kMaker - 1) == 0) {
        const char* name = reinterpret_cast<const char*>(head + 26);
        return std::string(name, strnlen(name, 8));
    }
    // Byte 2 is not checked here; trackInfoFromVoiceFile tests it afterwards.
    if (length >= 4 && head[0] == 0xFF && head[1] == 0xF0 && head[3] == 0) return "G.726";
    return {};
}

std::string fileCodecName(const std::string& path) {
    unsigned char head[64];
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    ssize_t got;
    do {
        got = ::pread(fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    // An empty or unreadable file gives "", the same answer as a file holding no known header.
    return got > 0 ? fileCodecName(head, static_cast<size_t>(got)) : std::string();
}

std::string recordCodecName(const tkm::Record& r) {
    switch (tkm::decodeCodec(r, true).codec) {
        case CodecType::G726:
            return "G.726";
        case CodecType::Adpcm2:
            return "ADPCM2";
        case CodecType::Trc:
            return "TRC";
        default:
            return {};
    }
}

std::string codecHeaderFault(const tkm::Record& r, int n, const std::string& fileCodec) {
    const std::string said = recordCodecName(r);
    // If either side is unknown, the function reports nothing, so only two known, different names
    // count as a fault.
    if (fileCodec.empty() || said.empty() || fileCodec == said) return {};
    char text[160];
    std::snprintf(text, sizeof text, "MOB%03d.VM1 holds %s audio, but its record says %s", n,
                  fileCodec.c_str(), said.c_str());
    return text;
}

uint64_t recordDataBytes(const tkm::Record& r) {
    // A zero or negative G.726 count clamps to 0, which keeps the result unsigned and never
    // negative.
    if (isG726(r)) {
        const int32_t bytes = tkm::g726DataBytes(r);
        return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    }
    return ReadBE32(&r[tkm::kDataBytes]);
}

uint64_t nominalDurationMs(const tkm::Record& r, uint64_t dataBytes) {
    const tkm::DecodedCodec decoded = tkm::decodeCodec(r, true);
    // Bytes per second of each codec and mode (the track streams' stored byte rates).
    double rate = 0;
    switch (decoded.codec) {
        case CodecType::G726:
            rate = decoded.mode == RecordingMode::LP ? 2040 : 4040;
            break;
        case CodecType::Adpcm2:
            rate = decoded.mode == RecordingMode::HQ   ? 8031.37
                   : decoded.mode == RecordingMode::SP ? 4015.69
                                                       : 1606.27;
            break;
        case CodecType::Trc:
            rate = decoded.mode == RecordingMode::HQ   ? 1828.57
                   : decoded.mode == RecordingMode::FQ ? 914.29
                                                       : 548.57;
            break;
        default:
            return 0;
    }
    // For example, 20400 data bytes of G.726 in LP mode at 2040 bytes per second give 10000 ms.
    return static_cast<uint64_t>(static_cast<double>(dataBytes) * 1000.0 / rate);
}

std::string durationFault(const tkm::Record& first, int n, uint64_t chainDataBytes) {
    if (tkm::decodeCodec(first, true).codec == CodecType::Unknown) return {};
    // The expected time comes from the data of the whole chain, passed in by the caller, not from
    // this record alone. With an expected 400000 ms, stored values from 40000 to 1660000 ms pass.
    // With an expected 10000 ms, the lower bound goes below zero, so only the upper bound of
    // 100000 ms can fail.
    const uint64_t expected = nominalDurationMs(first, chainDataBytes);
    const uint64_t said = ReadBE32(&first[tkm::kDuration]);
    // Producers round and pad; only a length far outside what the data can hold is a lie.
    if (said <= 4 * expected + 60000 && said + 60000 >= expected / 4) return {};
    return format("record %lld says %lld ms, but its data hold about %lld ms", n,
                  static_cast<long long>(said), static_cast<long long>(expected));
}

std::vector<std::string> recordFaults(const tkm::Record& r, int n, long long fileSize) {
    std::vector<std::string> faults;
    auto fault = [&](const std::string& text) { faults.push_back(text); };
    if (r[tkm::kTag] != 'M' || r[tkm::kTag + 1] != '4')
        fault(format("record %lld has the tag 0x%04llX instead of M4", n, ReadBE16(&r[tkm::kTag])));
    if (r[tkm::kTag2] != 'M' || r[tkm::kTag2 + 1] != '5')
        fault(format("record %lld has the second tag 0x%04llX instead of M5", n,
                     ReadBE16(&r[tkm::kTag2])));
    if (ReadBE16(&r[tkm::kNumber]) != n)
        fault(format("record %lld carries the number %lld", n, ReadBE16(&r[tkm::kNumber])));
    if (ReadBE32(&r[tkm::kRecordBytes]) != kRecordSize)
        fault(format("record %lld gives its size as %lld", n, ReadBE32(&r[tkm::kRecordBytes])));

    // Codec fields.
    const int family = r[tkm::kFamily] & 0x0F;
    const uint32_t headerBytes = ReadBE32(&r[tkm::kHeaderBytes]);
    const uint32_t constant = ReadBE32(&r[tkm::kFamilyConstant]);
    bool codecKnown = true;
    // The header-bytes fault is reported only when the codec fields themselves are known.
    // Otherwise, only the single unknown-codec fault is added.
    if (family == 8) {
        if ((r[tkm::kRate] != 16 && r[tkm::kRate] != 32) || r[tkm::kVariant] != 0x80 || constant != 0)
            codecKnown = false;
        else if (headerBytes != 0)
            fault(format("record %lld is G.726 but says the audio starts at byte %lld", n, headerBytes));
        // The cluster counts are checked for every family 8 record, even one whose codec fields
        // are unknown.
        const uint32_t clusters = ReadBE32(&r[tkm::kClusters]);
        if (clusters > tkm::kMaxClusters || ReadBE32(&r[tkm::kClusters2]) != clusters)
            fault(format("record %lld has the cluster counts %lld and %lld", n, clusters,
                         ReadBE32(&r[tkm::kClusters2])));
    } else if (family == 15) {
        // The variant byte is split into masked bit groups, and each group must hold one of the
        // listed values.
        const int variant = r[tkm::kVariant] & 0xE0;
        const int quality = r[tkm::kVariant] & 0x1C;
        if (r[tkm::kRate] != 1 || (variant != 0 && variant != 0x20) ||
            (quality != 0 && quality != 4 && quality != 8) || constant != 0x8045)
            codecKnown = false;
        else if (headerBytes != kVoiceHeaderBytes)
            fault(format("record %lld says the audio starts at byte %lld instead of 512", n,
                         headerBytes));
    } else {
        codecKnown = false;
    }
    if (!codecKnown)
        fault(format("record %lld has unknown codec fields %02llX %02llX %02llX", n,
                     r[tkm::kFamily], r[tkm::kRate], static_cast<long long>(r[tkm::kVariant])));

    // Date: BCD digits and ranges, unless there is no date at all.
    bool anyDate = false;
    // A date of seven zero bytes counts as no date and is skipped.
    for (int i = 0; i < 7; ++i) anyDate = anyDate || r[tkm::kDate + i] != 0;
    if (anyDate) {
        bool digits = true;
        for (int i = 0; i < 7; ++i) digits = digits && bcdDigits(r[tkm::kDate + i]);
        // Only bytes 2 to 6 are range-checked. Bytes 0 and 1 must only be BCD digits.
        const int month = bcdValue(r[tkm::kDate + 2]), day = bcdValue(r[tkm::kDate + 3]);
        const int hour = bcdValue(r[tkm::kDate + 4]), minute = bcdValue(r[tkm::kDate + 5]);
        const int second = bcdValue(r[tkm::kDate + 6]);
        if (!digits || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
            minute > 59 || second > 59)
            fault(format("record %lld has an impossible date", n));
    }

    // Sizes against the file.
    if (fileSize >= 0) {
        // Any negative fileSize skips this check, not only -1. With a G.726 record, header 0 and
        // 1000 data bytes, a 900-byte file is reported as cut short.
        const uint64_t said = static_cast<uint64_t>(headerBytes) + recordDataBytes(r);
        const uint64_t size = static_cast<uint64_t>(fileSize);
        if (size < said)
            fault(format("MOB%03lld.VM1 is cut short: %lld bytes of the %lld its record says", n,
                         fileSize, static_cast<long long>(said)));
        else if (size > said)
            fault(format("MOB%03lld.VM1 holds %lld bytes, more than the %lld its record says", n,
                         fileSize, static_cast<long long>(said)));
    }
    return faults;
}

}  // namespace pd
