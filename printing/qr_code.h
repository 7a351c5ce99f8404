#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

namespace printing {

// A QR code of some text (error correction level M), as its modules.
class QrCode {
public:
    // The light border every reader needs around the code, in modules.
    static constexpr int kQuietZone = 4;

    // nullopt when the text is too long for any QR code.
    static std::optional<QrCode> encode(const QByteArray& text);

    // Modules a side, without the quiet zone.
    int size() const { return size_; }
    // Modules a side with the quiet zone on every edge.
    int sizeWithQuietZone() const { return size_ + 2 * kQuietZone; }
    // Column x, row y, both from 0 at the top-left module.
    bool dark(int x, int y) const { return modules_[static_cast<std::size_t>(y * size_ + x)]; }
    const QByteArray& text() const { return text_; }
    // Calls `run(x, y, length)` for every horizontal run of dark modules,
    // row by row: what a painter fills, one rectangle a run.
    template <typename Run> void forEachDarkRun(Run&& run) const {
        for (int y = 0; y < size_; ++y) {
            for (int x = 0; x < size_;) {
                if (!dark(x, y)) {
                    ++x;
                    continue;
                }
                const int first = x;
                while (x < size_ && dark(x, y))
                    ++x;
                run(first, y, x - first);
            }
        }
    }

private:
    QrCode(int size, std::vector<bool> modules, QByteArray text)
        : size_(size), modules_(std::move(modules)), text_(std::move(text)) {}

    int size_ = 0;
    std::vector<bool> modules_;
    QByteArray text_;
};

} // namespace printing
