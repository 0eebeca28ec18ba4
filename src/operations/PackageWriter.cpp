/*
 * Builds voice packages: it encodes PCM for one codec and mode, writes voice object files, records
 * them into a folder's playlist through a store transaction, and zips a folder tree into a ZIP
 * archive. PackageWriter ties these steps together. begin() makes a private working folder with
 * the tree and a spool beside it. addTrack and addWavTrack stream samples through a
 * TrackFileEncoder in that spool and record the result into the tree's first voice folder.
 * finish() zips the tree, and the destructor removes the whole working folder. begin must succeed
 * before any track is added, because without it folder_ stays null and every add returns 0.
 */
#include "operations/PackageWriter.h"

#include "storage/StoreTransaction.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>
#include "platform/LoadedZip.h"  // libzip, loaded when first used

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "audio/Resampler.h"
#include "audio/VoiceCodec.h"
#include "audio/WavReader.h"
#include "operations/TrackFileEncoder.h"
#include "platform/FileAttributes.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

// begin() places this folder directly under workFolder_/tree, and finish() zips that tree, so
// every archive entry name starts with it.
constexpr char kTopFolder[] = "QX2MAIL";
// Samples read from a WAV file in one go.
constexpr size_t kWavPieceSamples = 64 * 1024;

// Unprotects the file, then creates or truncates it and writes the header followed by the data.
// Partial writes are resumed, EINTR is retried, and a write of zero bytes fails the call;
// protection is set again after the file is closed.
bool writeWhole(const std::string& path, const uint8_t* header, size_t headerSize,
                const uint8_t* data, size_t size) {
    SetProtected(path, false);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    // A header size of 0, as G.726 files use, makes the first piece write nothing.
    for (auto [p, n] : {std::pair{header, headerSize}, std::pair{data, size}}) {
        size_t done = 0;
        while (ok && done < n) {
            ssize_t put = ::write(fd, p + done, n - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                ok = false;
            else
                done += static_cast<size_t>(put);
        }
    }
    // A failing close also fails the call, even when every write succeeded.
    if (::close(fd) != 0) ok = false;
    SetProtected(path, true);
    return ok;
}

// With three links, indexes 0, 1 and 2 give First, Middle and Last; a track stored in one file is
// Single.
TrackKind kindOfLink(size_t index, size_t links) {
    if (links == 1) return TrackKind::Single;
    if (index == 0) return TrackKind::First;
    return index + 1 == links ? TrackKind::Last : TrackKind::Middle;
}

// Names below folder (relative to base, which ends in '/' or is empty), sorted; folders
// end in '/'.
bool listTree(const std::string& folder, const std::string& base, std::vector<std::string>& out) {
    // Names are sorted within each folder and a folder's own name is pushed before its contents,
    // so a parent always precedes its children. Names that are neither folders nor regular files
    // are left out, and a subfolder that cannot be read fails the whole listing.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string path = folder + "/" + name;
        if (IsDirectory(path)) {
            out.push_back(base + name + "/");
            if (!listTree(path, base + name + "/", out)) return false;
        } else if (IsRegularFile(path)) {
            out.push_back(base + name);
        }
    }
    return true;
}

}  // namespace

// Any codec not named here, Trc2 included, has no mode.
bool CodecHasMode(CodecType codec, RecordingMode mode) {
    switch (codec) {
        case CodecType::Adpcm2:
            return mode == RecordingMode::HQ || mode == RecordingMode::SP ||
                   mode == RecordingMode::LP;
        case CodecType::Trc:
            return mode == RecordingMode::HQ || mode == RecordingMode::SP ||
                   mode == RecordingMode::FQ;
        case CodecType::G726:
            return mode == RecordingMode::SP || mode == RecordingMode::LP;
        default:
            return false;
    }
}

// Starts from kVoiceHeaderBytes zero bytes and copies the texts without terminators, so the unset
// bytes stay zero. TRC and Trc2 share the name "TRC". The mode byte is 0 for SP, 1 for FQ and 2
// otherwise under TRC, and 0 for LP, 1 for SP and 2 otherwise under ADPCM2.
std::array<uint8_t, kVoiceHeaderBytes> VoiceObjectHeader(CodecType codec, RecordingMode mode) {
    std::array<uint8_t, kVoiceHeaderBytes> h{};
    h[0] = 2;
    static constexpr char kMaker[] = "Velmarico SD Voice";
    std::memcpy(&h[2], kMaker, sizeof kMaker - 1);
    const bool trc = codec == CodecType::Trc || codec == CodecType::Trc2;
    const char* name = trc ? "TRC" : "ADPCM2";
    std::memcpy(&h[26], name, std::strlen(name));
    h[34] = 1;
    if (trc)
        h[36] = mode == RecordingMode::SP ? 0 : mode == RecordingMode::FQ ? 1 : 2;
    else
        h[36] = mode == RecordingMode::LP ? 0 : mode == RecordingMode::SP ? 1 : 2;
    return h;
}

// out is reset first, so a failure leaves it empty. An empty result from a nonempty input counts
// as failure at both the resampling and the encoding step. The duration truncates: at a rate of
// 8000, 12345 samples give 1543 ms.
bool EncodeTrack(CodecType codec, RecordingMode mode, const int16_t* samples, size_t count,
                 int sampleRate, EncodedTrack& out) {
    out = {};
    if (!CodecHasMode(codec, mode)) return false;
    const int rate = CodecSampleRate(codec, mode);
    std::vector<int16_t> pcm = Resample(samples, count, sampleRate, rate);  // a copy at equal rates
    if (pcm.empty() && count > 0) return false;
    std::unique_ptr<VoiceCodec> coder = MakeVoiceCodec(codec);
    out.audio = EncodeAll(*coder, mode, pcm);
    if (out.audio.empty() && !pcm.empty()) return false;
    out.durationMs = static_cast<uint32_t>(pcm.size() * 1000 / static_cast<size_t>(rate));
    return true;
}

int RecordTrackFiles(VoiceFolder& folder, CodecType codec, RecordingMode mode,
                     const TrackInfo& info, uint32_t durationMs,
                     const std::vector<uint64_t>& partBytes,
                     const std::function<bool(size_t, const std::string&)>& place) {
    // Through the store's door: the lock, the folder as on disk, a journal for a power cut.
    StoreTransaction change(cardRootOf(folder.folderPath()), {&folder},
                            StoreTransaction::Stale::Reload);
    // Nothing is recorded when the transaction cannot be opened, for example when the lock is not
    // obtained.
    if (!change.ok()) return 0;
    const bool g726 = codec == CodecType::G726;
    const uint64_t frame = static_cast<uint64_t>(CodecBlockBytes(codec, mode));
    const size_t links = partBytes.size();
    int first = 0;
    int previous = 0;
    for (size_t i = 0; i < links; ++i) {
        const int mob = folder.firstFreeNumber();
        // A number below 1 means the folder has no free MOB number left.
        if (mob < 1) return 0;
        // The file is placed before its record is added, so a record never names a file that was
        // not written.
        if (!place(i, voiceFilePath(folder.folderPath(), mob))) return 0;
        TrackInfo record = info;
        record.codec = codec;
        record.mode = mode;
        record.headerBytes = g726 ? 0 : kVoiceHeaderBytes;
        record.dataBytes = static_cast<int32_t>(partBytes[i]);
        record.nextMob = 0;
        // A later part of 5040 frames is recorded as 504000 ms. The first record carries the whole
        // track's duration instead of its own.
        record.durationMs =
            i == 0 ? durationMs : static_cast<uint32_t>(partBytes[i] / frame * 100);
        if (!change.addTrack(folder, mob, record, kindOfLink(i, links))) return 0;
        // Each file is linked from the one before it, which keeps the chain in playlist order.
        if (previous) folder.setLink(previous, mob);
        if (i == 0) first = mob;
        previous = mob;
    }
    return first;
}

// Only G.726 audio is split, into parts of frame × kMaxG726FramesPerFile bytes. For example, 12000
// frames give three parts of 5040, 5040 and 1920 frames. Any other codec, and empty G.726 audio,
// gives one part holding all of the audio, which may be zero bytes.
int RecordTrack(VoiceFolder& folder, CodecType codec, RecordingMode mode, const TrackInfo& info,
                const EncodedTrack& track) {
    const bool g726 = codec == CodecType::G726;
    const size_t frame = static_cast<size_t>(CodecBlockBytes(codec, mode));
    const size_t perFile = g726 ? frame * kMaxG726FramesPerFile : track.audio.size();
    const size_t links =
        g726 && !track.audio.empty() ? (track.audio.size() + perFile - 1) / perFile : 1;
    std::vector<uint64_t> sizes(links);
    for (size_t i = 0; i < links; ++i) sizes[i] = std::min(perFile, track.audio.size() - i * perFile);
    const auto header = VoiceObjectHeader(codec, mode);
    return RecordTrackFiles(folder, codec, mode, info, track.durationMs, sizes,
                            [&](size_t i, const std::string& path) {
                                // Part i starts i × perFile bytes into the audio; non-G.726 tracks
                                // have one part, so they start at 0 with the header in front.
                                return writeWhole(path, header.data(), g726 ? 0 : header.size(),
                                                  track.audio.data() + i * perFile,
                                                  static_cast<size_t>(sizes[i]));
                            });
}

namespace {

// Whether the last part of a tree name is a voice object file's (MOBnnn.VM1, any case).
bool isVoiceObjectName(const std::string& name) {
    // Matches "mob001.vm1" as well as "MOB001.VM1". Only the length, the prefix and the suffix are
    // checked, so the three middle characters may be anything.
    const size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    return last.size() == 10 && ::strncasecmp(last.c_str(), "MOB", 3) == 0 &&
           ::strcasecmp(last.c_str() + 6, ".VM1") == 0;
}

// The program's own bookkeeping (the store lock, an intent journal, a recording spool) is
// never part of a package.
bool isBookkeepingName(const std::string& name) {
    // Checks the start of every path component. "SD_VOICE/.pocketdeck-lock" matches, and so does
    // everything inside a folder with that prefix, because its name contains that component.
    size_t start = 0;
    while (start < name.size()) {
        if (name.compare(start, 12, ".pocketdeck-") == 0) return true;
        const size_t slash = name.find('/', start);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return false;
}

}  // namespace

// The tree is listed before the archive is created. ZIP_TRUNCATE replaces an existing archive at
// zipPath, and on each failure zip_discard drops the pending archive without writing it.
bool ZipTree(const std::string& root, const std::string& zipPath, std::string* error) {
    auto failWith = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    std::string base = root;
    StripTrailingSeparator(base);
    std::vector<std::string> entries;
    if (!listTree(base, "", entries)) return failWith("cannot read " + base);
    int code = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        std::string text = "cannot create " + zipPath + ": " + zip_error_strerror(&e);
        zip_error_fini(&e);
        return failWith(text);
    }
    for (const auto& name : entries) {
        if (isBookkeepingName(name)) continue;
        zip_int64_t index;
        const bool folderEntry = name.back() == '/';
        if (folderEntry) {
            // Folder entries drop the trailing '/' kept by listTree before they are added.
            index = zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_file(archive, (base + "/" + name).c_str(), 0, -1);
            index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            // libzip does not take over a source whose add failed, so it is freed here.
            if (index < 0 && source) zip_source_free(source);
        }
        if (index < 0) {
            std::string text = "cannot add " + name + ": " + zip_strerror(archive);
            zip_discard(archive);
            return failWith(text);
        }
        // Voice object files are coded audio: deflating them again costs time and saves
        // next to nothing, so they are stored as they are.
        if (!folderEntry && isVoiceObjectName(name) &&
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0) {
            std::string text = "cannot add " + name + ": " + zip_strerror(archive);
            zip_discard(archive);
            return failWith(text);
        }
        // Unix permissions go in the high 16 bits of the external attributes.
        const zip_uint32_t mode = folderEntry ? (S_IFDIR | 0755) : (S_IFREG | 0644);
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, mode << 16);
    }
    // The source files are read while zip_close writes the archive, so the tree must stay in place
    // until it returns. On failure the archive is still open and has to be discarded.
    if (zip_close(archive) != 0) {
        std::string text = "cannot write " + zipPath + ": " + zip_strerror(archive);
        zip_discard(archive);
        return failWith(text);
    }
    return true;
}

// --- PackageWriter ---

PackageWriter::PackageWriter(CodecType codec, RecordingMode mode) : codec_(codec), mode_(mode) {}

// The folder pointer and the card are released before the tree they describe is removed.
PackageWriter::~PackageWriter() {
    folder_ = nullptr;
    card_.reset();
    if (!workFolder_.empty()) removeTree(workFolder_);
}

// mkdtemp replaces the XXXXXX with a unique suffix in place. The voice layout is created before
// the scan, so the card then finds the folder that folderAt(0) returns.
bool PackageWriter::begin(std::string* error) {
    std::string pattern = PrivateTempRoot() + "pack-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        if (error) *error = "cannot make a working folder: " + std::string(std::strerror(errno));
        return false;
    }
    workFolder_ = pattern;
    // The tree that becomes the package, and beside it the spool where tracks are coded
    // before they move into the tree.
    treeRoot_ = workFolder_ + "/tree/" + kTopFolder + "/";
    spool_ = workFolder_ + "/spool";
    CreateDirectoryPath(treeRoot_);
    CreateDirectoryPath(spool_);
    ensureVoiceLayout(treeRoot_);
    card_ = std::make_unique<VoiceCard>();
    card_->scan(treeRoot_);
    folder_ = card_->folderAt(0);
    if (!folder_) {
        if (error) *error = "cannot make a voice folder in " + treeRoot_;
        return false;
    }
    return true;
}

int PackageWriter::addTrack(const TrackInfo& info, const int16_t* samples, size_t count,
                            int sampleRate, std::string* error) {
    // Without a successful begin there is no folder to record into.
    if (!folder_) return 0;
    // The encoder codes into the spool, and start, write and finish run in that order; the first
    // failure stops the track.
    TrackFileEncoder encoder(codec_, mode_, spool_);
    if (!encoder.start(sampleRate, error) || !encoder.write(samples, count, error) ||
        !encoder.finish(error))
        return 0;
    return recordTrack(encoder, info, error);
}

int PackageWriter::addWavTrack(const TrackInfo& info, WavReader& wav, std::string* error) {
    if (!folder_) return 0;
    TrackFileEncoder encoder(codec_, mode_, spool_);
    if (!encoder.start(wav.sampleRate(), error)) return 0;
    std::vector<int16_t> piece(kWavPieceSamples);
    // A read may return fewer samples than asked for, and only what it returned is encoded. A
    // failed read is checked before anything is written.
    while (wav.framesLeft() > 0) {
        const size_t got = wav.read(piece.data(), piece.size());
        if (wav.failed()) {
            if (error) *error = "cannot read the audio";
            return 0;
        }
        if (!encoder.write(piece.data(), got, error)) return 0;
    }
    if (!encoder.finish(error)) return 0;
    return recordTrack(encoder, info, error);
}

int PackageWriter::recordTrack(TrackFileEncoder& encoder, const TrackInfo& info,
                               std::string* error) {
    // The encoder records its spooled files into the tree's folder; 0 means the track was not
    // stored.
    const int mob = encoder.record(*folder_, info);
    if (!mob && error) *error = "cannot store the track";
    return mob;
}

bool PackageWriter::finish(const std::string& outPath, std::string* error) {
    if (workFolder_.empty()) return false;
    // Zipping workFolder_/tree rather than treeRoot_ keeps the top folder name in every entry.
    // Before begin this returns false and leaves *error untouched.
    return ZipTree(workFolder_ + "/tree", outPath, error);
}

}  // namespace pd
