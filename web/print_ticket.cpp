/*
 * Hands out numbered tickets and takes each back at most once, keeping no record of a ticket until
 * it is used. Issuing joins a counter value to its keyed digest; redeeming checks the shape, then
 * the digest, then whether the number was taken before. The key is set at construction and stays
 * fixed, so digests are computed outside the lock, which guards the counter, the used set and the
 * forgotten mark.
 */
#include "print_ticket.h"

#include "print_route.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <charconv>

namespace web {

namespace {

constexpr std::size_t kNumberDigits = 16; // the number, 64 bits in hex
constexpr std::size_t kMacDigits = 32;    // 128 bits of the HMAC in hex

QByteArray randomKey() {
    std::array<quint32, 8> bits{};
    QRandomGenerator::system()->fillRange(bits.data(), bits.size());
    return QByteArray(reinterpret_cast<const char*>(bits.data()), static_cast<qsizetype>(sizeof bits));
}

std::string hexNumber(std::uint64_t number) {
    std::string text(kNumberDigits, '0');
    static constexpr char kHex[] = "0123456789abcdef";
    // Fills from the right over zeros, so 26 ends in "1a" and the width stays fixed for redeem to
    // split on.
    for (std::size_t i = kNumberDigits; i-- > 0; number >>= 4)
        text[i] = kHex[number & 15];
    return text;
}

bool lowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

PrintTickets::PrintTickets(std::size_t maxUsed) : key_(randomKey()), maxUsed_(std::max<std::size_t>(1, maxUsed)) {}

std::string PrintTickets::mac(std::uint64_t number) const {
    const std::string text = hexNumber(number);
    const QByteArray digest =
        QMessageAuthenticationCode::hash(QByteArray::fromStdString(text), key_, QCryptographicHash::Sha256);
    // 32 hex digits need the first 16 bytes of the digest.
    return digest.left(static_cast<qsizetype>(kMacDigits / 2)).toHex().toStdString();
}

std::string PrintTickets::issue() {
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(mutex_);
        number = next_++;
    }
    return hexNumber(number) + mac(number);
}

PrintTickets::Verdict PrintTickets::redeem(std::string_view ticket) {
    if (ticket.size() != kNumberDigits + kMacDigits || !lowerHex(ticket))
        return Verdict::Unknown;
    std::uint64_t number = 0;
    const std::string_view digits = ticket.substr(0, kNumberDigits);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), number, 16).ec != std::errc())
        return Verdict::Unknown;
    if (!equalInConstantTime(ticket.substr(kNumberDigits), mac(number)))
        return Verdict::Unknown;
    const std::lock_guard lock(mutex_);
    if (number <= forgotten_ || number >= next_)
        return Verdict::Unknown;
    // Test and mark are one step under the lock, so two requests with the same ticket cannot both
    // be Fresh.
    if (!used_.insert(number).second)
        return Verdict::Used;
    // With a bound of 2 and 3, 5 and 9 used, 3 is dropped and forgotten_ becomes 3, which also
    // refuses 1 and 2.
    while (used_.size() > maxUsed_) {
        forgotten_ = *used_.begin();
        used_.erase(used_.begin());
    }
    return Verdict::Fresh;
}

std::size_t PrintTickets::remembered() const {
    const std::lock_guard lock(mutex_);
    return used_.size();
}

PrintTickets& printTickets() {
    static PrintTickets tickets;
    return tickets;
}

} // namespace web
