#include "routes.h"

#include "handout.h"
#include "kind_notes.h"
#include "page.h"
#include "practice.h"
#include "print_route.h"
#include "print_ticket.h"
#include "qr.h"
#include "render.h"

#include "printing/document_name.h"
#include "printing/job_name.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <variant>

namespace web {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
// Sheets made with a seed never change for the same program version.
constexpr const char* kCacheSeeded = "public, max-age=86400";
constexpr const char* kSeedHeader = "X-Rikomin-Seed";

std::string utf8(const QString& text) {
    return text.toStdString();
}

Response plain(int status, std::string contentType, std::string body) {
    Response r;
    r.status = status;
    r.contentType = std::move(contentType);
    r.body = std::move(body);
    return r;
}

// An ETag for what a seeded request makes: the same program, path and
// parameters give the same bytes.
std::string etagFor(const std::string& version, const std::string& path, const std::string& canonical) {
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(version + '\n' + path + '\n' + canonical),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    // Weak: the same sheets, but a PDF carries the time it was made.
    return "W/\"" + digest.toStdString() + '"';
}

// What decides a response's bytes: the parameters, and with a QR code the
// address it links to (the Host a request came by).
std::string canonicalOf(const SheetParams& params) {
    return params.qrCode ? params.query() + "&base=" + params.checkLinkBase : params.query();
}

// Whether If-None-Match names this ETag (a list, weak tags, or *).
bool matches(const std::string& ifNoneMatch, const std::string& etag) {
    if (ifNoneMatch.empty())
        return false;
    std::size_t start = 0;
    while (start < ifNoneMatch.size()) {
        std::size_t end = ifNoneMatch.find(',', start);
        if (end == std::string::npos)
            end = ifNoneMatch.size();
        std::string tag = ifNoneMatch.substr(start, end - start);
        tag.erase(0, tag.find_first_not_of(" \t"));
        tag.erase(tag.find_last_not_of(" \t") + 1);
        if (tag.rfind("W/", 0) == 0)
            tag.erase(0, 2);
        // If-None-Match compares weakly (RFC 9110 13.1.2).
        if (tag == "*" || tag == (etag.rfind("W/", 0) == 0 ? etag.substr(2) : etag))
            return true;
        start = end + 1;
    }
    return false;
}

// The seed of a request: its own, cacheable, or a fresh one named in a header.
struct SeedChoice {
    std::uint64_t seed = 0;
    bool given = false;
};

SeedChoice seedOf(const SheetParams& params, const Environment& environment) {
    if (params.seed)
        return {*params.seed, true};
    return {environment.freshSeed(), false};
}

// Adds the caching headers; true when the client already has these bytes
// (the response is then a 304 without a body).
bool cacheable(Response& response, const Request& request, const SeedChoice& seed, const std::string& etag) {
    if (!seed.given) {
        response.headers.emplace_back("Cache-Control", "no-store");
        response.headers.emplace_back(kSeedHeader, std::to_string(seed.seed));
        return false;
    }
    response.headers.emplace_back("ETag", etag);
    response.headers.emplace_back("Cache-Control", kCacheSeeded);
    response.headers.emplace_back(kSeedHeader, std::to_string(seed.seed));
    if (matches(request.header("if-none-match"), etag)) {
        response.status = 304;
        return true;
    }
    return false;
}

bool validPrefix(const std::string& prefix) {
    return !prefix.empty() && prefix.front() == '/' && prefix.size() < 200 &&
           std::all_of(prefix.begin(), prefix.end(),
                       [](unsigned char c) {
                           return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
                       }) &&
           prefix.find("//") == std::string::npos && prefix.find("..") == std::string::npos;
}

bool validHost(const std::string& host) {
    return !host.empty() && host.size() < 256 && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

// The parameters of a link whose QR code must make these very sheets again:
// checked and with their seed (`needsSeed` says why when it is missing), or
// the refusal.
std::variant<SheetParams, Response> seededParams(const Parameters& query, int maxSheets, const QString& needsSeed) {
    const auto parsed = parseSheetParams(query, maxSheets);
    if (const auto* error = std::get_if<ParamError>(&parsed))
        return errorResponse(400, error->message, false, error->name);
    const SheetParams& params = std::get<Parsed>(parsed).params;
    if (!params.seed)
        return errorResponse(400, needsSeed, false, "seed");
    return params;
}

} // namespace

bool answersInJson(const std::string& path) {
    return path.ends_with(".json") || path.ends_with(".csv");
}

bool rendersSheets(const std::string& path) {
    return path == "/sheets.pdf" || path == "/sheets.json" || path == "/sheets.csv" || path == "/page.png" ||
           path == "/practice";
}

Routes::Routes(Config config, Environment environment)
    : config_(std::move(config)), environment_(std::move(environment)) {}

Response errorResponse(int status, const QString& message, bool json, const std::string& parameter) {
    if (json) {
        QJsonObject o{{QStringLiteral("error"), message}};
        if (!parameter.empty())
            o.insert(QStringLiteral("parameter"), QString::fromStdString(parameter));
        return plain(status, kJson, QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() + '\n');
    }
    return plain(status, "text/plain; charset=utf-8", utf8(message) + '\n');
}

void addSecurityHeaders(Response& response) {
    // Pictures are the page's own (previews, the QR code); nothing else.
    response.headers.emplace_back("Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'");
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    response.headers.emplace_back("Referrer-Policy", "same-origin");
}

std::string attachmentHeader(const QString& fileName, const std::string& asciiFallback) {
    // RFC 5987: UTF-8, percent-encoded but for attr-char.
    std::string encoded;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const unsigned char c : fileName.toUtf8()) {
        if (std::isalnum(c) || std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return "attachment; filename=\"" + asciiFallback + "\"; filename*=UTF-8''" + encoded;
}

std::string Routes::baseUrl(const Request& request) const {
    if (!config_.publicUrl.empty()) {
        std::string base = config_.publicUrl;
        if (base.back() != '/')
            base += '/';
        return base;
    }
    std::string scheme = request.header("x-forwarded-proto");
    if (scheme != "https")
        scheme = "http";
    std::string host = request.header("x-forwarded-host");
    if (!validHost(host))
        host = request.header("host");
    if (!validHost(host))
        host = "localhost";
    std::string prefix = request.header("x-forwarded-prefix");
    if (!validPrefix(prefix))
        prefix = "/";
    if (prefix.back() != '/')
        prefix += '/';
    return scheme + "://" + host + prefix;
}

Response Routes::respond(const Request& request) const {
    const std::string& path = request.path;
    const bool api = path.size() > 5 && (path.ends_with(".json") || path.ends_with(".csv"));
    const bool get = request.method == "GET" || request.method == "HEAD";

    Response response;
    const auto allow = [&](const char* methods) {
        response = errorResponse(
            405, QStringLiteral("この方法（%1）では使えません。").arg(QString::fromStdString(request.method)), api);
        response.headers.emplace_back("Allow", methods);
    };
    if (path == "/print" || path == "/print-result") {
        // The form is posted to /print; its answer leads to /print-result
        // (print_route.h).
        const bool form = path == "/print";
        if (!environment_.print)
            response = errorResponse(404, QStringLiteral("このサーバーでは印刷できません。"), false);
        else if (form ? request.method != "POST" : !get)
            allow(form ? "POST" : "GET, HEAD");
        else
            response = environment_.print(request);
    } else if (path == "/" || path == "/index.html" || path == "/sheets.pdf" || path == "/sheets.json" ||
               path == "/sheets.csv" || path == "/page.png" || path == "/qr.svg" || path == "/kinds.json" ||
               path == "/healthz" || path == "/metrics" || path == "/practice" || path == "/practice.webmanifest" ||
               path == "/handout" || path.starts_with("/static/")) {
        if (!get) {
            allow("GET, HEAD");
        } else if (path == "/" || path == "/index.html") {
            response = page(request);
        } else if (path == "/practice") {
            response = practice(request);
        } else if (path == "/practice.webmanifest") {
            response = practiceManifest(request);
        } else if (path == "/sheets.pdf") {
            response = sheets(request, "pdf");
        } else if (path == "/sheets.json") {
            response = sheets(request, "json");
        } else if (path == "/sheets.csv") {
            response = sheets(request, "csv");
        } else if (path == "/page.png") {
            response = pageImage(request);
        } else if (path == "/qr.svg") {
            response = qrCode(request);
        } else if (path == "/handout") {
            response = handout(request);
        } else if (path == "/kinds.json") {
            response = kinds();
        } else if (path == "/healthz") {
            response = plain(200, "text/plain; charset=utf-8", "ok\n");
            response.headers.emplace_back("Cache-Control", "no-store");
        } else if (path == "/metrics") {
            response = plain(200, "text/plain; version=0.0.4; charset=utf-8",
                             environment_.metrics ? environment_.metrics() : std::string());
            response.headers.emplace_back("Cache-Control", "no-store");
        } else {
            response = asset(path);
        }
    } else {
        response = errorResponse(404, QStringLiteral("ページが見つかりません。"), api);
    }
    addSecurityHeaders(response);
    return response;
}

Response Routes::sheets(const Request& request, const std::string& format) const {
    const bool json = format != "pdf";
    const auto parsed = parseSheetParams(request.query, config_.maxSheets);
    if (const auto* error = std::get_if<ParamError>(&parsed))
        return errorResponse(400, error->message, json, error->name);
    SheetParams params = std::get<Parsed>(parsed).params;
    const SeedChoice seed = seedOf(params, environment_);
    params.checkLinkBase = baseUrl(request);

    Response response;
    const std::string canonical = canonicalOf(params);
    if (cacheable(response, request, seed, etagFor(config_.version, request.path, canonical)))
        return response;
    Rendered rendered = format == "pdf" ? renderPdf(params, seed.seed) : renderData(params, seed.seed, format == "csv");
    if (!rendered.outcome.ok)
        return errorResponse(500, rendered.outcome.cause, json);
    response.body = rendered.bytes.toStdString();
    response.sheets = params.sheets;
    if (format == "pdf") {
        response.contentType = "application/pdf";
        const QDate day = environment_.today ? environment_.today() : QDate::currentDate();
        // The window's name, then what tells two files of a day apart: the
        // counts, the teacher's copies, the number the problems come from.
        // かけ算_67×3_2026-12-15_20題×3枚_先生用つき_番号5.pdf
        QString name = printing::suggestedPdfName(printing::captionOf(*params.kind), day);
        name.chop(4); // ".pdf"
        name += QStringLiteral("_%1題×%2枚").arg(params.problems()).arg(params.sheets);
        if (params.teacherCopy)
            name += QStringLiteral("_先生用つき");
        name += QStringLiteral("_番号%1.pdf").arg(seed.seed);
        const std::string fallback = "kakezan_" + std::string(params.kind->id) + '_' +
                                     day.toString(Qt::ISODate).toStdString() + '_' + std::to_string(params.problems()) +
                                     'x' + std::to_string(params.sheets) + (params.teacherCopy ? "_teacher" : "") +
                                     '_' + std::to_string(seed.seed) + ".pdf";
        response.headers.emplace_back("Content-Disposition", attachmentHeader(name, fallback));
    } else if (format == "json") {
        response.contentType = kJson;
    } else {
        response.contentType = "text/csv; charset=utf-8";
    }
    return response;
}

Response Routes::pageImage(const Request& request) const {
    const auto parsed = parseSheetParams(request.query, config_.maxSheets, Route::Page);
    if (const auto* error = std::get_if<ParamError>(&parsed))
        return errorResponse(400, error->message, false, error->name);
    Parsed p = std::get<Parsed>(parsed);
    const SeedChoice seed = seedOf(p.params, environment_);
    p.params.checkLinkBase = baseUrl(request);
    Response response;
    const std::string canonical =
        canonicalOf(p.params) + "&sheet=" + std::to_string(p.page.sheet) + "&width=" + std::to_string(p.page.width);
    if (cacheable(response, request, seed, etagFor(config_.version, request.path, canonical)))
        return response;
    const Rendered rendered = renderPagePng(p.params, seed.seed, p.page.sheet, p.page.width);
    if (!rendered.outcome.ok)
        return errorResponse(500, rendered.outcome.cause, false);
    response.contentType = "image/png";
    response.body = rendered.bytes.toStdString();
    response.sheets = 1;
    return response;
}

Response Routes::qrCode(const Request& request) const {
    auto checked =
        seededParams(request.query, config_.maxSheets, QStringLiteral("共有リンクには問題の番号（seed）が必要です。"));
    if (auto* refused = std::get_if<Response>(&checked))
        return std::move(*refused);
    const SheetParams& params = std::get<SheetParams>(checked);
    const std::string link = baseUrl(request) + "?" + params.query();
    Response response = plain(200, "image/svg+xml", qrSvg(link, "共有リンクのQRコード"));
    if (response.body.empty())
        return errorResponse(400, QStringLiteral("リンクが長すぎてQRコードにできません。"), false);
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

// The pupils' practice links of one set of sheets as QR cards to print and
// hand out (handout.h); like the share link's code, it needs the seed.
Response Routes::handout(const Request& request) const {
    auto checked = seededParams(request.query, config_.maxSheets,
                                QStringLiteral("配る用のQRコードには問題の番号（seed）が必要です。"));
    if (auto* refused = std::get_if<Response>(&checked))
        return std::move(*refused);
    const SheetParams& params = std::get<SheetParams>(checked);
    Response response = plain(200, "text/html; charset=utf-8", renderHandout(params, baseUrl(request)));
    if (response.body.empty())
        return errorResponse(400, QStringLiteral("リンクが長すぎてQRコードにできません。"), false);
    response.headers.emplace_back("Cache-Control", "no-cache");
    return response;
}

Response Routes::page(const Request& request) const {
    PageInput input;
    input.config = &config_;
    input.baseUrl = baseUrl(request);
    input.printing = static_cast<bool>(environment_.print);
    int status = 200;
    if (!request.query.empty()) {
        const auto parsed = parseSheetParams(request.query, config_.maxSheets, Route::Form);
        if (const auto* error = std::get_if<ParamError>(&parsed)) {
            input.error = *error;
            status = 400;
            // The form comes back as it was sent, but for the refused value.
            Parameters rest;
            for (const Parameter& p : request.query) {
                if (p.first == error->name)
                    input.refusedValue = p.second;
                else
                    rest.push_back(p);
            }
            const auto others = parseSheetParams(rest, config_.maxSheets, Route::Form);
            if (const auto* kept = std::get_if<Parsed>(&others))
                input.params = kept->params;
        } else {
            input.params = std::get<Parsed>(parsed).params;
            if (input.params.kind != nullptr) {
                // The sheets are made: their seed is fixed from here on, so
                // every link of the page gives these very sheets.
                input.made = true;
                if (!input.params.seed)
                    input.params.seed = environment_.freshSeed();
            }
        }
    }
    Response response = plain(status, "text/html; charset=utf-8", {});
    // The print form carries the token of the page's cookie (print_route.h).
    if (input.printing && input.made) {
        input.csrfToken = attachCsrfToken(request, response, input.baseUrl.starts_with("https:"));
        input.printTicket = printTickets().issue();
    }
    response.body = renderPage(input);
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

Response Routes::practice(const Request& request) const {
    // The pupils' refusals are pages of their own, in their words (practice.h).
    const auto refused = [&](int status, const ParamError* error) {
        Response r =
            plain(status, "text/html; charset=utf-8", renderPupilError(request.query, error, config_.maxSheets));
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
    };
    const auto parsed = parseSheetParams(request.query, config_.maxSheets, Route::Practice);
    if (const auto* error = std::get_if<ParamError>(&parsed))
        return refused(400, error);
    const Parsed& p = std::get<Parsed>(parsed);
    SheetParams params = p.params;
    // qr=1 comes with the teacher's links when the paper has QR codes; the
    // pupils' pages are the same with or without, and link on without it.
    params.qrCode = false;
    const SeedChoice seed = seedOf(params, environment_);
    params.seed = seed.seed;
    Response response;
    const std::string canonical =
        params.query() + "&sheet=" + std::to_string(p.page.sheet) + "&check=" + (p.page.check ? "1" : "0");
    if (cacheable(response, request, seed, etagFor(config_.version, request.path, canonical)))
        return response;
    const auto problems = practiceProblems(params, seed.seed, p.page.sheet);
    if (!problems)
        return refused(500, nullptr);
    response.contentType = "text/html; charset=utf-8";
    response.body =
        p.page.check ? renderCheck(params, p.page.sheet, *problems) : renderPractice(params, p.page.sheet, *problems);
    response.sheets = params.sheets; // the whole run is made to reach sheet K
    return response;
}

// The web app manifest of a pupils' page: its icon on a tablet's home screen
// opens that very page (practice.h).
Response Routes::practiceManifest(const Request& request) const {
    const auto parsed = parseSheetParams(request.query, config_.maxSheets, Route::Practice);
    if (const auto* error = std::get_if<ParamError>(&parsed))
        return errorResponse(400, error->message, true, error->name);
    const Parsed& p = std::get<Parsed>(parsed);
    SheetParams params = p.params;
    params.qrCode = false; // as on the page itself
    Response response =
        plain(200, "application/manifest+json", renderPracticeManifest(params, p.page.sheet, p.page.check));
    response.headers.emplace_back("Cache-Control", "public, max-age=300");
    return response;
}

Response Routes::kinds() const {
    QJsonArray list;
    for (const KindNote& note : kKindNotes) {
        const generation::Kind& k = generation::kind(note.id);
        list.append(QJsonObject{
            {QStringLiteral("id"), QString::fromUtf8(k.id.data(), static_cast<qsizetype>(k.id.size()))},
            {QStringLiteral("caption"), printing::captionOf(k)},
            {QStringLiteral("group"), note.group == KindGroup::TwoDigit     ? QStringLiteral("2けた")
                                      : note.group == KindGroup::ThreeDigit ? QStringLiteral("3けた")
                                                                            : QStringLiteral("まぜる")},
            {QStringLiteral("note"), QString::fromUtf8(note.note.data(), static_cast<qsizetype>(note.note.size()))},
        });
    }
    Response response = plain(200, kJson, QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString() + '\n');
    response.headers.emplace_back("Cache-Control", "public, max-age=3600");
    return response;
}

Response Routes::asset(const std::string& path) const {
    // Only the files built in; a name is looked up, never joined to a path.
    struct Asset {
        const char* name;
        const char* type;
        const char* resource;
    };
    static const Asset kAssets[] = {
        {"/static/style.css", "text/css; charset=utf-8", ":/web/style.css"},
        {"/static/app.js", "text/javascript; charset=utf-8", ":/web/app.js"},
        {"/static/icon.svg", "image/svg+xml", ":/web/icon.svg"},
        {"/static/handout.css", "text/css; charset=utf-8", ":/web/handout.css"},
        {"/static/practice.css", "text/css; charset=utf-8", ":/web/practice.css"},
        {"/static/practice.js", "text/javascript; charset=utf-8", ":/web/practice.js"},
        {"/static/check.js", "text/javascript; charset=utf-8", ":/web/check.js"},
        {"/static/pupil.js", "text/javascript; charset=utf-8", ":/web/pupil.js"},
        {"/static/sw.js", "text/javascript; charset=utf-8", ":/web/sw.js"},
        // The pupils' page's icons on a tablet's home screen.
        {"/static/icon-192.png", "image/png", ":/web/icon-192.png"},
        {"/static/icon-512.png", "image/png", ":/web/icon-512.png"},
        // The pencil digits of the printed sheets, for the pupils' page.
        {"/static/digit-0.png", "image/png", ":/glyphs/digit-0.png"},
        {"/static/digit-1.png", "image/png", ":/glyphs/digit-1.png"},
        {"/static/digit-2.png", "image/png", ":/glyphs/digit-2.png"},
        {"/static/digit-3.png", "image/png", ":/glyphs/digit-3.png"},
        {"/static/digit-4.png", "image/png", ":/glyphs/digit-4.png"},
        {"/static/digit-5.png", "image/png", ":/glyphs/digit-5.png"},
        {"/static/digit-6.png", "image/png", ":/glyphs/digit-6.png"},
        {"/static/digit-7.png", "image/png", ":/glyphs/digit-7.png"},
        {"/static/digit-8.png", "image/png", ":/glyphs/digit-8.png"},
        {"/static/digit-9.png", "image/png", ":/glyphs/digit-9.png"},
    };
    for (const Asset& asset : kAssets) {
        if (path == asset.name) {
            QFile file(QString::fromLatin1(asset.resource));
            if (!file.open(QIODevice::ReadOnly))
                break;
            Response response = plain(200, asset.type, file.readAll().toStdString());
            response.headers.emplace_back("Cache-Control", "public, max-age=300");
            // The worker lives under static/ but looks after the pupils'
            // page one folder up (relative to the script, so a proxy's
            // prefix is kept).
            if (path == "/static/sw.js")
                response.headers.emplace_back("Service-Worker-Allowed", "../");
            return response;
        }
    }
    return errorResponse(404, QStringLiteral("ページが見つかりません。"), false);
}

} // namespace web
