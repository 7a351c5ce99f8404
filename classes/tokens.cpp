/*
 * Makes and checks the tokens of a class. Random bytes become a base64url board token; a pupil's
 * token is derived from that token's decoded bytes and the pupil's number, so the same two inputs
 * give the same token again. hashToken turns a token's text into the hex that sameHash compares.
 * The functions share no mutable state, and failures of OpenSSL are thrown as std::runtime_error.
 */
#include "classes/tokens.h"

#include <array>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace classes {
namespace {

// A character's position is its six-bit value, used for both encoding and decoding, so the order
// matters.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// The bytes of a pupil's token: 128 bits, as many as the board's.
constexpr std::size_t kPupilTokenBytes = 16;

int sextet(char c) {
    const std::size_t at = kAlphabet.find(c);
    if (c == '\0' || at == std::string_view::npos)
        throw std::invalid_argument("not base64url");
    return static_cast<int>(at);
}

} // namespace

std::string base64url(std::string_view bytes) {
    std::string out;
    // The length without padding, rounded up: 16 bytes give (64 + 2) / 3 = 22 characters.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left makes two characters, two make three; the unused low bits of the last are
    // zero, which fromBase64url insists on.
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        if (rest == 2)
            out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::string fromBase64url(std::string_view text) {
    // One character beyond a group of four carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1)
        throw std::invalid_argument("not base64url");
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        // Old bits may shift out at the top: at most 12 are still pending here, and the mask below
        // picks just the next byte.
        buffer = (buffer << 6) | static_cast<unsigned>(sextet(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    // The bits left over must be zero, or two texts would decode the same.
    if (buffer & ((1u << bits) - 1))
        throw std::invalid_argument("not base64url");
    return out;
}

std::string randomToken(int bytes) {
    if (bytes <= 0)
        throw std::invalid_argument("randomToken: bytes must be positive");
    std::string raw(static_cast<std::size_t>(bytes), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1)
        throw std::runtime_error("OpenSSL の乱数が得られません");
    return base64url(raw);
}

// The number is written in decimal, so pupil 7 signs "pupil:7". The MAC has 32 bytes, and the 16
// kept give 22 characters.
std::string pupilToken(std::string_view boardToken, int number) {
    const std::string key = fromBase64url(boardToken);
    const std::string message = "pupil:" + std::to_string(number);
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(), &length))
        throw std::runtime_error("OpenSSL の HMAC が計算できません");
    return base64url(std::string_view(reinterpret_cast<const char*>(mac.data()), kPupilTokenBytes));
}

std::string hashToken(std::string_view token) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!EVP_Digest(token.data(), token.size(), digest.data(), &length, EVP_sha256(), nullptr))
        throw std::runtime_error("OpenSSL の SHA-256 が計算できません");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xa3 becomes "a3".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

bool sameHash(std::string_view a, std::string_view b) {
    // The sizes must be compared first, since CRYPTO_memcmp reads a.size() bytes from both.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace classes
