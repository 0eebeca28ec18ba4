#pragma once
#include <memory>
#include <string>
#include <vector>

#include "storage/VoiceCard.h"

namespace pd {

// The program-wide table of long-lived cards, one per root path (compared without regard to
// case), at most 100. A card asked for beyond that is still made, scanned and returned, but
// not remembered: a later call for the same root makes yet another card. Such cards are kept
// alive (never found again) so that no caller is left with a dangling pointer.
// Contract: user-interface thread only; the registry owns the cards it keeps for the life of
// the program.
class CardRegistry {
public:
    static CardRegistry& instance();

    // The registered card for rootPath, else a new scanned card.
    VoiceCard* findOrCreate(const std::string& rootPath);

private:
    std::vector<std::unique_ptr<VoiceCard>> cards_;
    std::vector<std::unique_ptr<VoiceCard>> unremembered_;
};

}  // namespace pd
