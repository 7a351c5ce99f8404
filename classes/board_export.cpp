// The board as JSON for the page's polling script and as CSV for a
// spreadsheet program (board.h).
#include "board.h"

#include "marking.h"

#include <cstdint>
#include <cstdio>

namespace classes {

namespace {

// The length of the valid UTF-8 sequence at text[i], 0 if there is none.
std::size_t sequenceAt(std::string_view text, std::size_t i) {
    // char may be signed, and a byte such as 0xe2 would then be negative and pass the test for c <
    // 0x80.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (c < 0x80)
        return 1;
    // 0xc0 and 0xc1 could only begin overlong forms, so the range starts at 0xc2. Continuation
    // bytes and 0xf5 upwards fall through to the return of 0.
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        point = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        point = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        point = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected before its missing bytes are read.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For ○, the bytes E2 97 8B give 0x2, then 0x97,
        // then 0x25CB.
        point = (point << 6) | (byte(i + k) & 0x3f);
    }
    // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
    if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) || (point >= 0xd800 && point <= 0xdfff) ||
        point > 0x10ffff)
        return 0;
    return length;
}

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceAt(text, i);
        // Skips a single byte, so reading resumes at the next possible start and valid text after
        // the damage is kept. A text ending in the two bytes E2 97 gets two replacement
        // characters.
        if (length == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        const std::string_view piece = text.substr(i, length);
        i += length;
        const unsigned char c = static_cast<unsigned char>(piece[0]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += piece;
        } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (piece == "\u2028" || piece == "\u2029") {
            // Line ends to JavaScript, not to JSON.
            out += piece == "\u2028" ? "\\u2028" : "\\u2029";
        } else {
            out += piece;
        }
    }
    out += '"';
}

// Builds one JSON object: key() then a value, members separated as they come.
class Json {
public:
    // Writes no braces: the caller puts them around the members. The string is held by reference
    // and must outlive this object.
    explicit Json(std::string& out) : out_(out) {}
    // When called directly, the caller must append one complete value to the same string before
    // the next member, which is how nested arrays and objects get in.
    Json& key(std::string_view name) {
        out_ += first_ ? "" : ",";
        first_ = false;
        appendJsonString(out_, name);
        out_ += ':';
        return *this;
    }
    Json& text(std::string_view name, std::string_view value) {
        key(name);
        appendJsonString(out_, value);
        return *this;
    }
    Json& number(std::string_view name, std::int64_t value) {
        key(name);
        out_ += std::to_string(value);
        return *this;
    }
    Json& flag(std::string_view name, bool value) {
        key(name);
        out_ += value ? "true" : "false";
        return *this;
    }

private:
    std::string& out_;
    // Belongs to one object level, so a nested object needs a Json of its own; sharing one would
    // put a comma before its first member.
    bool first_ = true;
};

// withPupils is false for a single pupil's list, where that count is always 1.
void appendMistakes(std::string& out, const std::vector<MistakeCount>& mistakes, bool withPupils) {
    out += '[';
    for (std::size_t i = 0; i < mistakes.size(); ++i) {
        out += i == 0 ? "{" : ",{";
        Json m(out);
        m.text("id", mistakes[i].id).text("label", mistakes[i].label);
        if (withPupils)
            m.number("pupils", mistakes[i].pupils);
        m.number("times", mistakes[i].times);
        out += '}';
    }
    out += ']';
}

// Gives one character per cell, so a character's index in marks is its position minus 1.
char markChar(const Cell& cell) {
    switch (cell.mark) {
    case Mark::Empty:
        return '.';
    case Mark::Right:
        return 'o';
    case Mark::Wrong:
        return cell.mended ? 'm' : 'x';
    }
    return '.';
}

void appendPupil(std::string& out, const PupilRow& row) {
    out += '{';
    Json p(out);
    std::string marks;
    marks.reserve(row.cells.size());
    for (const Cell& cell : row.cells)
        marks += markChar(cell);
    p.number("number", row.number)
        .text("state", stateName(row.state))
        .text("marks", marks)
        .number("firstRight", row.firstRight)
        .number("done", row.done)
        .number("lastAt", row.lastAt)
        .key("mistakes");
    appendMistakes(out, row.mistakes, false);
    out += '}';
}

void appendAssignment(std::string& out, const AssignmentBoard& ab) {
    const Assignment& a = ab.assignment;
    out += '{';
    Json j(out);
    j.number("id", a.id)
        .text("kind", a.kind)
        .text("caption", ab.caption)
        .number("problems", a.problems)
        .flag("sameSheet", a.sameSheet)
        .flag("paper", a.paper)
        .flag("closed", a.closed)
        .number("createdAt", a.createdAt)
        .key("for");
    out += '[';
    for (std::size_t i = 0; i < a.pupils.size(); ++i)
        out += (i > 0 ? "," : "") + std::to_string(a.pupils[i]);
    out += ']';
    // j keeps its place while nested values go straight into out, so this key still gets its
    // comma.
    j.key("counts");
    out += '{';
    Json(out)
        .number("notStarted", ab.notStarted)
        .number("working", ab.working)
        .number("stuck", ab.stuck)
        .number("finished", ab.finished);
    out += '}';
    j.key("pupils");
    out += '[';
    for (std::size_t i = 0; i < ab.pupils.size(); ++i) {
        if (i > 0)
            out += ',';
        appendPupil(out, ab.pupils[i]);
    }
    out += ']';
    j.key("mistakes");
    appendMistakes(out, ab.mistakes, true);
    out += '}';
}

// One CSV cell: a formula's first character defused, quoted when it holds a
// separator, a quote or a line end.
void appendCsvCell(std::string& out, std::string_view text) {
    // The apostrophe goes in before the test for quoting, so it ends up inside the quotes: -5,"a"
    // becomes "'-5,""a""".
    std::string cell;
    if (!text.empty() &&
        (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' || text[0] == '\r'))
        cell += '\'';
    cell += text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendCsvRow(std::string& out, std::initializer_list<std::string_view> cells) {
    bool first = true;
    for (const std::string_view cell : cells) {
        if (!first)
            out += ',';
        first = false;
        appendCsvCell(out, cell);
    }
    out += "\r\n";
}

// An empty cell gives empty text, which keeps an unanswered problem apart from a wrong one in the
// CSV.
std::string verdict(const Cell& cell) {
    switch (cell.mark) {
    case Mark::Empty:
        return {};
    case Mark::Right:
        return "○";
    case Mark::Wrong:
        return cell.mended ? "✕→○" : "✕";
    }
    return {};
}

} // namespace

std::string boardJson(const Board& board) {
    std::string out = "{";
    // top lives until the end of the function and separates the outer members; the class object
    // and the recommendations use temporary Json objects.
    Json top(out);
    top.key("class");
    out += '{';
    Json(out).text("name", board.cls.name).number("pupils", board.cls.pupils);
    out += '}';
    top.number("now", board.now).number("stuckAfter", kStuckAfterSeconds).key("assignments");
    out += '[';
    for (std::size_t i = 0; i < board.assignments.size(); ++i) {
        if (i > 0)
            out += ',';
        appendAssignment(out, board.assignments[i]);
    }
    out += ']';
    top.key("mistakes");
    appendMistakes(out, board.mistakes, true);
    top.key("recommendations");
    out += '[';
    for (std::size_t i = 0; i < board.recommendations.size(); ++i) {
        const Recommendation& r = board.recommendations[i];
        out += i == 0 ? "{" : ",{";
        Json(out)
            .number("pupil", r.pupil)
            .text("kind", r.kind)
            .text("caption", r.caption)
            .text("reason", r.reason)
            .text("because", r.because);
        out += '}';
    }
    // Closes the recommendations array and the outer object opened when out was created.
    out += "]}";
    return out;
}

std::string boardCsv(const Board& board) {
    std::string out = "\xEF\xBB\xBF";
    appendCsvRow(out, {"課題", "出席番号", "問題", "式", "こたえ", "最初のこたえ", "正誤", "まちがいの種類", "秒"});
    for (const AssignmentBoard& ab : board.assignments) {
        // For assignment 3 with caption 67×3 and 20 problems this is 課題3 67×3 20題.
        const std::string title = "課題" + std::to_string(ab.assignment.id) + " " + ab.caption + " " +
                                  std::to_string(ab.assignment.problems) + "題";
        for (const PupilRow& row : ab.pupils) {
            const std::string number = std::to_string(row.number);
            // A pupil the assignment is not for has no cells and so adds no rows.
            for (std::size_t p = 0; p < row.cells.size(); ++p) {
                const Cell& cell = row.cells[p];
                // A multiplicand of 0 marks an unknown problem; its column stays blank instead of
                // showing 0×0.
                const std::string problem =
                    cell.multiplicand == 0 ? std::string()
                                           : std::to_string(cell.multiplicand) + "×" + std::to_string(cell.multiplier);
                std::string kinds;
                for (const std::string& id : cell.mistakes)
                    kinds += (kinds.empty() ? "" : "、") + mistakeLabel(id);
                // Blank for an empty cell, so that 0 appears only for a result that was received.
                const std::string seconds = cell.mark == Mark::Empty ? std::string() : std::to_string(cell.seconds);
                // The row holds views, some into temporaries such as the position and the verdict.
                // These live until the call returns, so appendCsvRow must not keep them.
                appendCsvRow(out, {title, number, std::to_string(p + 1), problem, cell.answer, cell.firstAnswer,
                                   verdict(cell), kinds, seconds});
            }
        }
    }
    return out;
}

} // namespace classes
