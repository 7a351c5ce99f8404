// What a seed makes, pinned: a sheet printed today gives the same problems
// from its QR code and its share link after any later upgrade, because both
// carry only the kind, the problem count, the seed and the sheet's number,
// and the sheets are made again from those. golden_sheets.tsv holds what
// this version makes for every kind, every problem count, a few seeds and
// sheets past the first; a change to the generation that would alter any
// sheet already printed fails here.
//
// The table is made by this same test: run it with
// RIKOMIN_WRITE_GOLDEN_SHEETS=1 to write it anew (only ever for new rows,
// never to accept a change to old ones).

#include "generation/driver.h"
#include "generation/kinds.h"
#include "generation/random.h"
#include "generation/sheet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using generation::allKinds;
using generation::GenerationState;
using generation::Kind;
using generation::Random;
using generation::SheetInputs;

constexpr int kProblemCounts[] = {10, 15, 20, 25, 30, 40}; // choices 0..5
// A small seed, a date-like one, the largest a link may carry.
constexpr std::uint64_t kSeeds[] = {1, 20261216, 18446744073709551615ULL};
// Sheets 1..3 of every run above; for one more seed, the 30th sheet of a
// class's run (later sheets follow from the earlier ones' draws).
constexpr int kFirstSheets = 3;
constexpr std::uint64_t kLongRunSeed = 5;
constexpr int kLongRunSheet = 30;

// Key of one row: kind id, problem count, seed, sheet number.
using Key = std::tuple<std::string, int, std::uint64_t, int>;

// The problems a sheet shows, in position order: positions 1..count are the
// grid's cells, row by row. "672x3 ..." separated by spaces.
std::string shown(const GenerationState& state, int count) {
    std::string out;
    for (int position = 1; position <= count; ++position) {
        const generation::Problem& p = state.ProblemTable.at(position);
        if (!out.empty())
            out += ' ';
        out += std::to_string(p.multiplicand) + "x" + std::to_string(p.multiplier);
    }
    return out;
}

// Sheets 1..sheets of one run, made as the web service and rikomin-sheets
// make them: one fixed-seed source for the run, one table, the driver's
// click of `sheets` sheets.
std::vector<std::string> run(const Kind& kind, int choice, std::uint64_t seed, int sheets) {
    Random random = Random::withFixedSeed(seed);
    auto state = std::make_unique<GenerationState>();
    std::vector<std::string> made;
    const SheetInputs inputs{
        [sheets] { return sheets; },
        [choice] { return choice; },
        [&] {
            made.push_back(shown(*state, kProblemCounts[choice]));
            return true;
        },
    };
    generation::runSheets(kind, inputs, random, *state);
    return made;
}

std::map<Key, std::string> madeNow() {
    std::map<Key, std::string> rows;
    for (const Kind& kind : allKinds()) {
        for (int choice = 0; choice < generation::kChoiceCount; ++choice) {
            const int count = kProblemCounts[choice];
            for (const std::uint64_t seed : kSeeds) {
                const std::vector<std::string> sheets = run(kind, choice, seed, kFirstSheets);
                for (int sheet = 1; sheet <= kFirstSheets; ++sheet)
                    rows[{std::string(kind.id), count, seed, sheet}] = sheets.at(sheet - 1);
            }
            rows[{std::string(kind.id), count, kLongRunSeed, kLongRunSheet}] =
                run(kind, choice, kLongRunSeed, kLongRunSheet).back();
        }
    }
    return rows;
}

std::map<Key, std::string> read(std::istream& in) {
    std::map<Key, std::string> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        std::istringstream fields(line);
        std::string kind, count, seed, sheet, problems;
        std::getline(fields, kind, '\t');
        std::getline(fields, count, '\t');
        std::getline(fields, seed, '\t');
        std::getline(fields, sheet, '\t');
        std::getline(fields, problems);
        rows[{kind, std::stoi(count), std::stoull(seed), std::stoi(sheet)}] = problems;
    }
    return rows;
}

void write(std::ostream& out, const std::map<Key, std::string>& rows) {
    out << "# What each seed makes: kind, problems per sheet, seed, sheet, then the sheet's problems\n"
           "# (multiplicand x multiplier) in position order. Checked by golden_sheets_test.cpp;\n"
           "# a row that changes means sheets already printed would change.\n";
    for (const auto& [key, problems] : rows) {
        const auto& [kind, count, seed, sheet] = key;
        out << kind << '\t' << count << '\t' << seed << '\t' << sheet << '\t' << problems << '\n';
    }
}

TEST(GoldenSheets, EverySeedStillMakesTheSheetsItMadeWhenTheTableWasWritten) {
    const std::map<Key, std::string> now = madeNow();
    if (const char* again = std::getenv("RIKOMIN_WRITE_GOLDEN_SHEETS"); again != nullptr && std::string(again) == "1") {
        std::ofstream out(GOLDEN_SHEETS);
        write(out, now);
        ASSERT_TRUE(out.good()) << "could not write " << GOLDEN_SHEETS;
        GTEST_SKIP() << "wrote " << now.size() << " rows to " << GOLDEN_SHEETS;
    }
    std::ifstream in(GOLDEN_SHEETS);
    ASSERT_TRUE(in.good()) << "missing " << GOLDEN_SHEETS;
    const std::map<Key, std::string> pinned = read(in);
    // Every kind, every count, every seed, every sheet: nothing left out.
    ASSERT_EQ(pinned.size(), now.size());
    ASSERT_EQ(pinned.size(), std::size_t{16 * 6 * (3 * 3 + 1)});
    int changed = 0;
    for (const auto& [key, problems] : pinned) {
        const auto& [kind, count, seed, sheet] = key;
        const auto it = now.find(key);
        ASSERT_NE(it, now.end()) << kind << " " << count << " seed " << seed << " sheet " << sheet;
        if (it->second != problems && ++changed <= 5)
            ADD_FAILURE() << kind << ", " << count << " problems, seed " << seed << ", sheet " << sheet
                          << ":\n  pinned " << problems << "\n  made   " << it->second;
    }
    EXPECT_EQ(changed, 0) << "sheets already printed would change";
}

// The table read back is the table written: no row, field or problem is
// lost or misread, so the comparison above compares what it should.
TEST(GoldenSheets, TheTableReadsBackAsWritten) {
    const std::map<Key, std::string> now = madeNow();
    std::ostringstream text;
    write(text, now);
    std::istringstream back(text.str());
    EXPECT_EQ(read(back), now);
}

} // namespace
