#pragma once

#include "http_types.h"

#include "printing/sheet_painter.h"
#include "printing/sheet_sink.h"

#include "generation/kinds.h"

#include <QPageSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace web {

// The papers the page offers; QPageSize::JisB5 is the B5 of Japanese schools.
struct Paper {
    const char* id; // as in a URL: "A4", "B5", "A3", "Letter"
    const char* label;
    QPageSize::PageSizeId size;
};
inline constexpr Paper kPapers[] = {
    {"A4", "A4", QPageSize::A4},
    {"B5", "B5（JIS）", QPageSize::JisB5},
    {"A3", "A3", QPageSize::A3},
    {"Letter", "レター", QPageSize::Letter},
};

inline constexpr int kProblemCounts[] = {10, 15, 20, 25, 30, 40};

// What a set of sheets is: everything that decides its pages. With a seed
// the same parameters always give the same sheets, as with rikomin-sheets.
struct SheetParams {
    const generation::Kind* kind = nullptr;
    int itemIndex = 0; // the problem-count choice, 0..5
    int sheets = 1;
    printing::SheetOptions sheet; // name field on, answers off
    bool teacherCopy = false;
    printing::CopyOrder copyOrder = printing::CopyOrder::Interleaved;
    std::optional<std::uint64_t> seed;
    const Paper* paper = &kPapers[0];
    // qr=1: a QR code on every page, linking to its sheet's check page.
    bool qrCode = false;
    // The service's own address that link starts with (Routes::baseUrl):
    // set by the route from the request, never a parameter.
    std::string checkLinkBase;

    int problems() const { return kProblemCounts[itemIndex]; }
    // The pages of the PDF (and the print jobs): a teacher's copy is a page
    // of its own.
    int pages() const { return sheets * (teacherCopy ? 2 : 1); }
    // The parameters as a query string, every one named, in a fixed order
    // (the share link, the links of the page); with the seed when set, and
    // qr=1 only when on, so links made before it stay as they were.
    std::string query() const;
};

// page.png's own parameters: sheet=K, the K-th page of the PDF of the same
// parameters (a teacher's copy is a page of its own), and width=W pixels.
// The pupils' page takes sheet too, and check=1: only the answers of a
// sheet worked on paper, to be marked at once.
struct PageParams {
    int sheet = 1;
    int width = 800;
    bool check = false;
};

inline constexpr int kMinImageWidth = 200;
inline constexpr int kMaxImageWidth = 1600;

// A refused parameter: which, and why, in Japanese for the user.
struct ParamError {
    std::string name;
    QString message;
};

struct Parsed {
    SheetParams params;
    PageParams page;
};

enum class Route {
    Sheets,   // sheets.pdf, .json, .csv, qr.svg, the page: kind required but for the page
    Page,     // page.png: also sheet and width
    Form,     // the page itself: kind may be missing (the empty form)
    Practice, // the pupils' page: kind required, sheet=K (one sheet of the run) and check=0|1
};

// Checks every parameter: unknown or repeated names, values out of range,
// a bad seed, more sheets than `maxSheets`. An empty seed is no seed (a form
// sends its empty field).
std::variant<Parsed, ParamError> parseSheetParams(const Parameters& query, int maxSheets, Route route = Route::Sheets);

// Decodes an application/x-www-form-urlencoded string ("a=1&b=%E3%81%8B");
// nullopt for a malformed escape or bytes that are not UTF-8.
// `text` with every %XX replaced by its byte (and '+' by a blank when
// `plusIsSpace`, as in a query); nullopt for a '%' not followed by two hex
// digits.
std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace);
std::optional<Parameters> decodeQuery(const std::string& text);
// Percent-encodes a value for a URL query (RFC 3986 unreserved kept).
std::string encodeComponent(const std::string& value);

} // namespace web
