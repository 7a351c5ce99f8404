#pragma once

#include <string>

namespace web {

// `text` (UTF-8, a URL) as a QR code in SVG: one path of dark modules on a
// white ground with the four-module quiet zone, error correction level M.
// Empty when the text does not fit a QR code.
std::string qrSvg(const std::string& text, const std::string& title);

} // namespace web
