#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace classes {

// A class as stored: no pupil's name, only how many pupils it has.
struct ClassInfo {
    std::int64_t id = 0;
    std::string name; // UTF-8, as the teacher typed it ("3年2組")
    int pupils = 0;
    std::int64_t createdAt = 0; // Unix seconds
    std::int64_t lastActive = 0;
};

// Sheets given to a class, or to some of its pupils: every pupil the sheet
// of their number, or all sheet 1; worked on a tablet, or on paper and
// marked on the check page.
struct Assignment {
    std::int64_t id = 0;
    std::int64_t classId = 0;
    std::string kind; // a problem kind's ASCII id ("67x3")
    int problems = 0;
    std::uint64_t seed = 0;
    bool sameSheet = false;
    bool paper = false;
    std::int64_t createdAt = 0;
    bool closed = false;
    std::vector<int> pupils; // the 出席番号 it is for, ascending; empty: the whole class

    int sheetFor(int pupil) const { return sameSheet ? 1 : pupil; }
    bool isFor(int pupil) const { return pupils.empty() || std::binary_search(pupils.begin(), pupils.end(), pupil); }
};

// One problem of an assignment as a pupil finished it, marked by the server.
struct Result {
    std::int64_t assignmentId = 0;
    int pupil = 0;            // 出席番号, from 1
    int position = 0;         // the problem's printed number, from 1
    std::string answer;       // the product's digits as the pupil ended with them, most significant first ("201")
    std::string firstAnswer;  // the same at the first check ("191")
    std::string firstCarries; // the carries noted at the first check, ones place first, '-' for none ("-2-")
    bool right = false;
    bool firstRight = false;
    std::vector<std::string> mistakes; // "carry-forgotten@1" ... (marking.h)
    int seconds = 0;
    std::int64_t receivedAt = 0;
};

} // namespace classes
