#include "qr_code.h"

#include <qrencode.h>

#include <memory>

namespace printing {

std::optional<QrCode> QrCode::encode(const QByteArray& text) {
    // Eight-bit mode keeps a URL's bytes exactly (case included); version 0
    // lets the library take the smallest code that holds them.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code || code->width <= 0)
        return std::nullopt;
    const int size = code->width;
    std::vector<bool> modules(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < modules.size(); ++i)
        modules[i] = (code->data[i] & 1) != 0; // bit 0: a dark module
    return QrCode(size, std::move(modules), text);
}

} // namespace printing
