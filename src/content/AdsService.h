#pragma once
// The game's ads service: one AdsManager object that survives scene loads, with its status line
// on top of every scene. The front end makes it; a game started straight in the city makes it
// there, so every start has it.
namespace kd {
class AdsManager;
}

namespace kd::content {

// The running ads manager, or a new one built now when there is none.
AdsManager* EnsureAdsService();

}  // namespace kd::content
