#pragma once
// The game's part of the --report object: the game state, the input and the ads.
namespace kd {

class GameReport {
public:
    // Adds the report contributors "ads", "game" and "input" (once; again replaces them).
    static void Register();
};

}  // namespace kd
