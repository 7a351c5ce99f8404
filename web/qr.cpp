/*
 * Draws a text's QR code as an SVG string, one path square per dark module, or gives an empty
 * string when encoding fails.
 */
#include "qr.h"

#include "html.h"

#include "printing/qr_code.h"

namespace web {

std::string qrSvg(const std::string& text, const std::string& title) {
    const auto code = printing::QrCode::encode(QByteArray::fromStdString(text));
    if (!code)
        return {};
    constexpr int kQuiet = printing::QrCode::kQuietZone;
    // One path of unit squares: small and crisp at any zoom.
    std::string path;
    for (int y = 0; y < code->size(); ++y) {
        for (int x = 0; x < code->size(); ++x) {
            // Shifted by the quiet zone: with four modules of it, a dark module at (0, 0) becomes
            // "M4 4h1v1h-1z".
            if (code->dark(x, y))
                path += "M" + std::to_string(x + kQuiet) + " " + std::to_string(y + kQuiet) + "h1v1h-1z";
        }
    }
    const std::string t = std::to_string(code->sizeWithQuietZone());
    // The title stands in an attribute and in an element, so it is escaped in both.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + t + " " + t +
           "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"" + escapeHtml(title) + "\"><title>" +
           escapeHtml(title) + "</title><rect width=\"" + t + "\" height=\"" + t + "\" fill=\"#fff\"/><path d=\"" +
           path + "\" fill=\"#000\"/></svg>\n";
}

} // namespace web
