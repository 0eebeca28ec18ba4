#pragma once
#include <cstdint>
#include <string>

namespace pd {

class VoiceCard;

// What the track operations ask about the destination's file system: free space, drive kind
// and write protection. The default answers come from the platform layer; tests install their
// own to reach the limits (a removable card, free space equal to the need).
// Contract: user-interface thread only; the installed object must outlive its installation.
class VolumeProbe {
public:
    virtual ~VolumeProbe() = default;
    // Free bytes of the file system that holds the card root that the user may fill
    // (FreeBytes; kFreeBytesUnknown when the file system reports no size).
    virtual uint64_t freeBytes(const std::string& cardRoot);
    // VoiceCard::kDriveFixed (2) or VoiceCard::kDriveRemovable (4).
    virtual int driveKind(VoiceCard& card);
    // The card root cannot be written (IsDriveReadOnly).
    virtual bool isReadOnly(const std::string& cardRoot);
};

// The installed probe (the default one until setVolumeProbe). nullptr restores the default.
VolumeProbe& volumeProbe();
void setVolumeProbe(VolumeProbe* probe);

}  // namespace pd
