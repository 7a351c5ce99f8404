/*
 * Keeps two counts in step under one mutex, of all open connections and of those per address, so
 * each take() that returned true needs one give() with the same address, and a refused one needs
 * none.
 */
#include "client_slots.h"

namespace web {

ClientSlots::ClientSlots(int total, int perClient, std::set<std::string> uncapped)
    : total_(total), perClient_(perClient), uncapped_(std::move(uncapped)) {}

bool ClientSlots::take(const std::string& address) {
    const std::lock_guard lock(mutex_);
    // Checked before any count changes, and for uncapped addresses too.
    if (open_ >= total_)
        return false;
    if (!uncapped_.contains(address)) {
        int& mine = byAddress_[address];
        if (mine >= perClient_)
            return false;
        ++mine;
    }
    ++open_;
    return true;
}

void ClientSlots::give(const std::string& address) {
    const std::lock_guard lock(mutex_);
    --open_;
    if (uncapped_.contains(address))
        return;
    const auto it = byAddress_.find(address);
    if (it != byAddress_.end() && --it->second <= 0)
        byAddress_.erase(it); // the map holds only addresses with a connection open
}

int ClientSlots::open() const {
    const std::lock_guard lock(mutex_);
    return open_;
}

} // namespace web
