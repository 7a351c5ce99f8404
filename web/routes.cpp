#include "routes.h"

#include "assets.h"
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
#include "printing/qr_sink.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <string_view>
#include <variant>

namespace web {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
// Sheets made with a seed never change for the same program version.
constexpr const char* kCacheSeeded = "public, max-age=86400";
// The same, for sheets whose QR codes link to the address the request came by.
constexpr const char* kCacheSeededPrivate = "private, max-age=86400";
constexpr const char* kScript = "text/javascript; charset=utf-8";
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

// The request headers a link made from the request's own address depends on.
constexpr const char* kVaryOnAddress = "Host, X-Forwarded-Host, X-Forwarded-Proto, X-Forwarded-Prefix";

// Adds the caching headers; true when the client already has these bytes
// (the response is then a 304 without a body). `ownAddress`: the bytes hold
// a link to the address the request came by, which a cache shared by many
// clients must not hand to another.
bool cacheable(Response& response, const Request& request, const SeedChoice& seed, const std::string& etag,
               bool ownAddress) {
    if (!seed.given) {
        response.headers.emplace_back("Cache-Control", "no-store");
        response.headers.emplace_back(kSeedHeader, std::to_string(seed.seed));
        return false;
    }
    response.headers.emplace_back("ETag", etag);
    response.headers.emplace_back("Cache-Control", ownAddress ? kCacheSeededPrivate : kCacheSeeded);
    if (ownAddress)
        response.headers.emplace_back("Vary", kVaryOnAddress);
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

std::string trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(start, end - start + 1));
}

// The address in its usual form: IPv4-mapped IPv6 as IPv4; "" when not an
// address at all.
std::string normalized(std::string_view text) {
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(trimmed(text))))
        return {};
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString().toStdString();
    return address.toString().toStdString();
}

bool trusted(const Config& config, const std::string& address) {
    const std::string peer = normalized(address);
    return !peer.empty() && std::any_of(config.trustedProxies.begin(), config.trustedProxies.end(),
                                        [&peer](const std::string& proxy) { return normalized(proxy) == peer; });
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

// Whether `method` is one of `methods` (an Allow header's list); HEAD goes
// with GET.
bool allows(std::string_view methods, const std::string& method) {
    const std::string asked = method == "HEAD" ? "GET" : method;
    std::size_t start = 0;
    while (start < methods.size()) {
        std::size_t end = methods.find(',', start);
        if (end == std::string_view::npos)
            end = methods.size();
        if (trimmed(methods.substr(start, end - start)) == asked)
            return !asked.empty();
        start = end + 1;
    }
    return false;
}

// A method as the refusal repeats it: a token of a few letters, whatever was sent.
QString shownMethod(const std::string& method) {
    QString text = QString::fromLatin1(method.substr(0, 20));
    for (QChar& c : text) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_'))
            c = QLatin1Char('?');
    }
    return text;
}

} // namespace

// The paths the service answers. A method a path does not take is 405
// with its Allow header; a path not here is 404.
const std::vector<Routes::Endpoint>& Routes::endpoints() {
    using R = Routes;
    constexpr const char* get = "GET, HEAD";
    constexpr RunsOn now = RunsOn::NetworkThread;
    constexpr RunsOn draws = RunsOn::DrawingPool;
    static const std::vector<Endpoint> table = {
        {"/", get, now, false, &R::page},
        {"/index.html", get, now, false, &R::page},
        {"/sheets.pdf", get, draws, false, &R::pdf},
        {"/sheets.json", get, draws, true, &R::json},
        {"/sheets.csv", get, draws, true, &R::csv},
        {"/page.png", get, draws, false, &R::pageImage},
        {"/qr.svg", get, now, false, &R::qrCode}, // one code: under a millisecond
        // A code for every sheet's link: 60 to 190 ms for a hundred sheets here.
        {"/handout", get, draws, false, &R::handout},
        // The problems of one sheet, without drawing: the run is made up to
        // that sheet only, about 0.5 ms for the first sheets and 1 to 5 ms
        // for the 100th here. On the network thread, so that a class
        // opening its sheets at once never fills the drawing pool's queue.
        {"/practice", get, now, false, &R::practice},
        {"/practice.webmanifest", get, now, true, &R::practiceManifest},
        {"/kinds.json", get, now, true, &R::kinds},
        {"/healthz", get, now, false, &R::healthz},
        {"/metrics", get, now, false, &R::metrics},
        // The form is posted to /print; its answer leads to /print-result
        // (print_route.h).
        {"/print", "POST", RunsOn::PrintThread, false, &R::print},
        {"/print-result", get, now, false, &R::print},
        {"/static/", get, now, false, &R::asset},
        // Classes (class_routes.h): every one reads or writes the database.
        {"/classes", "GET, HEAD, POST", RunsOn::StorePool, false, &R::classes},
        {"/class", get, RunsOn::StorePool, false, &R::classes},
        {"/class-login", "POST", RunsOn::StorePool, false, &R::classes},
        {"/class-assign", "GET, HEAD, POST", RunsOn::StorePool, false, &R::classes},
        {"/class-assign-next", "POST", RunsOn::StorePool, false, &R::classes},
        {"/class-close", "POST", RunsOn::StorePool, false, &R::classes},
        {"/class-delete", "POST", RunsOn::StorePool, false, &R::classes},
        {"/class.json", get, RunsOn::StorePool, true, &R::classes},
        {"/class.csv", get, RunsOn::StorePool, false, &R::classes},
        {"/class.pdf", get, RunsOn::StorePool, false, &R::classes},
        {"/class-cards.pdf", get, RunsOn::StorePool, false, &R::classes},
        {"/class-sheets.pdf", get, RunsOn::StorePool, false, &R::classes},
        {"/me", get, RunsOn::StorePool, false, &R::classes},
        {"/me-work", get, RunsOn::StorePool, false, &R::classes},
        {"/me-result", "POST", RunsOn::StorePool, true, &R::classes},
    };
    return table;
}

const Routes::Endpoint* Routes::endpointOf(const std::string& path) {
    for (const Endpoint& endpoint : endpoints()) {
        const std::string_view name = endpoint.path;
        if (name.size() > 1 && name.back() == '/' ? path.starts_with(name) : path == name)
            return &endpoint;
    }
    return nullptr;
}

bool answersInJson(const std::string& path) {
    if (const Routes::Endpoint* endpoint = Routes::endpointOf(path))
        return endpoint->json;
    // A path of none of ours: by its ending, as a program asking for data names it.
    return path.size() > 5 && (path.ends_with(".json") || path.ends_with(".csv"));
}

std::string baseUrlOf(const Config& config, const Request& request) {
    if (!config.publicUrl.empty()) {
        std::string base = config.publicUrl;
        if (base.back() != '/')
            base += '/';
        return base;
    }
    const bool proxied = trusted(config, request.client);
    std::string scheme = request.tls ? "https" : "http";
    std::string host = request.header("host");
    std::string prefix = "/";
    if (proxied) {
        const std::string forwardedProto = request.header("x-forwarded-proto");
        if (forwardedProto == "https" || forwardedProto == "http")
            scheme = forwardedProto;
        if (const std::string forwardedHost = request.header("x-forwarded-host"); validHost(forwardedHost))
            host = forwardedHost;
        if (const std::string forwardedPrefix = request.header("x-forwarded-prefix"); validPrefix(forwardedPrefix))
            prefix = forwardedPrefix;
    }
    if (!validHost(host))
        host = "localhost";
    if (prefix.back() != '/')
        prefix += '/';
    return scheme + "://" + host + prefix;
}

std::string clientOf(const Config& config, const Request& request) {
    const std::string peer = normalized(request.client);
    if (peer.empty())
        return request.client;
    if (!trusted(config, peer))
        return peer;
    // X-Forwarded-For, every header's list in order: each proxy appends the
    // address it took the request from. From the end, past our own proxies,
    // the first address is the client; what comes before it is the
    // client's own word.
    std::vector<std::string> chain;
    for (const auto& [name, value] : request.headers) {
        if (name != "x-forwarded-for")
            continue;
        std::size_t start = 0;
        while (start <= value.size()) {
            std::size_t end = value.find(',', start);
            if (end == std::string::npos)
                end = value.size();
            chain.push_back(value.substr(start, end - start));
            start = end + 1;
        }
    }
    std::string client = peer;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const std::string address = normalized(*it);
        if (address.empty())
            break; // not an address: believe nothing further along
        client = address;
        if (!trusted(config, address))
            break;
    }
    return client;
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
    return baseUrlOf(config_, request);
}

std::string Routes::clientOf(const Request& request) const {
    return web::clientOf(config_, request);
}

RunsOn Routes::runsOn(const Request& request) const {
    const Endpoint* endpoint = endpointOf(request.path);
    if (endpoint == nullptr || !allows(endpoint->methods, request.method))
        return RunsOn::NetworkThread; // a refusal
    return endpoint->runsOn;
}

Response Routes::respond(const Request& request) const {
    const Endpoint* endpoint = endpointOf(request.path);
    Response response;
    if (endpoint != nullptr && endpoint->handler == &Routes::print && !environment_.print) {
        response = errorResponse(404, QStringLiteral("このサーバーでは印刷できません。"), false);
    } else if (endpoint != nullptr && endpoint->handler == &Routes::classes && !environment_.classes) {
        response = errorResponse(404, QStringLiteral("このサーバーではクラスを使えません。"), endpoint->json);
    } else if (endpoint == nullptr) {
        response = errorResponse(404, QStringLiteral("ページが見つかりません。"), answersInJson(request.path));
    } else if (!allows(endpoint->methods, request.method)) {
        response = errorResponse(405, QStringLiteral("この方法（%1）では使えません。").arg(shownMethod(request.method)),
                                 endpoint->json);
        response.headers.emplace_back("Allow", endpoint->methods);
    } else {
        response = (this->*endpoint->handler)(request);
    }
    addSecurityHeaders(response);
    return response;
}

// What one route that makes sheets does besides the steps they share.
struct Routes::SheetRoute {
    Route parameters = Route::Sheets;
    // The pupils' pages: the same with or without qr=1.
    bool withoutCodes = false;
    // The refusal in the route's own form: a parameter refused (400), or the
    // sheets not made (500, with the cause).
    std::function<Response(int status, const ParamError* error, const QString& cause)> refuse;
    // What else decides the bytes (the page's own parameters).
    std::function<std::string(const PageParams&)> canonical;
    // The answer: the bytes, or `refuse`'s answer.
    std::function<Response(const Parsed&, std::uint64_t seed)> make;
};

// Parse, refuse, choose the seed, the address for the codes, the cache
// headers (304 when the client has these bytes), then make.
Response Routes::sheetRoute(const Request& request, const SheetRoute& route) const {
    const auto checked = parseSheetParams(request.query, config_.maxSheets, route.parameters);
    if (const auto* error = std::get_if<ParamError>(&checked))
        return route.refuse(400, error, {});
    Parsed parsed = std::get<Parsed>(checked);
    SheetParams& params = parsed.params;
    if (route.withoutCodes)
        params.qrCode = false;
    const SeedChoice seed = seedOf(params, environment_);
    params.checkLinkBase = baseUrl(request);
    // A Host or prefix that is no address for a code is the request's own fault.
    if (params.qrCode && !printing::linkBase(QString::fromStdString(params.checkLinkBase))) {
        const ParamError refused{"qr", QStringLiteral("このサーバーのアドレス（%1）が長すぎるか正しくないため、"
                                                      "QRコードを入れられません。")
                                           .arg(QString::fromStdString(params.checkLinkBase).left(120))};
        return route.refuse(400, &refused, {});
    }
    Response response;
    const std::string canonical = canonicalOf(params) + route.canonical(parsed.page);
    const bool ownAddress = params.qrCode && config_.publicUrl.empty();
    if (cacheable(response, request, seed, etagFor(config_.version, request.path, canonical), ownAddress))
        return response;
    params.seed = seed.seed;
    Response made = route.make(parsed, seed.seed);
    if (made.status != 200)
        return made;
    made.headers.insert(made.headers.begin(), response.headers.begin(), response.headers.end());
    return made;
}

Response Routes::pdf(const Request& request) const {
    SheetRoute route;
    route.refuse = [](int status, const ParamError* error, const QString& cause) {
        return errorResponse(status, error ? error->message : cause, false, error ? error->name : std::string());
    };
    route.canonical = [](const PageParams&) { return std::string(); };
    route.make = [this](const Parsed& parsed, std::uint64_t seed) {
        const SheetParams& params = parsed.params;
        const Rendered rendered = renderPdf(params, seed);
        if (!rendered.outcome.ok)
            return errorResponse(500, rendered.outcome.cause, false);
        Response response = plain(200, "application/pdf", rendered.bytes.toStdString());
        response.sheets = params.sheets;
        const QDate day = environment_.today ? environment_.today() : QDate::currentDate();
        // The window's name, then what tells two files of a day apart: the
        // counts, the teacher's copies, the number the problems come from.
        // かけ算_67×3_2026-12-15_20題×3枚_先生用つき_番号5.pdf
        QString name = printing::suggestedPdfName(printing::captionOf(*params.kind), day);
        name.chop(4); // ".pdf"
        name += QStringLiteral("_%1題×%2枚").arg(params.problems()).arg(params.sheets);
        if (params.teacherCopy)
            name += QStringLiteral("_先生用つき");
        name += QStringLiteral("_番号%1.pdf").arg(seed);
        const std::string fallback = "kakezan_" + std::string(params.kind->id) + '_' +
                                     day.toString(Qt::ISODate).toStdString() + '_' + std::to_string(params.problems()) +
                                     'x' + std::to_string(params.sheets) + (params.teacherCopy ? "_teacher" : "") +
                                     '_' + std::to_string(seed) + ".pdf";
        response.headers.emplace_back("Content-Disposition", attachmentHeader(name, fallback));
        return response;
    };
    return sheetRoute(request, route);
}

Response Routes::json(const Request& request) const {
    return data(request, false);
}

Response Routes::csv(const Request& request) const {
    return data(request, true);
}

Response Routes::data(const Request& request, bool csv) const {
    SheetRoute route;
    route.refuse = [](int status, const ParamError* error, const QString& cause) {
        return errorResponse(status, error ? error->message : cause, true, error ? error->name : std::string());
    };
    route.canonical = [](const PageParams&) { return std::string(); };
    route.make = [csv](const Parsed& parsed, std::uint64_t seed) {
        const Rendered rendered = renderData(parsed.params, seed, csv);
        if (!rendered.outcome.ok)
            return errorResponse(500, rendered.outcome.cause, true);
        Response response = plain(200, csv ? "text/csv; charset=utf-8" : kJson, rendered.bytes.toStdString());
        response.sheets = parsed.params.sheets;
        return response;
    };
    return sheetRoute(request, route);
}

Response Routes::pageImage(const Request& request) const {
    SheetRoute route;
    route.parameters = Route::Page;
    route.refuse = [](int status, const ParamError* error, const QString& cause) {
        return errorResponse(status, error ? error->message : cause, false, error ? error->name : std::string());
    };
    route.canonical = [](const PageParams& page) {
        return "&sheet=" + std::to_string(page.sheet) + "&width=" + std::to_string(page.width);
    };
    route.make = [](const Parsed& parsed, std::uint64_t seed) {
        const Rendered rendered = renderPagePng(parsed.params, seed, parsed.page.sheet, parsed.page.width);
        if (!rendered.outcome.ok)
            return errorResponse(500, rendered.outcome.cause, false);
        Response response = plain(200, "image/png", rendered.bytes.toStdString());
        response.sheets = 1;
        return response;
    };
    return sheetRoute(request, route);
}

Response Routes::practice(const Request& request) const {
    SheetRoute route;
    route.parameters = Route::Practice;
    // qr=1 comes with the teacher's links when the paper has QR codes; the
    // pupils' pages are the same with or without, and link on without it.
    route.withoutCodes = true;
    // The pupils' refusals are pages of their own, in their words (practice.h).
    route.refuse = [&request, this](int status, const ParamError* error, const QString&) {
        Response r =
            plain(status, "text/html; charset=utf-8", renderPupilError(request.query, error, config_.maxSheets));
        r.headers.emplace_back("Cache-Control", "no-store");
        return r;
    };
    route.canonical = [](const PageParams& page) {
        return "&sheet=" + std::to_string(page.sheet) + "&check=" + (page.check ? "1" : "0");
    };
    route.make = [&route](const Parsed& parsed, std::uint64_t seed) {
        const SheetParams& params = parsed.params;
        const auto problems = practiceProblems(params, seed, parsed.page.sheet);
        if (!problems)
            return route.refuse(500, nullptr, {});
        Response response = plain(200, "text/html; charset=utf-8",
                                  parsed.page.check ? renderCheck(params, parsed.page.sheet, *problems)
                                                    : renderPractice(params, parsed.page.sheet, *problems));
        response.sheets = parsed.page.sheet; // the run is made up to sheet K
        return response;
    };
    return sheetRoute(request, route);
}

// A link made from the request's own address: kept by the browser alone,
// and asked again whenever it is shown. With the configured public address
// the link is the same for everyone.
void Routes::addLinkCaching(Response& response) const {
    if (config_.publicUrl.empty()) {
        response.headers.emplace_back("Cache-Control", "private, no-cache");
        response.headers.emplace_back("Vary", kVaryOnAddress);
    } else {
        response.headers.emplace_back("Cache-Control", "no-cache");
    }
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
    addLinkCaching(response);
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
    addLinkCaching(response);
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

Response Routes::kinds(const Request&) const {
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

Response Routes::healthz(const Request&) const {
    Response response = plain(200, "text/plain; charset=utf-8", "ok\n");
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

Response Routes::metrics(const Request&) const {
    Response response = plain(200, "text/plain; version=0.0.4; charset=utf-8",
                              environment_.metrics ? environment_.metrics() : std::string());
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
}

Response Routes::classes(const Request& request) const {
    return environment_.classes(request);
}

Response Routes::print(const Request& request) const {
    if (!environment_.print)
        return errorResponse(404, QStringLiteral("このサーバーでは印刷できません。"), false);
    return environment_.print(request);
}

Response Routes::asset(const Request& request) const {
    // Only the files built in; a name is looked up, never joined to a path.
    for (const Asset& asset : kAssets) {
        if (request.path != asset.path)
            continue;
        QFile file(QString::fromLatin1(asset.resource));
        if (!file.open(QIODevice::ReadOnly))
            break;
        std::string body = file.readAll().toStdString();
        // The pupils' scripts hold the offline files as the table names them.
        if (asset.type == std::string_view(kScript))
            body = withOfflineList(std::move(body));
        Response response = plain(200, asset.type, std::move(body));
        response.headers.emplace_back("Cache-Control", "public, max-age=300");
        // The worker lives under static/ but looks after the pupils'
        // page one folder up (relative to the script, so a proxy's
        // prefix is kept).
        if (request.path == "/static/sw.js")
            response.headers.emplace_back("Service-Worker-Allowed", "../");
        return response;
    }
    return errorResponse(404, QStringLiteral("ページが見つかりません。"), false);
}

} // namespace web
