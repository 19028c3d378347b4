#pragma once
// The local ad network's connectivity-check endpoint: a tiny HTTP server on the loopback address
// that answers "GET /generate_204" with 204 No Content, so the game's internet probe has a peer
// without sending anything off this machine.
#include <string>

namespace kd::ads {

class LocalConnectivity {
public:
    // Starts the endpoint on first use; "http://127.0.0.1:PORT/generate_204", or empty when no
    // socket could be opened.
    static std::string Url();
    // Stops the endpoint and joins its thread (idempotent).
    static void Stop();
};

}  // namespace kd::ads
