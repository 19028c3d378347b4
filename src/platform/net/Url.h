#pragma once
// Opening a web or store address in the desktop's handler. The opener program is started
// directly with the address as its one argument (never through a shell), so nothing in an
// address can run as a command. Only http://, https:// and market:// addresses are opened.
#include <string>

namespace kd {

class Url {
public:
    // Starts the opener for url and returns true, or logs one line and returns false when the
    // address is refused or the opener cannot be started. Does not wait for the opener; its
    // exit is collected in the background.
    static bool Open(const std::string& url);

    // Whether Open would accept url: scheme http, https or market (any case) followed by "://"
    // and something more, and no control characters.
    static bool IsAllowed(const std::string& url);

    // The program started for an address (default "xdg-open", looked up on PATH). An empty path
    // restores the default.
    static void SetOpenerForTests(const std::string& program);
};

}  // namespace kd
