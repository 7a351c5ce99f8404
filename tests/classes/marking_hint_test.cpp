// The board and the pupils' page name a slip the same way: the first
// mistake of the server's marking against the page's own hint() (practice.js,
// run by Node.js) on every wrong digit a pupil can type there.
#include "classes/marking.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    int multiplicand, multiplier;
    std::string written, noted;
};

// The carries the written method notes above each place, '-' where none.
std::string rightCarries(int multiplicand, int multiplier) {
    std::string noted = "-";
    int carry = 0;
    for (int rest = multiplicand; rest >= 10; rest /= 10) {
        carry = (rest % 10 * multiplier + carry) / 10;
        noted += carry > 0 ? static_cast<char>('0' + carry) : '-';
    }
    return noted;
}

// One wrong digit at a time (the page has as many cells as the product has
// digits), with the carries noted right, and with the carry over the wrong
// place noted one off either way.
std::vector<Case> cases() {
    std::vector<Case> out;
    std::vector<int> multiplicands;
    for (int a = 10; a <= 99; ++a)
        multiplicands.push_back(a);
    for (int a = 100; a <= 999; a += 7)
        multiplicands.push_back(a);
    for (const int a : multiplicands) {
        for (int m = 2; m <= 9; ++m) {
            const std::string product = std::to_string(a * m);
            const std::string carries = rightCarries(a, m);
            for (std::size_t k = 0; k < product.size(); ++k) {
                const std::size_t at = product.size() - 1 - k;
                for (char d = '0'; d <= '9'; ++d) {
                    if (d == product[at] || (at == 0 && d == '0'))
                        continue;
                    std::string written = product;
                    written[at] = d;
                    out.push_back({a, m, written, carries});
                    if (k >= 1 && k < carries.size()) {
                        for (const int off : {-1, 1}) {
                            const int carry = carries[k] == '-' ? 0 : carries[k] - '0';
                            if (carry + off < 0 || carry + off > 9)
                                continue;
                            std::string noted = carries;
                            noted[k] = static_cast<char>('0' + carry + off);
                            out.push_back({a, m, written, noted});
                        }
                    }
                }
            }
        }
    }
    return out;
}

TEST(MarkingAndHint, NameTheFirstWrongPlaceAlike) {
    const std::vector<Case> all = cases();
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("rikomin-hint-cases-" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream out(file);
        for (const Case& c : all)
            out << c.multiplicand << ' ' << c.multiplier << ' ' << c.written << ' ' << c.noted << '\n';
    }
    const std::string command = "node " HINT_KINDS_SCRIPT " " PRACTICE_JS " " + file.string();
    FILE* node = ::popen(command.c_str(), "r");
    ASSERT_NE(node, nullptr);
    std::string said;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, node)) > 0;)
        said.append(buffer, n);
    const int status = ::pclose(node);
    std::filesystem::remove(file);
    ASSERT_EQ(status, 0) << said.substr(0, 2000);

    std::istringstream lines(said);
    int agreed = 0;
    int twice = 0;
    for (const Case& c : all) {
        int place = -1;
        std::string kind;
        ASSERT_TRUE(lines >> place >> kind) << "node stopped before " << c.multiplicand << " x " << c.multiplier;
        const classes::Marked marked = classes::mark(c.multiplicand, c.multiplier,
                                                     std::to_string(c.multiplicand * c.multiplier), c.written, c.noted);
        ASSERT_FALSE(marked.mistakes.empty()) << c.written;
        const std::string& first = marked.mistakes.front();
        const std::string where = c.written + " for " + std::to_string(c.multiplicand) + " x " +
                                  std::to_string(c.multiplier) + ", noted " + c.noted;
        EXPECT_EQ(classes::mistakePlace(first), place) << where;
        // The page has no words for a carry added twice: there it is the
        // times table to check.
        if (classes::mistakeKind(first) == "carry-twice") {
            EXPECT_EQ(kind, "times-table") << where;
            ++twice;
        } else {
            EXPECT_EQ(classes::mistakeKind(first), kind) << where;
            ++agreed;
        }
    }
    // Each kind the page names came up, and the board's own one too.
    EXPECT_GT(agreed, 10000);
    EXPECT_GT(twice, 100);
}

} // namespace
