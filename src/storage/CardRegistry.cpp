/*
 * Keeps one registry, created on the first call to instance(). findOrCreate matches root paths
 * without regard to case and scans each new card before storing it.
 */
#include "storage/CardRegistry.h"

#include <strings.h>

namespace pd {

CardRegistry& CardRegistry::instance() {
    static CardRegistry registry;
    return registry;
}

VoiceCard* CardRegistry::findOrCreate(const std::string& rootPath) {
    for (auto& card : cards_) {
        if (::strcasecmp(card->rootPath().c_str(), rootPath.c_str()) == 0) return card.get();
    }
    auto card = std::make_unique<VoiceCard>();
    card->scan(rootPath);
    VoiceCard* raw = card.get();
    // Past kMaxCards the card lives on in unremembered_, so the returned pointer stays valid, but
    // later searches never find it.
    if (static_cast<int>(cards_.size()) < kMaxCards)
        cards_.push_back(std::move(card));
    else
        unremembered_.push_back(std::move(card));
    return raw;
}

}  // namespace pd
