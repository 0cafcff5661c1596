// ShareHostData: one computer that shares its files on the local network,
// as the host list and the file list of the share screens both see it
// (they hold the same object, so a state set by one shows in the other).
#pragma once

#include <optional>
#include <string>

struct ShareHostData {
    // Connection states.
    static constexpr int kOpen = 0;        // asks for no password
    static constexpr int kLocked = 1;      // a password is needed, or the last request failed
    static constexpr int kUnlocked = 2;    // a password was accepted

    std::string hostIp;                    // dotted IPv4; the host's key everywhere
    std::optional<std::string> password;   // "" when none; nullopt after a refused one
    std::string hostName;
    int connectStatusNumber = kOpen;
    int fileCountsNumber = 0;

    bool connectable() const { return connectStatusNumber == kOpen || connectStatusNumber == kUnlocked; }
};
