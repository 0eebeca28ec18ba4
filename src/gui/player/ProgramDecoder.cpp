/*
 * Gives the program's PcmDecoder, DecoderService's shared instance.
 */
#include "gui/player/ProgramDecoder.h"

#include "audio/DecoderService.h"

namespace pd {

PcmDecoder& ProgramDecoder() {
    return DecoderService::instance();
}

}  // namespace pd
