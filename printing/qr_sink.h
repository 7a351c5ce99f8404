#pragma once

#include "qr_code.h"
#include "sheet_sink.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace generation {
struct Kind;
}

namespace printing {

// The longest service address a QR code link starts with: longer ones make a
// code too dense to read from a printed corner.
inline constexpr int kMaxLinkBaseLength = 100;

// `text` as the address of a practice service ("https://host[:port][/path]"),
// without a trailing slash; nullopt when it is not an http or https URL with
// a host, or has a query, a fragment, a user name or a password, or is longer
// than kMaxLinkBaseLength.
std::optional<QString> linkBase(const QString& text);

// The address of the check page of sheet `sheet` (1-based) of the run of
// `sheets` sheets of kind `kindId` with `problems` problems a sheet, made
// with `seed`, at the service `base` (as linkBase gives it).
QString checkPageLink(const QString& base, std::string_view kindId, int problems, int sheets, std::uint64_t seed,
                      int sheet);

// The most sheets rikomin-web makes for one request unless told otherwise
// (--max-sheets): a link naming a larger run would be refused there.
inline constexpr int kLinkMaxSheets = 100;

// The check page link the QR code of sheet `sheet` of the run (`kind`,
// `problems`, `sheets`, `seed`) carries: checkPageLink of that run, as long
// as it has no more than kLinkMaxSheets sheets. A sheet's problems do not
// depend on the sheets after it, so in a larger run sheet K of up to that
// many links to sheet K of a run of K sheets; past it, to the one-sheet run
// that makes the same problems (its seed the one sheet K's own draws start
// from), so that every code opens on a service of the default limit.
QString sheetCheckLink(const QString& base, const generation::Kind& kind, int problems, int sheets, std::uint64_t seed,
                       int sheet);

// A sink that puts a QR code on every page it passes on: the link `linkFor`
// gives for the page's sheet, so a teacher's copy carries its sheet's code.
class QrCodeSink final : public SheetSink {
public:
    QrCodeSink(SheetSink& inner, std::function<QString(int sheet)> linkFor, int sheets);

    // Fails (and opens nothing) if the longest link does not fit a QR code.
    Outcome open(const RunSize& size) override;
    bool addPage(const SheetPage& page) override;
    Outcome finish() override;
    Outcome abandon() override { return inner_.abandon(); }

private:
    SheetSink& inner_;
    const std::function<QString(int)> linkFor_;
    const int sheets_;
    // The code of the last sheet drawn: its teacher's copy comes next.
    int codeSheet_ = 0;
    std::shared_ptr<const QrCode> code_;
    bool failed_ = false;
};

} // namespace printing
