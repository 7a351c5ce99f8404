// The kinds as the pages name them: every kind has a teacher's note and a
// name for pupils; the names are told apart, say how many digits the kind
// multiplies, and keep to the kanji an eight-year-old reads.
#include "web/kind_notes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace web {
namespace {

// The code points of UTF-8 text (valid UTF-8 assumed: the table is ours).
std::u32string codePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += c;
        i += length;
    }
    return out;
}

bool isKanji(char32_t c) {
    return c >= 0x4E00 && c <= 0x9FFF;
}

// How many digits the kind's multiplicand has, read from its printed
// caption ("67×3", "342×3  672×3 ･･", "3*×*", "***×*").
std::size_t multiplicandDigits(std::string_view caption) {
    return caption.substr(0, caption.find("×")).size();
}

TEST(KindNotes, EveryKindHasANoteAndAPupilsNameOfItsOwn) {
    const std::u32string allowedKanji = U"一十百上";
    std::set<std::string_view> names;
    for (const generation::Kind& kind : generation::allKinds()) {
        const KindNote& note = noteOf(kind);
        const std::string_view name = note.pupilName;
        SCOPED_TRACE(std::string(kind.id) + ": " + std::string(name));
        EXPECT_EQ(&generation::kind(note.id), &kind);
        EXPECT_FALSE(note.note.empty());
        EXPECT_TRUE(names.insert(name).second) << "the name of another kind too";
        // "2けた × 1けた…" or "3けた × 1けた…", as the kind multiplies.
        const std::string digits = std::to_string(multiplicandDigits(kind.caption));
        EXPECT_EQ(name.substr(0, name.find(" × ")), digits + "けた");
        EXPECT_EQ(name.substr(name.find(" × "), std::string_view(" × 1けた").size()), " × 1けた");
        for (const char32_t c : codePoints(name)) {
            if (isKanji(c)) {
                EXPECT_NE(allowedKanji.find(c), std::u32string::npos) << "a kanji an eight-year-old may not read";
            }
        }
        // Short enough for a line of a phone's heading.
        EXPECT_LE(codePoints(name).size(), 30u);
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(generation::kKindCount));
}

} // namespace
} // namespace web
