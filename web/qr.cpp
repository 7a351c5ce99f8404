#include "qr.h"

#include "html.h"

#include <qrencode.h>

#include <memory>

namespace web {

std::string qrSvg(const std::string& text, const std::string& title) {
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                               &QRcode_free);
    if (!code)
        return {};
    constexpr int kQuiet = 4;
    const int size = code->width;
    const int total = size + 2 * kQuiet;
    // One path of unit squares: small and crisp at any zoom.
    std::string path;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (code->data[y * size + x] & 1) // bit 0: a dark module
                path += "M" + std::to_string(x + kQuiet) + " " + std::to_string(y + kQuiet) + "h1v1h-1z";
        }
    }
    const std::string t = std::to_string(total);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + t + " " + t +
           "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"" + escapeHtml(title) + "\"><title>" +
           escapeHtml(title) + "</title><rect width=\"" + t + "\" height=\"" + t + "\" fill=\"#fff\"/><path d=\"" +
           path + "\" fill=\"#000\"/></svg>\n";
}

} // namespace web
