/*
 * Reads a whole ZIP archive into memory and unpacks its file entries with zlib alone. The end
 * record is found by scanning back from the end, and its count and offset lead to the central
 * directory. Each central record points at a local header whose data is copied or inflated and
 * checked against the recorded CRC-32. Any inconsistency clears the output and reports one reason.
 */
#include "platform/ZipEntries.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace pd {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// Fixed lengths of the end, central and local records, before their variable-length name, extra
// and comment fields.
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr long kMaxArchive = 256L << 20;

uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t u32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool readFile(const std::string& path, std::vector<unsigned char>& data) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f.get());
    if (size < 0 || size > kMaxArchive || std::fseek(f.get(), 0, SEEK_SET) != 0) return false;
    data.resize(static_cast<size_t>(size));
    return std::fread(data.data(), 1, data.size(), f.get()) == data.size();
}

bool inflateRaw(const unsigned char* in, size_t inSize, std::vector<unsigned char>& out) {
    z_stream z{};
    // Negative window bits make zlib expect raw deflate data without a zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = static_cast<uInt>(inSize);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    // out is pre-sized to the declared size, so success means the stream ended exactly as the
    // buffer filled; shorter or longer data fails.
    const bool whole = result == Z_STREAM_END && z.avail_out == 0;
    inflateEnd(&z);
    return whole;
}

}  // namespace

bool ReadZipEntries(const std::string& path,
                    std::map<std::string, std::vector<unsigned char>>& entries, std::string* error) {
    entries.clear();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        entries.clear();
        return false;
    };
    std::vector<unsigned char> data;
    if (!readFile(path, data)) return fail("cannot read " + path);
    if (data.size() < kEndSize) return fail(path + " is no ZIP archive");

    // The end record: the last signature within the comment's reach of the end.
    size_t end = data.size() - kEndSize + 1;
    // The end record may be followed by a comment of up to 0xFFFF bytes, so the search goes back
    // no further; it starts at the last possible position, size minus 22.
    const size_t lowest = data.size() > kEndSize + 0xFFFF ? data.size() - kEndSize - 0xFFFF : 0;
    do {
        --end;
    } while (end > lowest && u32(&data[end]) != kEndSignature);
    // Also catches the loop stopping at lowest without a match.
    if (u32(&data[end]) != kEndSignature) return fail(path + " is no ZIP archive");
    // End-record offsets 10, 12 and 16 hold the entry count, directory size and directory start; a
    // 16-bit count and 32-bit offsets leave no room for ZIP64.
    const size_t count = u16(&data[end + 10]);
    const size_t directorySize = u32(&data[end + 12]);
    size_t pos = u32(&data[end + 16]);
    if (pos > end || directorySize > end - pos) return fail(path + " has a damaged directory");

    for (size_t i = 0; i < count; ++i) {
        if (pos + kCentralSize > end || u32(&data[pos]) != kCentralSignature)
            return fail(path + " has a damaged directory");
        const unsigned char* c = &data[pos];
        const uint16_t flags = u16(c + 8);
        const uint16_t method = u16(c + 10);
        const uint32_t crc = u32(c + 16);
        const size_t packed = u32(c + 20);
        const size_t size = u32(c + 24);
        const size_t nameLength = u16(c + 28);
        // Name, extra and comment lengths; the next central record starts after all three.
        const size_t skip = nameLength + u16(c + 30) + u16(c + 32);
        const size_t local = u32(c + 42);
        if (pos + kCentralSize + skip > end) return fail(path + " has a damaged directory");
        const std::string name(reinterpret_cast<const char*>(c + kCentralSize), nameLength);
        pos += kCentralSize + skip;
        // pos has already moved on, so skipping folder entries keeps the walk going.
        if (name.empty() || name.back() == '/') continue;
        if (flags & 1) return fail(name + " in " + path + " is encrypted");
        if (method != 0 && method != Z_DEFLATED)
            return fail(name + " in " + path + " is compressed in a way this reader lacks");
        // Caps the declared size at 1 GiB, four times the archive limit, before the buffer is
        // allocated.
        if (size > static_cast<size_t>(kMaxArchive) * 4)
            return fail(name + " in " + path + " is too large");

        if (local + kLocalSize > data.size() || u32(&data[local]) != kLocalSignature)
            return fail("cannot read entry " + name + " of " + path);
        // The local header's own name and extra lengths, at offsets 26 and 28, may differ from the
        // central record's.
        const size_t start = local + kLocalSize + u16(&data[local + 26]) + u16(&data[local + 28]);
        if (start > data.size() || packed > data.size() - start)
            return fail("cannot read entry " + name + " of " + path);
        std::vector<unsigned char> bytes(size);
        // A stored entry needs equal packed and unpacked sizes; an empty deflated entry needs no
        // inflating.
        const bool read = method == 0 ? packed == size
                                      : size == 0 ? true : inflateRaw(&data[start], packed, bytes);
        if (!read) return fail("cannot read entry " + name + " of " + path);
        if (method == 0 && size) std::copy(&data[start], &data[start] + size, bytes.begin());
        if (crc32(0, bytes.data(), static_cast<uInt>(bytes.size())) != crc)
            return fail("entry " + name + " of " + path + " is damaged");
        // A repeated name keeps the later entry.
        entries[name] = std::move(bytes);
    }
    return true;
}

}  // namespace pd
