/*
 * Pins the token functions to fixed vectors and to their own round trips. The Base64url codec
 * comes first, in both directions, because random tokens are later decoded with it to count their
 * bytes. Hashes from hashToken are handed to sameHash, and pupil tokens are derived from a board
 * token and a number. Malformed input is expected to throw std::invalid_argument.
 */
#include "classes/tokens.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

namespace {

using namespace classes;

// Expected values from Python's hashlib, hmac and base64 (urlsafe, padding
// stripped), worked out apart from this code.
TEST(Tokens, Base64urlWithoutPaddingBothWays) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // Lengths 1 to 6 pass through both short endings twice: one byte over gives two characters,
    // two give three. The bytes fb ff bf split into the six-bit values 62, 63, 62, 63, which is
    // where this alphabet has - and _.
    const Case cases[] = {
        {"", ""},           {"f", "Zg"},          {"fo", "Zm8"},          {"foo", "Zm9v"},
        {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "-_-_"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base64url(c.bytes), c.text);
        EXPECT_EQ(fromBase64url(c.text), c.bytes) << c.text;
    }
}

TEST(Tokens, Base64urlRefusesWhatItWouldNotWrite) {
    // Padding, the other alphabet's + and /, a length no bytes make, bits
    // left over that are not zero (so one token has one spelling).
    for (const char* text : {"Zg==", "+/+/", "Z", "Zm9vY", "Zh", "Zm9", "Zm\n9"})
        EXPECT_THROW(fromBase64url(text), std::invalid_argument) << text;
    // The explicit length keeps both NUL bytes; without it the string would end at Zg, which is
    // valid.
    EXPECT_THROW(fromBase64url(std::string("Zg\0\0", 4)), std::invalid_argument);
}

TEST(Tokens, HashIsSha256InLowerCaseHex) {
    EXPECT_EQ(hashToken("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hashToken(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Tokens, SameHashComparesLengthAndEveryCharacter) {
    const std::string hash = hashToken("abc");
    EXPECT_TRUE(sameHash(hash, hashToken("abc")));
    EXPECT_FALSE(sameHash(hash, hashToken("abd")));
    EXPECT_FALSE(sameHash(hash, hash.substr(0, 63)));
    EXPECT_FALSE(sameHash(hash.substr(0, 63), hash));
    EXPECT_FALSE(sameHash(hash, hash + "0"));
    std::string last = hash;
    // Differs in the last digit alone, so a comparison that stops early fails here.
    last.back() = last.back() == '0' ? '1' : '0';
    EXPECT_FALSE(sameHash(hash, last));
    EXPECT_TRUE(sameHash("", ""));
}

TEST(Tokens, RandomTokensAreBase64urlOfTheirBytesAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string token = randomToken(16);
        // 16 bytes are 128 bits, and 22 characters of six bits hold them; 32 bytes need 43.
        EXPECT_EQ(token.size(), 22u);
        EXPECT_EQ(fromBase64url(token).size(), 16u);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(randomToken(32).size(), 43u);
    EXPECT_THROW(randomToken(0), std::invalid_argument);
}

TEST(Tokens, PupilTokenIsTheBoardsHmacOfTheNumber) {
    const std::string board = "AAECAwQFBgcICQoLDA0ODw"; // the bytes 0 ... 15
    EXPECT_EQ(pupilToken(board, 1), "gzXcs-6kNeKknTlM_e0EgA");
    EXPECT_EQ(pupilToken(board, 2), "EQh8OBa8PvDxC2yC16rz-A");
    EXPECT_EQ(pupilToken(board, 45), "6lxcwJWYWL9TCvvWrmZtEw");
    // Another board gives other tokens.
    EXPECT_NE(pupilToken("AAECAwQFBgcICQoLDA0ODg", 1), pupilToken(board, 1));
    EXPECT_THROW(pupilToken("not a token!", 1), std::invalid_argument);
}

} // namespace
