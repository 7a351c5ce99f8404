#pragma once

// The files the service serves under static/, built into the program as Qt
// resources, in one table: their types, and which of them the pupils' pages
// keep for use offline (pupil.js puts them in the cache, sw.js answers from
// it). Both scripts get that list and the cache's name from here: the
// service fills them in as it serves the scripts.

#include <string>
#include <string_view>

namespace web {

struct Asset {
    std::string_view path; // as requested, under static/
    const char* type;
    const char* resource;
    bool offline; // a file of the pupils' pages, kept for use offline
};

inline constexpr Asset kAssets[] = {
    {"/static/style.css", "text/css; charset=utf-8", ":/web/style.css", false},
    {"/static/app.js", "text/javascript; charset=utf-8", ":/web/app.js", false},
    {"/static/icon.svg", "image/svg+xml", ":/web/icon.svg", true},
    {"/static/handout.css", "text/css; charset=utf-8", ":/web/handout.css", false},
    {"/static/practice.css", "text/css; charset=utf-8", ":/web/practice.css", true},
    {"/static/practice.js", "text/javascript; charset=utf-8", ":/web/practice.js", true},
    {"/static/check.js", "text/javascript; charset=utf-8", ":/web/check.js", true},
    {"/static/pupil.js", "text/javascript; charset=utf-8", ":/web/pupil.js", true},
    {"/static/sw.js", "text/javascript; charset=utf-8", ":/web/sw.js", false},
    // Classes: the results' outbox (pupils' pages, offline too), a pupil's
    // own page, the teacher's board.
    {"/static/outbox.js", "text/javascript; charset=utf-8", ":/web/outbox.js", true},
    {"/static/classwork.js", "text/javascript; charset=utf-8", ":/web/classwork.js", true},
    {"/static/board.js", "text/javascript; charset=utf-8", ":/web/board.js", false},
    {"/static/board.css", "text/css; charset=utf-8", ":/web/board.css", false},
    // The pupils' page's icons on a tablet's home screen.
    {"/static/icon-192.png", "image/png", ":/web/icon-192.png", true},
    {"/static/icon-512.png", "image/png", ":/web/icon-512.png", true},
    // The pencil digits of the printed sheets, for the pupils' page.
    {"/static/digit-0.png", "image/png", ":/glyphs/digit-0.png", true},
    {"/static/digit-1.png", "image/png", ":/glyphs/digit-1.png", true},
    {"/static/digit-2.png", "image/png", ":/glyphs/digit-2.png", true},
    {"/static/digit-3.png", "image/png", ":/glyphs/digit-3.png", true},
    {"/static/digit-4.png", "image/png", ":/glyphs/digit-4.png", true},
    {"/static/digit-5.png", "image/png", ":/glyphs/digit-5.png", true},
    {"/static/digit-6.png", "image/png", ":/glyphs/digit-6.png", true},
    {"/static/digit-7.png", "image/png", ":/glyphs/digit-7.png", true},
    {"/static/digit-8.png", "image/png", ":/glyphs/digit-8.png", true},
    {"/static/digit-9.png", "image/png", ":/glyphs/digit-9.png", true},
};

// The cache the pupils' pages keep their files in; a new name drops the old
// cache's files (sw.js keeps only its own).
inline constexpr std::string_view kOfflineCache = "rikomin-practice-1";

// What pupil.js and sw.js hold where the service fills in the list and the
// cache's name: valid script as it is (an empty list, an empty name).
inline constexpr std::string_view kOfflineFilesMark = "/* offline files */[]";
inline constexpr std::string_view kOfflineCacheMark = "/* offline cache */ ''";

// The offline files as a script's array of addresses relative to the
// pupils' page: ['static/pupil.js', ...].
inline std::string offlineFilesScript() {
    std::string list = "[";
    for (const Asset& asset : kAssets) {
        if (!asset.offline)
            continue;
        if (list.size() > 1)
            list += ", ";
        list += "'" + std::string(asset.path.substr(1)) + "'";
    }
    return list + "]";
}

// `script` with the list and the cache's name filled in where marked.
inline std::string withOfflineList(std::string script) {
    const auto fill = [&script](std::string_view mark, const std::string& value) {
        for (std::size_t at = script.find(mark); at != std::string::npos; at = script.find(mark, at + value.size()))
            script.replace(at, mark.size(), value);
    };
    fill(kOfflineFilesMark, offlineFilesScript());
    fill(kOfflineCacheMark, "'" + std::string(kOfflineCache) + "'");
    return script;
}

} // namespace web
