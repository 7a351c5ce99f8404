#pragma once

#include "params.h"

#include "printing/sheet_document.h"
#include "printing/sheet_sink.h"

#include <QByteArray>

#include <cstdint>

namespace web {

// The page every sheet of these parameters is drawn on: the paper, portrait,
// 12 pt margins, as rikomin-sheets --paper makes it.
printing::PageSetup pageSetupFor(const SheetParams& params);

struct Rendered {
    printing::Outcome outcome;
    QByteArray bytes;
};

// The sheets of `params` made with `seed` exactly as rikomin-sheets makes
// them (the same driver, the same fills), handed to `sink`, teacher's copies
// included. The sink's run is opened and finished here.
printing::Outcome makeSheets(const SheetParams& params, std::uint64_t seed, printing::SheetSink& sink);

// One PDF of every page.
Rendered renderPdf(const SheetParams& params, std::uint64_t seed);
// The problems as JSON or CSV, the records rikomin-sheets --format writes.
Rendered renderData(const SheetParams& params, std::uint64_t seed, bool csv);
// One page of that PDF as a PNG `width` pixels wide.
Rendered renderPagePng(const SheetParams& params, std::uint64_t seed, int page, int width);

} // namespace web
