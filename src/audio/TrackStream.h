#pragma once
#include <cstdint>
#include <string>

#include "audio/PcmDecoder.h"

namespace pd {

// A track as a byte stream of whole stored blocks for the decoder service: knows the codec's
// block size, sample rate and stored byte rate for the track's mode, turns a time into a
// block-aligned byte offset, opens the voice object file(s), seeks and reads block by block.
// Positions count bytes from the start of the track's audio data (after any file header).
//
// The base is neutral: Setup gives sample rate 0, OpenAt and SeekMs succeed, ReadBlock
// delivers nothing. AdpcmTrackStream, TrcTrackStream and G726TrackStream are the real ones.
//
// Ownership: the stream keeps its own copy of the track record; the folder it names is
// borrowed and must outlive the stream. At most one file handle is open, between OpenAt (or
// the first read of a chain) and Close / destruction.
// Threads: one thread at a time (the decoder service serialises its calls); the folder is
// read on the calling thread (chain links), so the folder must not change meanwhile.
class TrackStream {
public:
    TrackStream() = default;
    virtual ~TrackStream();
    TrackStream(const TrackStream&) = delete;
    TrackStream& operator=(const TrackStream&) = delete;

    // Stores the track, sets the per-mode constants, the voice object file path of its
    // (first) MOB number and the length limit. Returns the sample rate in Hz (0: not playable).
    virtual uint32_t Setup(const TrackHolder& track);
    // Opens the track for reading at ms milliseconds. False when the file cannot be opened
    // (message 10058 shown) or the position is beyond the track.
    virtual bool OpenAt(uint32_t ms);
    // Moves to the block that holds ms milliseconds. False, with the stream unchanged, when
    // that block starts beyond the length limit.
    virtual bool SeekMs(uint32_t ms);
    // Reads the next block into buffer (room: BlockSize() bytes) and returns the bytes
    // delivered: a full block, a short last block, 0 at the end of the track or on failure.
    virtual int ReadBlock(uint8_t* buffer);
    // Closes the file (the stream can be opened again).
    virtual void Close();

    uint32_t SampleRate() const { return sampleRate_; }
    uint32_t BlockSize() const { return blockSize_; }
    double ByteRate() const { return byteRate_; }
    // Bytes from the start of the track's data to the next block to read.
    int64_t Position() const { return position_; }
    int64_t LengthLimit() const { return limit_; }
    const std::string& FilePath() const { return path_; }

    // truncate(ms * byte rate * 0.001) rounded down to a whole block.
    int64_t BlockOffsetForMs(uint32_t ms) const;

protected:
    // Opens path for reading into the stream's handle (closing any other); false with errno.
    bool openFile(const std::string& path);
    // Reads up to size bytes (fewer only at the end of the file); -1 on a read error.
    int readFile(uint8_t* buffer, int size);
    bool seekFile(int64_t offset);
    bool isOpen() const { return fd_ >= 0; }

    std::string path_;
    double byteRate_ = 0;
    uint32_t blockSize_ = 0;
    uint32_t sampleRate_ = 0;
    TrackHolder track_;
    int64_t position_ = 0;
    int64_t limit_ = 0;

private:
    int fd_ = -1;
};

// A track held in one voice object file after a header of the track's headerBytes (ADPCM2
// and TRC): OpenAt opens the file and seeks, ReadBlock stops at the length limit.
class OneFileTrackStream : public TrackStream {
public:
    bool OpenAt(uint32_t ms) override;
    bool SeekMs(uint32_t ms) override;
    int ReadBlock(uint8_t* buffer) override;
};

}  // namespace pd
