#pragma once
#include "audio/TrackStream.h"

namespace pd {

// A G.726 track: 100 ms frames (204 bytes in LP, 404 otherwise; 8000 Hz; 2040 or 4040 bytes
// a second) in one voice object file or in a chain of them linked through the folder's track
// records. Each link's record gives where its audio starts (headerBytes), its size
// (dataBytes) and the next link. The length limit is the track's fileBytes (the sum of the
// chain's file sizes).
//
// The chain walk to byte b starts at the first link and skips whole links while b is at
// least the link's size; it then opens that link and seeks to b within it. A position that
// lies exactly on a link's end is the start of the next link. The walk fails when the chain
// ends first, when the link file cannot be opened (message 10058) or after 999 links
// (message "Link ptr error\n"). Reads never cross a link: a block ends at the link's end.
// Contract as TrackStream.
class G726TrackStream : public TrackStream {
public:
    uint32_t Setup(const TrackHolder& track) override;
    // SeekMs alone: the walk opens the link.
    bool OpenAt(uint32_t ms) override;
    bool SeekMs(uint32_t ms) override;
    int ReadBlock(uint8_t* buffer) override;

    int CurrentMob() const { return currentMob_; }

private:
    bool walkTo(int64_t offset);

    int firstMob_ = 0;
    int currentMob_ = 0;
    int64_t runningTotal_ = 0;  // bytes of the links before the one in use plus its size
    int64_t leftInLink_ = 0;
};

}  // namespace pd
