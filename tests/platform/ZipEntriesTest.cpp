// The resource modules' own ZIP reader against archives that libzip writes, and against
// damaged ones.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>

#include "platform/Paths.h"
#include "platform/ZipEntries.h"

namespace pd {
namespace {

using Entries = std::map<std::string, std::vector<unsigned char>>;

// Scratch archives go under PrivateTempRoot with the process id in the name, so two test processes
// running at once never share a file.
std::string scratch(const std::string& name) {
    return PrivateTempRoot() + "zip-entries-" + std::to_string(::getpid()) + "-" + name;
}

// Writes entries with libzip: names ending in '/' as folders; stored when asked, else deflated.
void writeArchive(const std::string& path, const Entries& entries, bool stored) {
    int err = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
        // libzip takes a folder name without its trailing slash, so "bitmaps/" is added as
        // "bitmaps"; a folder carries no data.
        if (name.back() == '/') {
            ASSERT_GE(zip_dir_add(zip, name.substr(0, name.size() - 1).c_str(), 0), 0);
            continue;
        }
        // With 0 as the last argument libzip does not free the bytes, and it reads a source only
        // at zip_close, so the entries map must outlive the close, as the caller's does.
        zip_source_t* src = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        // libzip deflates added files by default; the stored case switches each file entry to
        // ZIP_CM_STORE through the index zip_file_add returned.
        if (stored) zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(zip), 0);
}

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void putBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Entries sample() {
    // A fixed seed gives the same noise on every call, which the read test relies on because it
    // compares against a second sample(); random bytes barely compress, so even the deflated
    // archive keeps a large entry.
    std::mt19937 rng(4);
    std::vector<unsigned char> noise(70000);
    for (auto& b : noise) b = static_cast<unsigned char>(rng());
    const std::string text = "10027\t1\n10060\tPlay\n";
    return {{"strings.tsv", {text.begin(), text.end()}},
            {"bitmaps/", {}},
            {"bitmaps/IDB_S_BACK.png", noise},
            {"empty.txt", {}},
            {"dialogs/4000.json", std::vector<unsigned char>(5000, '{')}};
}

TEST(ZipEntries, ReadsStoredAndDeflatedEntriesAsWritten) {
    for (bool stored : {true, false}) {
        const std::string path = scratch(stored ? "stored.zip" : "deflated.zip");
        writeArchive(path, sample(), stored);
        Entries read;
        std::string error;
        ASSERT_TRUE(ReadZipEntries(path, read, &error)) << error;
        Entries expected = sample();
        expected.erase("bitmaps/");  // folders are left out
        EXPECT_EQ(read, expected) << (stored ? "stored" : "deflated");
        std::remove(path.c_str());
    }
}

// Each damage is refused with a reason, and nothing half-read is handed back.
TEST(ZipEntries, RefusesDamagedArchives) {
    const std::string good = scratch("good.zip");
    writeArchive(good, sample(), false);
    const auto bytes = fileBytes(good);
    // The last central directory record (strings.tsv's, a file; folders are not read).
    size_t central = 0;
    // Scans backward for the central directory signature 50 4B 01 02 of the ZIP format, so the
    // first hit is the last record; central == 0 serves as not found, which works because offset 0
    // holds a local header.
    for (size_t i = bytes.size() - 4; i-- > 0 && central == 0;)
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 1 && bytes[i + 3] == 2) central = i;
    ASSERT_GT(central, 0u);
    // The offsets below are ZIP fields of that central record: +8 general-purpose flags, whose bit
    // 0 marks encryption; +10 compression method; +24 uncompressed size; +42 offset of the entry's
    // local header. size - 22 + 16 is the directory's start offset in an end record without a
    // comment.
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
    } cases[] = {
        {"not an archive", [](auto& b) { b.assign(100, 'x'); }},
        {"empty file", [](auto& b) { b.clear(); }},
        {"cut in the middle", [](auto& b) { b.resize(b.size() / 2); }},
        {"a data byte changed", [](auto& b) { b[b.size() / 3] ^= 0x55; }},
        {"an encrypted entry", [central](auto& b) { b[central + 8] |= 1; }},
        {"an unknown method", [central](auto& b) { b[central + 10] = 14; }},
        {"a size that lies", [central](auto& b) { b[central + 24] ^= 1; }},
        {"a local header elsewhere", [central](auto& b) { b[central + 42] ^= 4; }},
        {"a directory past the end", [](auto& b) { b[b.size() - 22 + 16] = 0xFF; }},
    };
    for (const auto& c : cases) {
        auto damaged = bytes;
        c.damage(damaged);
        const std::string path = scratch("damaged.zip");
        putBytes(path, damaged);
        // The output starts non-empty, so the test sees that a failed read clears it rather than
        // leaving old entries.
        Entries read{{"left over", {1}}};
        std::string error;
        EXPECT_FALSE(ReadZipEntries(path, read, &error)) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        std::remove(path.c_str());
    }
    Entries read;
    // A missing file fails too, here called without the error argument.
    EXPECT_FALSE(ReadZipEntries(scratch("missing.zip"), read));
    std::remove(good.c_str());
}

}  // namespace
}  // namespace pd
