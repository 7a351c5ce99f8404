#pragma once

#include "params.h"

#include <string>

namespace web {

// The pupils' links of one set of sheets as a page to print and hand out:
// for each sheet a card with its number, the kind and the QR code of its
// practice page, to be cut apart and given to the pupil who has that sheet.
// `practiceBase` is the service's address from outside, ending in '/';
// `params` has its seed set. Empty when a link is too long for a QR code.
std::string renderHandout(const SheetParams& params, const std::string& practiceBase);

} // namespace web
