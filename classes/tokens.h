#pragma once

#include <string>
#include <string_view>

// The secrets of a class: the board's link, each pupil's link, a teacher's
// session. Only their SHA-256 is stored; a found hash is compared again in
// constant time.
namespace classes {

// `bytes` random bytes from OpenSSL, as base64url without padding (16 bytes
// make the 22 characters of a board link).
std::string randomToken(int bytes);

// The token of pupil `number` (出席番号, from 1) of the class whose board
// token is `boardToken`: HMAC-SHA256 keyed with the board token's bytes (the
// base64url decoded) over "pupil:<number>", its first 16 bytes as base64url.
// The board can print the cards again from its own link. Throws
// std::invalid_argument for a board token that is not base64url.
std::string pupilToken(std::string_view boardToken, int number);

// SHA-256 of the token's characters, as 64 lower-case hex digits.
std::string hashToken(std::string_view token);

// Two hashes equal, compared in a time that does not depend on where they
// differ (lengths first).
bool sameHash(std::string_view a, std::string_view b);

// base64url without padding (RFC 4648, section 5), and back; fromBase64url
// throws std::invalid_argument on any other character or an impossible length.
std::string base64url(std::string_view bytes);
std::string fromBase64url(std::string_view text);

} // namespace classes
