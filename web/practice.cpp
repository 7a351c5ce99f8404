#include "practice.h"

#include "html.h"
#include "kind_notes.h"
#include "render.h"

#include "printing/data_sink.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace web {

namespace {

// A sink that writes the data records of one sheet of the run only.
class OneSheet final : public printing::SheetSink {
public:
    OneSheet(QIODevice& device, const SheetParams& params, std::uint64_t seed, int sheet)
        : writer_(device,
                  {params.kind, params.problems(), params.itemIndex, params.sheets, seed, printing::DataFormat::Json}),
          sheet_(sheet) {}

    printing::Outcome open(const printing::RunSize&) override { return outcome(writer_.begin()); }
    bool addPage(const printing::SheetPage& page) override {
        return page.sheet != sheet_ || page.teacherCopy || writer_.addSheet(page.table, page.sheet);
    }
    printing::Outcome finish() override { return outcome(writer_.finish()); }
    printing::Outcome abandon() override { return outcome(false); }

private:
    static printing::Outcome outcome(bool ok) {
        return ok ? printing::Outcome::done() : printing::Outcome::failed(QStringLiteral("データを作れませんでした。"));
    }

    printing::DataWriter writer_;
    const int sheet_;
};

std::string h(std::string_view text) {
    return escapeHtml(std::string(text));
}

std::string attribute(const char* name, int value) {
    return std::string(" data-") + name + "=\"" + std::to_string(value) + '"';
}

// What the pupils read for the kind of sheet (the printed caption is the
// teacher's).
std::string kindName(const SheetParams& params) {
    return std::string(noteOf(*params.kind).pupilName);
}

// `script`: the page's module under static/, none if null; `manifest`: the
// page's web app manifest, none if empty.
std::string head(const std::string& title, const char* script, const std::string& manifest = {}) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
                      title +
                      "</title><link rel=\"icon\" href=\"static/icon.svg\" type=\"image/svg+xml\">"
                      "<meta name=\"theme-color\" content=\"#1d4f91\">"
                      "<link rel=\"stylesheet\" href=\"static/practice.css\">";
    if (!manifest.empty())
        out += "<link rel=\"manifest\" href=\"" + h(manifest) + "\">";
    if (script != nullptr)
        out += std::string("<script type=\"module\" src=\"static/") + script + "\"></script>";
    return out + "</head><body>";
}

// Where a pupil starts again after a link that does not work: the first
// sheet of the same sheets without what was refused (and without sheet,
// check and qr), or of its kind alone, or of the first kind.
std::string startAgain(const Parameters& query, const std::string& refused, int maxSheets) {
    Parameters rest;
    Parameters kindOnly;
    for (const Parameter& p : query) {
        if (p.first != refused && p.first != "sheet" && p.first != "check" && p.first != "qr")
            rest.push_back(p);
        if (p.first == "kind" && refused != "kind")
            kindOnly.push_back(p);
    }
    for (const Parameters* tried : {&rest, &kindOnly}) {
        const auto parsed = parseSheetParams(*tried, maxSheets, Route::Practice);
        if (const auto* ok = std::get_if<Parsed>(&parsed))
            return "practice?" + ok->params.query() + "&sheet=1";
    }
    return "practice?kind=" + std::string(generation::kind(kKindNotes.front().id).id) + "&sheet=1";
}

// The manifest of the page of sheet `sheet` (practice.webmanifest, beside it).
std::string manifestLink(const SheetParams& params, int sheet, bool check) {
    return "practice.webmanifest?" + params.query() + "&sheet=" + std::to_string(sheet) + (check ? "&check=1" : "");
}

// The opening <li> of a problem, its place and numbers in data attributes.
std::string problemItem(const PracticeProblem& p) {
    return "<li class=\"problem\"" + attribute("position", p.position) + attribute("row", p.row) +
           attribute("column", p.column) + attribute("multiplicand", p.multiplicand) +
           attribute("multiplier", p.multiplier) + attribute("product", p.product) + ">";
}

std::string question(const PracticeProblem& p) {
    return std::to_string(p.multiplicand) + " × " + std::to_string(p.multiplier) + " ＝";
}

} // namespace

std::string sheetLink(const SheetParams& params, int sheet, bool check) {
    return "practice?" + params.query() + "&sheet=" + std::to_string(sheet) + (check ? "&check=1" : "");
}

std::optional<std::vector<PracticeProblem>> practiceProblems(const SheetParams& params, std::uint64_t seed, int sheet) {
    // The data records are exactly the printed positions in page order, so
    // the page reads them back rather than walking the table a second way.
    // The QR codes only change the paper: the problems are made without
    // them (they would need the service's address, which data has no use for).
    // A sheet's problems do not depend on the sheets after it: the run is
    // made up to sheet K, and only sheet K is written.
    SheetParams problemsOnly = params;
    problemsOnly.qrCode = false;
    problemsOnly.teacherCopy = false;
    problemsOnly.sheets = sheet;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    OneSheet records(buffer, problemsOnly, seed, sheet);
    if (!makeSheets(problemsOnly, seed, records).ok)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    std::vector<PracticeProblem> problems;
    for (const QJsonValue& value : document.object().value(QStringLiteral("problems")).toArray()) {
        const QJsonObject record = value.toObject();
        if (record.value(QStringLiteral("sheet")).toInt() != sheet)
            continue;
        problems.push_back(
            {record.value(QStringLiteral("position")).toInt(), record.value(QStringLiteral("row")).toInt(),
             record.value(QStringLiteral("column")).toInt(), record.value(QStringLiteral("multiplicand")).toInt(),
             record.value(QStringLiteral("multiplier")).toInt(), record.value(QStringLiteral("product")).toInt()});
    }
    if (problems.empty())
        return std::nullopt;
    return problems;
}

namespace {

// The data attributes of a sheet worked as an assignment.
std::string classWorkAttributes(const ClassWork* work) {
    if (work == nullptr)
        return {};
    return " data-results=\"" + h(work->resultPath) + "\" data-pupil=\"" + h(work->pupilToken) +
           "\" data-assignment=\"" + std::to_string(work->assignment) + "\" data-home=\"" + h(work->homePath) + '"';
}

// The links under a sheet: again and another; an assignment's lead back to
// the pupil's own page instead.
std::string sheetLinks(const ClassWork* work, const std::string& links) {
    if (work == nullptr)
        return links;
    return "<nav class=\"links\" aria-label=\"シート\"><a id=\"home\" href=\"" + h(work->homePath) +
           "\">じぶんの ページに もどる</a></nav>";
}

} // namespace

std::string renderPractice(const SheetParams& params, int sheet, const std::vector<PracticeProblem>& problems,
                           const ClassWork* work) {
    const std::string name = kindName(params);
    SheetParams fresh = params;
    fresh.seed.reset();
    // Links relative to the page, so they work behind a proxy's prefix too.
    const std::string again = sheetLink(params, sheet, false);
    const std::string another = "practice?" + fresh.query();

    std::string out = head("かけ算のれんしゅう " + h(name), "practice.js", manifestLink(params, sheet, false));
    out += "<main id=\"practice\" data-kind=\"" + h(params.kind->id) + "\" data-name=\"" + h(name) + "\" data-seed=\"" +
           std::to_string(*params.seed) + '"' + attribute("sheet", sheet) + " data-again=\"" + h(again) +
           "\" data-another=\"" + h(another) + '"' + classWorkAttributes(work) + ">";
    out += "<h1>かけ算のれんしゅう <span class=\"kind\">" + h(name) + "</span></h1><p class=\"about\">" +
           std::to_string(sheet) + "まいめ ・ " + std::to_string(problems.size()) + "問</p>";
    out += "<ol id=\"problem-list\" class=\"problem-list\">";
    for (const PracticeProblem& p : problems)
        out += problemItem(p) + question(p) + "</li>";
    out += "</ol><div id=\"work\"></div>";
    out += sheetLinks(work, "<nav class=\"links\" aria-label=\"シート\"><a id=\"again\" href=\"" + h(again) +
                                "\">もういちど</a> <a id=\"another\" href=\"" + h(another) +
                                "\">あたらしいシート</a></nav>");
    out += "</main></body></html>\n";
    return out;
}

std::string renderCheck(const SheetParams& params, int sheet, const std::vector<PracticeProblem>& problems,
                        const ClassWork* work) {
    const std::string name = kindName(params);
    const std::string which = std::to_string(sheet) + "まいめ";
    const std::string again = sheetLink(params, sheet, true);
    const std::string practice = sheetLink(params, sheet, false);

    std::string out = head("こたえあわせ " + which + " " + h(name), "check.js", manifestLink(params, sheet, true));
    out += "<main id=\"check\" class=\"check\" data-kind=\"" + h(params.kind->id) + "\" data-name=\"" + h(name) +
           "\" data-seed=\"" + std::to_string(*params.seed) + '"' + attribute("sheet", sheet) + " data-again=\"" +
           h(again) + "\" data-practice=\"" + h(practice) + '"' + classWorkAttributes(work) + ">";
    out += "<h1>" + which + "の こたえあわせ <span class=\"kind\">" + h(name) + "</span></h1><p class=\"about\">" +
           std::to_string(problems.size()) + "問</p>";
    // Without script every answer is behind its own 「こたえを 見る」, to be
    // opened one at a time next to the paper; check.js puts a box there.
    out += "<p id=\"how\" class=\"how\">かみに かいた こたえと くらべよう。「こたえを 見る」を おすと、こたえが "
           "出るよ。</p>";
    out += "<ol id=\"problem-list\" class=\"problem-list check-list\">";
    for (const PracticeProblem& p : problems) {
        out += problemItem(p) + "<span class=\"number\">(" + std::to_string(p.position) +
               ")</span> <span class=\"question\">" + question(p) +
               "</span> <details class=\"answer\"><summary>こたえを 見る</summary>" + std::to_string(p.product) +
               "</details></li>";
    }
    out += "</ol><div id=\"work\"></div>";
    out += sheetLinks(work, "<nav class=\"links\" aria-label=\"シート\"><a id=\"to-practice\" href=\"" + h(practice) +
                                "\">ひっ算で 1問ずつ れんしゅうする</a></nav>");
    out += "</main></body></html>\n";
    return out;
}

std::string renderPracticeManifest(const SheetParams& params, int sheet, bool check) {
    const auto icon = [](const char* src, const char* sizes, const char* type) {
        return QJsonObject{{QStringLiteral("src"), QString::fromLatin1(src)},
                           {QStringLiteral("sizes"), QString::fromLatin1(sizes)},
                           {QStringLiteral("type"), QString::fromLatin1(type)},
                           {QStringLiteral("purpose"), QStringLiteral("any")}};
    };
    // Addresses relative to the manifest, which sits beside the page: the
    // same under a proxy's prefix.
    const QJsonObject manifest{
        {QStringLiteral("name"), QStringLiteral("かけ算の れんしゅう")},
        {QStringLiteral("short_name"), QStringLiteral("れんしゅう")},
        {QStringLiteral("lang"), QStringLiteral("ja")},
        {QStringLiteral("start_url"), QString::fromStdString(sheetLink(params, sheet, check))},
        {QStringLiteral("scope"), QStringLiteral("./")},
        {QStringLiteral("display"), QStringLiteral("standalone")},
        {QStringLiteral("background_color"), QStringLiteral("#f3f2f1")},
        {QStringLiteral("theme_color"), QStringLiteral("#1d4f91")},
        {QStringLiteral("icons"), QJsonArray{icon("static/icon.svg", "any", "image/svg+xml"),
                                             icon("static/icon-192.png", "192x192", "image/png"),
                                             icon("static/icon-512.png", "512x512", "image/png")}},
    };
    return QJsonDocument(manifest).toJson(QJsonDocument::Compact).toStdString() + '\n';
}

std::string renderPupilError(const Parameters& query, const ParamError* error, int maxSheets) {
    // What went wrong, as a child of eight can read it.
    std::string reason;
    if (error == nullptr)
        reason = "いまは もんだいを つくれなかったよ。すこし まってから、もういちど ひらいてね。";
    else if (error->name == "sheet")
        reason = "この ばんごうの シートは ないよ。";
    else if (error->name == "kind")
        reason = "どの れんしゅうか、リンクから わからないよ。";
    else
        reason = "リンクの どこかが ちがうみたい。";
    const std::string back = startAgain(query, error ? error->name : std::string(), maxSheets);

    std::string out = head("この シートは ひらけません", nullptr);
    out += "<main id=\"trouble\" class=\"trouble\"><h1>この シートは ひらけません。</h1>";
    out += "<p id=\"reason\" class=\"reason\">" + h(reason) + " せんせいに きいてみてね。</p>";
    out += "<p><a id=\"start-again\" class=\"action\" href=\"" + h(back) + "\">1まいめから れんしゅうする</a></p>";
    if (error != nullptr)
        out += "<p id=\"for-teacher\" class=\"for-teacher\">先生へ：" + h(error->message.toStdString()) + "</p>";
    out += "</main></body></html>\n";
    return out;
}

} // namespace web
