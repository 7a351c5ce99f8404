#pragma once

#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace web {

// How many connections are open, in all and per client address, so that no
// one client can take every place: a connection beyond either cap is refused
// at once. Addresses of trusted proxies are capped only in all (every
// client behind them shares their address).
class ClientSlots {
public:
    ClientSlots(int total, int perClient, std::set<std::string> uncapped);

    // A place for a connection from `address`; false when there is none.
    bool take(const std::string& address);
    void give(const std::string& address);

    int open() const;

private:
    const int total_;
    const int perClient_;
    const std::set<std::string> uncapped_;
    mutable std::mutex mutex_;
    int open_ = 0;
    std::unordered_map<std::string, int> byAddress_;
};

} // namespace web
