/*
 * Judges a request by its head: splitTarget takes the target apart and refuseFraming checks how
 * the body's length is given. For a head cut off before it was whole, statusForLongHead picks the
 * status and requestLineOf finds what can be logged, both from the bytes so far. The results are
 * copies, so the caller's buffer need not outlive them.
 */
#include "http_framing.h"

#include "params.h"

#include <algorithm>
#include <cctype>

namespace web {

namespace {

// The path of a target, decoded; a stray '%' or an encoded NUL makes it
// no path at all.
std::optional<std::string> decodePath(std::string_view raw) {
    std::optional<std::string> path = percentDecoded(raw, false);
    // Code that takes the path as a C string would see it end at the NUL.
    if (path && path->find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

std::string lowerTrimmed(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

std::optional<Target> splitTarget(std::string_view target) {
    if (!target.starts_with('/')) {
        // Absolute form: the scheme and authority are the Host's business.
        std::string_view rest;
        if (target.starts_with("http://"))
            rest = target.substr(7);
        else if (target.starts_with("https://"))
            rest = target.substr(8);
        else
            return std::nullopt;
        const std::size_t slash = rest.find_first_of("/?");
        if (slash == std::string_view::npos)
            target = "/";
        else if (rest[slash] == '?')
            return splitTarget("/" + std::string(rest.substr(slash)));
        else
            target = rest.substr(slash);
    }
    // Split before decoding, so an encoded question mark stays in the path: "/a%3Fb?c" gives the
    // path "/a?b" and the query "c".
    const std::size_t question = target.find('?');
    std::optional<std::string> path = decodePath(target.substr(0, question));
    if (!path)
        return std::nullopt;
    return Target{std::move(*path),
                  question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1))};
}

int refuseFraming(std::string_view method, const BodyFraming& framing) {
    if (!framing.lengthsAgree)
        return 400;
    if (!framing.transferEncoding.empty()) {
        if (lowerTrimmed(framing.transferEncoding) != "chunked" || framing.contentLengths > 0)
            return 400;
        return 0;
    }
    // Counts headers, not their value, so a POST with "Content-Length: 0" passes.
    if (framing.contentLengths == 0 && (method == "POST" || method == "PUT" || method == "PATCH"))
        return 411;
    return 0;
}

int statusForLongHead(std::string_view bytesSoFar) {
    return bytesSoFar.find('\n') == std::string_view::npos ? 414 : 431;
}

std::pair<std::string, std::string> requestLineOf(std::string_view bytesSoFar) {
    const std::string_view line = bytesSoFar.substr(0, bytesSoFar.find_first_of("\r\n"));
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return {std::string(line.substr(0, 32)), {}};
    const std::string_view rest = line.substr(space + 1);
    // Without a second space the target runs to the end of what arrived: "GET /a?b HT" and "GET
    // /a?b" both give "GET" and "/a".
    const std::string_view target = rest.substr(0, rest.find(' '));
    const std::string_view path = target.substr(0, target.find('?'));
    return {std::string(line.substr(0, std::min<std::size_t>(space, 32))), std::string(path)};
}

std::string reasonOf(int status) {
    switch (status) {
    case 400:
        return "リクエストの形がおかしいです。";
    case 405:
        return "この方法では使えません。";
    case 408:
        return "リクエストが時間内に届きませんでした。";
    case 411:
        return "送るデータの長さ（Content-Length）がありません。";
    case 413:
        return "送られたデータが大きすぎます。";
    case 414:
        return "URLが長すぎます。";
    case 431:
        return "ヘッダーが大きすぎます。";
    case 503:
        return "ただいま混み合っています。少し待ってから、もう一度ためしてください。";
    default:
        return "リクエストを受け付けられませんでした。";
    }
}

} // namespace web
