/*
 * Each default answer is forwarded to the platform layer or to the card itself; a file-local
 * pointer chooses between the built-in default probe and the one installed with setVolumeProbe,
 * and passing nullptr goes back to the default.
 */
#include "operations/VolumeProbe.h"

#include "platform/Volume.h"
#include "storage/VoiceCard.h"

namespace pd {

uint64_t VolumeProbe::freeBytes(const std::string& cardRoot) {
    return FreeBytes(cardRoot);
}
int VolumeProbe::driveKind(VoiceCard& card) {
    return card.driveKind();
}
bool VolumeProbe::isReadOnly(const std::string& cardRoot) {
    return IsDriveReadOnly(cardRoot);
}

namespace {
VolumeProbe defaultProbe;
VolumeProbe* installed = nullptr;
}  // namespace

VolumeProbe& volumeProbe() {
    return installed ? *installed : defaultProbe;
}
void setVolumeProbe(VolumeProbe* probe) {
    installed = probe;
}

}  // namespace pd
