/*
 * Draws tips at random from a pool of unused indices, refilled once it is empty.
 */
#include "core/LoadingTips.h"

#include "platform/ui/Text.h"

namespace kd {

void LoadingTips::ShowRandomTip() {
    Text* t = tipText.get();
    if (!t || tips.empty()) return;
    if (remainingIndices.empty())
        for (int i = 0; i < static_cast<int>(tips.size()); ++i) remainingIndices.push_back(i);
    int pos = Random::Range(0, static_cast<int>(remainingIndices.size()));
    int index = remainingIndices[static_cast<size_t>(pos)];
    // Removed so it cannot be drawn again before the refill.
    remainingIndices.erase(remainingIndices.begin() + pos);
    t->text = tips[static_cast<size_t>(index)];
}

}  // namespace kd
