/*
 * Turns query text into checked sheet settings and back again. decodeQuery splits and decodes the
 * text into name and value pairs in the order sent; parseSheetParams then refuses unknown or
 * repeated names and bad values, returning either the settings or the first error with the field
 * it belongs to. SheetParams::query() writes settings in the form these two read, so a link made
 * from it leads back to the same sheets. The functions keep no state between calls.
 */
#include "params.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace web {

namespace {

// Digits only, at most `maxDigits`: no sign, blank or base prefix.
std::optional<std::uint64_t> number(const std::string& text, std::size_t maxDigits) {
    // The empty test is needed because all_of is true for an empty text. Leading zeros pass within
    // the digit limit, so "007" is 7.
    if (text.empty() || text.size() > maxDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Twenty digits can still be too large: 18446744073709551616 is one above the 64-bit maximum,
    // and from_chars reports it as an error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

QString u8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A value shown back in a message, cut short so a long one stays readable.
QString shown(const std::string& value) {
    QString text = u8(value);
    // Counts UTF-16 units: a value of 40 is shown whole, while one of 41 becomes its first 40 and
    // the ellipsis.
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…");
    return text;
}

// Exactly "1" or "0"; an empty value or "true" gives no answer, and the caller turns that into an
// error.
std::optional<bool> flag(const std::string& text) {
    if (text == "1")
        return true;
    if (text == "0")
        return false;
    return std::nullopt;
}

// Each name listed here or in known() needs its own branch in parseSheetParams. That chain has no
// final else, so a name without a branch would be accepted and then ignored.
constexpr std::array kSheetNames{"kind", "problems", "sheets", "name", "answers", "teacher", "seed", "paper", "qr"};
constexpr std::array kPageNames{"sheet", "width"};

bool known(const std::string& name, Route route) {
    const auto is = [&name](const char* n) { return name == n; };
    return std::any_of(kSheetNames.begin(), kSheetNames.end(), is) ||
           (route == Route::Page && std::any_of(kPageNames.begin(), kPageNames.end(), is)) ||
           (route == Route::Practice && (name == "sheet" || name == "check"));
}

} // namespace

std::string SheetParams::query() const {
    // The kind and paper pointers must be set. With 20 problems and 3 sheets the text goes on
    // "&problems=20&sheets=3"; the seed is added only when there is one, and qr only when it is
    // on.
    std::string q = "kind=" + encodeComponent(std::string(kind->id));
    q += "&problems=" + std::to_string(problems());
    q += "&sheets=" + std::to_string(sheets);
    q += std::string("&name=") + (sheet.nameHeader ? "1" : "0");
    q += std::string("&answers=") + (sheet.answers ? "1" : "0");
    // teacherCopy is tested first, so a leftover copyOrder has no effect while the copies are off.
    q += std::string("&teacher=") + (!teacherCopy ? "0" : copyOrder == printing::CopyOrder::After ? "after" : "1");
    q += std::string("&paper=") + paper->id;
    if (seed)
        q += "&seed=" + std::to_string(*seed);
    if (qrCode)
        q += "&qr=1";
    return q;
}

std::variant<Parsed, ParamError> parseSheetParams(const Parameters& query, int maxSheets, Route route) {
    // Unknown and repeated names first, so a typo is named even when
    // another value is also wrong.
    for (std::size_t i = 0; i < query.size(); ++i) {
        const std::string& name = query[i].first;
        if (!known(name, route))
            return ParamError{name, QStringLiteral("「%1」というパラメーターはありません。").arg(shown(name))};
        // Compares with the names before this one. The search stays short however long the query
        // is, because the pass ends at the first unknown or repeated name and the known names are
        // few.
        for (std::size_t j = 0; j < i; ++j) {
            if (query[j].first == name)
                return ParamError{
                    name, QStringLiteral("パラメーター「%1」が2回あります。1回だけにしてください。").arg(u8(name))};
        }
    }

    // Starts from the default settings; a name that is absent from the query leaves its default in
    // place.
    Parsed parsed;
    SheetParams& p = parsed.params;
    bool sawKind = false;
    for (const auto& [name, value] : query) {
        if (name == "kind") {
            p.kind = generation::findKindAnyCase(value);
            if (p.kind == nullptr)
                return ParamError{name,
                                  QStringLiteral("種類「%1」はありません。一覧から選んでください。").arg(shown(value))};
            sawKind = true;
        } else if (name == "problems") {
            // Two digits are enough for the counts offered, so "020" is refused. A failed parse is
            // mapped to the end of the list, which gives both failures the same message.
            const auto n = number(value, 2);
            const auto* at = n ? std::find(std::begin(kProblemCounts), std::end(kProblemCounts), static_cast<int>(*n))
                               : std::end(kProblemCounts);
            if (at == std::end(kProblemCounts))
                return ParamError{name, QStringLiteral("問題数は 10, 15, 20, 25, 30, 40 のどれかです。")};
            p.itemIndex = static_cast<int>(at - std::begin(kProblemCounts));
        } else if (name == "sheets") {
            // Six digits at most, so the value fits an int when it is cast below.
            const auto n = number(value, 6);
            if (!n || *n < 1 || *n > static_cast<std::uint64_t>(maxSheets))
                return ParamError{
                    name,
                    QStringLiteral("枚数は1から%1までの整数です（このサーバーでは1回に%1枚まで）。").arg(maxSheets)};
            p.sheets = static_cast<int>(*n);
        } else if (name == "name" || name == "answers") {
            const auto on = flag(value);
            if (!on)
                return ParamError{name, QStringLiteral("%1は 1（あり）か 0（なし）です。")
                                            .arg(name == "name" ? QStringLiteral("名前欄") : QStringLiteral("答え"))};
            (name == "name" ? p.sheet.nameHeader : p.sheet.answers) = *on;
        } else if (name == "qr") {
            const auto on = flag(value);
            if (!on)
                return ParamError{name, QStringLiteral("QRコードは 1（入れる）か 0（入れない）です。")};
            p.qrCode = *on;
        } else if (name == "teacher") {
            if (value == "0") {
                p.teacherCopy = false;
            } else if (value == "1") {
                p.teacherCopy = true;
                p.copyOrder = printing::CopyOrder::Interleaved;
            } else if (value == "after") {
                p.teacherCopy = true;
                p.copyOrder = printing::CopyOrder::After;
            } else {
                return ParamError{name, QStringLiteral("先生用の控えは 0（なし）、1（各シートのあと）、after（最後に"
                                                       "まとめて）のどれかです。")};
            }
        } else if (name == "seed") {
            // The form sends an empty box as "seed=", which means no seed was chosen and is not an
            // error.
            if (value.empty())
                continue;
            const auto n = number(value, 20);
            if (!n)
                return ParamError{name, QStringLiteral("問題の番号（seed）は0から%1までの整数です。")
                                            .arg(std::numeric_limits<std::uint64_t>::max())};
            p.seed = *n;
        } else if (name == "paper") {
            // Matches without regard to case. The result points into kPapers itself, which the
            // page relies on when it compares paper addresses.
            const auto* at = std::find_if(std::begin(kPapers), std::end(kPapers), [&value](const Paper& paper) {
                return QString::fromLatin1(paper.id).compare(u8(value), Qt::CaseInsensitive) == 0;
            });
            if (at == std::end(kPapers))
                return ParamError{name, QStringLiteral("用紙は A4, B5, A3, Letter のどれかです。")};
            p.paper = at;
        } else if (name == "width") {
            const auto n = number(value, 4);
            if (!n || *n < kMinImageWidth || *n > kMaxImageWidth)
                return ParamError{name, QStringLiteral("画像の幅（width）は%1から%2までの整数です。")
                                            .arg(kMinImageWidth)
                                            .arg(kMaxImageWidth)};
            parsed.page.width = static_cast<int>(*n);
        } else if (name == "sheet") {
            // Only the lower bound is tested here. The upper one depends on sheets and teacher,
            // which may come later in the query, so it waits until the loop is done.
            const auto n = number(value, 6);
            if (!n || *n < 1)
                return ParamError{name, QStringLiteral("sheet は1から始まるページの番号です。")};
            parsed.page.sheet = static_cast<int>(*n);
        } else if (name == "check") {
            const auto on = flag(value);
            if (!on)
                return ParamError{name, QStringLiteral("check は 1（こたえあわせ）か 0（れんしゅう）です。")};
            parsed.page.check = *on;
        }
    }
    // The form alone may come without a kind, as on a first visit; the other routes need one to
    // have anything to draw.
    if (!sawKind && route != Route::Form)
        return ParamError{"kind", QStringLiteral("種類（kind）を選んでください。")};
    if (route == Route::Page) {
        const int pages = p.pages();
        if (parsed.page.sheet > pages)
            return ParamError{"sheet",
                              QStringLiteral("sheet は1から%1までです（この設定のPDFは%1ページです）。").arg(pages)};
    }
    // The pupils' page shows one sheet of the run, never a teacher's copy.
    if (route == Route::Practice && parsed.page.sheet > p.sheets)
        return ParamError{"sheet", QStringLiteral("sheet は1から%1までです（シートは%1まいです）。").arg(p.sheets)};
    return parsed;
}

// Works on bytes and does not check that they form valid text; decodeQuery does that. A '%'
// without two hex digits after it makes the whole result empty.
std::optional<std::string> percentDecoded(std::string_view text, bool plusIsSpace) {
    const auto hex = [](char h) -> int {
        if (h >= '0' && h <= '9')
            return h - '0';
        if (h >= 'a' && h <= 'f')
            return h - 'a' + 10;
        if (h >= 'A' && h <= 'F')
            return h - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" is refused, while "%41" gives 4 × 16 + 1
            // = 65, the letter A.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hex(text[i + 1]);
            const int lo = hex(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            // Skips the two digits; the loop's own step passes the '%'.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<Parameters> decodeQuery(const std::string& text) {
    const auto decode = [](std::string_view part) -> std::optional<std::string> {
        std::optional<std::string> bytes = percentDecoded(part, true);
        if (!bytes)
            return std::nullopt;
        const std::string& out = *bytes;
        // Only UTF-8 is text here; anything else is refused, not guessed at.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder does its work only on conversion to QString, so this type must be spelled
        // out and hasError() asked afterwards. Being stateless, it counts a character cut off at
        // the end as an error. The QString itself is not returned, only the checked bytes.
        const QString decoded = utf8(QByteArrayView(out.data(), static_cast<qsizetype>(out.size())));
        if (utf8.hasError() || out.find('\0') != std::string::npos)
            return std::nullopt;
        return out;
    };

    Parameters parameters;
    std::size_t start = 0;
    // Ends once start passes the end of the text. After "a=1&" one empty pair is left, and like
    // the gap in "a=1&&b=2" it is skipped.
    while (!text.empty() && start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view pair(text.data() + start, end - start);
        if (!pair.empty()) {
            // Splits at the first '=' only: "a=b=c" gives the name a and the value "b=c". Without
            // '=' the whole pair is the name and the value is empty. Splitting comes before
            // decoding, so an encoded %26 or %3D stays part of its value.
            const std::size_t eq = pair.find('=');
            const auto name = decode(pair.substr(0, eq));
            const auto value = decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
            if (!name || !value)
                return std::nullopt;
            parameters.emplace_back(*name, *value);
        }
        start = end + 1;
    }
    return parameters;
}

// A space becomes %20 and a plus %2B, so decodeQuery, which reads '+' as a space, gets back the
// same bytes.
std::string encodeComponent(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative char would give an index below zero in kHex. Byte 0xE3
    // splits into 14 and 3 and is written as "%E3".
    for (const unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace web
