#pragma once

#include "params.h"

#include <optional>
#include <string>

namespace web {

struct Config;

// What the page shows: the form with the settings chosen, and, once sheets
// are made, their seed, previews, download, share link and QR code.
struct PageInput {
    const Config* config = nullptr;
    std::string baseUrl; // ends in '/'
    SheetParams params;  // kind null: nothing chosen yet
    bool made = false;   // the params name a kind and a seed
    std::optional<ParamError> error;
    // With an error: the refused value as sent, shown back in its box
    // (枚数, 問題の番号) so it can be mended rather than typed again.
    std::string refusedValue;
    bool printing = false;   // the print form is offered
    std::string csrfToken;   // the print form's token (the same as its cookie)
    std::string printTicket; // the print form's one-time ticket (print_ticket.h)
    // The words after a print request (how many were sent, or why not),
    // shown first on the page and focused as it opens.
    std::string printMessage;
    bool printFailed = false;
};

// The page as HTML: plain, works without script; app.js adds the live preview.
std::string renderPage(const PageInput& input);

// Above this many sheets a print run is asked about first, as the window
// asks (「N枚を印刷します。よろしいですか？」).
inline constexpr int kAskAboveSheets = 40;

// 部数 of server printing: 1 up to this.
inline constexpr int kMaxPrintCopies = 10;

// How many previews the page shows at most.
inline constexpr int kPreviewPages = 4;
// The width of a preview picture, pixels (its src, and its width attribute).
inline constexpr int kPreviewWidth = 600;
// The widths offered in its srcset, and how wide it is shown (two to a row
// in the sheets' pane: about 290 px on a wide screen, a fifth of a PC's
// screen, half a tablet's or a phone's), for the browser to choose.
inline constexpr int kPreviewWidths[] = {300, 600, 900};
inline constexpr const char* kPreviewSizes = "(min-width: 86rem) 290px, (min-width: 72rem) 21vw, 47vw";

} // namespace web
