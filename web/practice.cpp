#include "practice.h"

#include "html.h"
#include "render.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace web {

namespace {

std::string h(std::string_view text) {
    return escapeHtml(std::string(text));
}

std::string attribute(const char* name, int value) {
    return std::string(" data-") + name + "=\"" + std::to_string(value) + '"';
}

} // namespace

std::optional<std::vector<PracticeProblem>> practiceProblems(const SheetParams& params, std::uint64_t seed,
                                                             int sheet) {
    // The data records are exactly the printed positions in page order, so
    // the page reads them back rather than walking the table a second way.
    const Rendered data = renderData(params, seed, false);
    if (!data.outcome.ok)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(data.bytes);
    std::vector<PracticeProblem> problems;
    for (const QJsonValue& value : document.object().value(QStringLiteral("problems")).toArray()) {
        const QJsonObject record = value.toObject();
        if (record.value(QStringLiteral("sheet")).toInt() != sheet)
            continue;
        problems.push_back({record.value(QStringLiteral("position")).toInt(),
                            record.value(QStringLiteral("row")).toInt(),
                            record.value(QStringLiteral("column")).toInt(),
                            record.value(QStringLiteral("multiplicand")).toInt(),
                            record.value(QStringLiteral("multiplier")).toInt(),
                            record.value(QStringLiteral("product")).toInt()});
    }
    if (problems.empty())
        return std::nullopt;
    return problems;
}

std::string renderPractice(const SheetParams& params, int sheet, const std::vector<PracticeProblem>& problems) {
    const std::string caption(params.kind->caption);
    SheetParams fresh = params;
    fresh.seed.reset();
    // Links relative to the page, so they work behind a proxy's prefix too.
    const std::string again = "practice?" + params.query() + "&sheet=" + std::to_string(sheet);
    const std::string another = "practice?" + fresh.query();

    std::string out = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<title>かけ算のれんしゅう " +
                      h(caption) +
                      "</title><link rel=\"icon\" href=\"static/icon.svg\" type=\"image/svg+xml\">"
                      "<link rel=\"stylesheet\" href=\"static/practice.css\">"
                      "<script type=\"module\" src=\"static/practice.js\"></script></head><body>";
    out += "<main id=\"practice\" data-kind=\"" + h(params.kind->id) + "\" data-caption=\"" + h(caption) +
           "\" data-seed=\"" + std::to_string(*params.seed) + '"' + attribute("sheet", sheet) + " data-again=\"" +
           h(again) + "\" data-another=\"" + h(another) + "\">";
    out += "<h1>かけ算のれんしゅう</h1><p class=\"about\"><span class=\"kind\">" + h(caption) + "</span> " +
           std::to_string(problems.size()) + "問</p>";
    out += "<ol id=\"problem-list\" class=\"problem-list\">";
    for (const PracticeProblem& p : problems) {
        out += "<li class=\"problem\"" + attribute("position", p.position) + attribute("row", p.row) +
               attribute("column", p.column) + attribute("multiplicand", p.multiplicand) +
               attribute("multiplier", p.multiplier) + attribute("product", p.product) + ">" +
               std::to_string(p.multiplicand) + " × " + std::to_string(p.multiplier) + " ＝</li>";
    }
    out += "</ol><div id=\"work\"></div>";
    out += "<nav class=\"links\" aria-label=\"シート\"><a id=\"again\" href=\"" + h(again) +
           "\">もういちど</a> <a id=\"another\" href=\"" + h(another) + "\">あたらしいシート</a></nav>";
    out += "</main></body></html>\n";
    return out;
}

} // namespace web
