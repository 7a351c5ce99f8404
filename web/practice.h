#pragma once

#include "params.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace web {

// One problem as printed: its place on the sheet and its numbers.
struct PracticeProblem {
    int position = 0; // 1-based, in page order
    int row = 0;
    int column = 0;
    int multiplicand = 0;
    int multiplier = 0;
    int product = 0;
};

// The pupils' page of sheet `sheet` (1-based) of these very sheets, to work
// on screen or (with `check`) to mark from paper. Relative to the service's
// address, so that it works behind a proxy's prefix too.
std::string sheetLink(const SheetParams& params, int sheet, bool check);

// The problems of sheet `sheet` (1-based) of the run `params` makes with
// `seed`: the same generator as the PDF, only the printed positions, in page
// order. nullopt if the sheets could not be made.
std::optional<std::vector<PracticeProblem>> practiceProblems(const SheetParams& params, std::uint64_t seed, int sheet);

// A sheet worked as a class's assignment: the page sends each finished
// problem to `resultPath` (with the pupil's link secret and the
// assignment's number) and leads back to the pupil's own page.
struct ClassWork {
    std::string resultPath; // relative to the page
    std::string homePath;   // the pupil's own page, relative
    std::string pupilToken;
    std::int64_t assignment = 0;
};

// The pupils' page (lang="ja"): the problems as a plain list that works on
// paper without script, each with its numbers in data attributes for
// practice.js. `params` has its seed set.
std::string renderPractice(const SheetParams& params, int sheet, const std::vector<PracticeProblem>& problems,
                           const ClassWork* work = nullptr);

// The page that marks a sheet worked on paper (check=1): the same problems in
// page order, each with one box for the answer written on the paper
// (check.js); without script, each answer behind a <details>.
std::string renderCheck(const SheetParams& params, int sheet, const std::vector<PracticeProblem>& problems,
                        const ClassWork* work = nullptr);

// The web app manifest that lets a tablet put a pupils' page on its home
// screen: its icon opens that very page (the sheet, with its seed, so it
// opens offline too where the worker keeps it). JSON, UTF-8.
std::string renderPracticeManifest(const SheetParams& params, int sheet, bool check);

// A pupils' page that could not be shown, as the pupils' pages look: what
// happened in a child's words, the refusal's own words for the teacher, and
// a link to start again: the first sheet of the kind asked for when the link
// names one, else the first kind's. `error` is the refused parameter; null
// when the sheets could not be made.
std::string renderPupilError(const Parameters& query, const ParamError* error, int maxSheets);

} // namespace web
