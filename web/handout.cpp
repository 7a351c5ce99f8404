/*
 * Builds the cards first and the page around them after, so a link that does not fit a QR code
 * yields an empty string and never half a page. The kind's names pass through h() on their way
 * into the markup, while numbers go in as they are. Nothing is kept between calls.
 */
#include "handout.h"

#include "html.h"
#include "kind_notes.h"
#include "practice.h"
#include "qr.h"

#include "printing/job_name.h"

namespace web {

namespace {

std::string h(const std::string& text) {
    return escapeHtml(text);
}

} // namespace

// params.kind must point to a kind, as it is dereferenced at once. With no sheets the page still
// comes out, with an empty list.
std::string renderHandout(const SheetParams& params, const std::string& practiceBase) {
    const std::string caption = printing::captionOf(*params.kind).toStdString();
    const std::string pupilName(noteOf(*params.kind).pupilName);
    std::string cards;
    for (int sheet = 1; sheet <= params.sheets; ++sheet) {
        const std::string number = std::to_string(sheet);
        const std::string link = practiceBase + sheetLink(params, sheet, false);
        const std::string code = qrSvg(link, number + "まいめの れんしゅうの QRコード");
        if (code.empty())
            return {};
        // The QR code is SVG markup and goes in unescaped, or its tags would show as text.
        cards += "<li class=\"card\"><p class=\"sheet-number\">" + number + "まいめ</p><p class=\"kind\">" +
                 h(pupilName) + "</p><div class=\"code\">" + code +
                 "</div><p class=\"how\">タブレットで よみとってね</p></li>";
    }
    // The icon and stylesheet addresses are relative, so they follow the address the page is
    // served under.
    std::string out = "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<title>配る用QRコード " +
                      h(caption) + "、" + std::to_string(params.problems()) + "題 × " + std::to_string(params.sheets) +
                      "枚</title><link rel=\"icon\" href=\"static/icon.svg\" type=\"image/svg+xml\">"
                      "<link rel=\"stylesheet\" href=\"static/handout.css\"></head><body><main>";
    out += "<h1>タブレットでれんしゅう：配る用QRコード</h1><p class=\"note\">" + h(caption) + "、" +
           std::to_string(params.problems()) + "題 × " + std::to_string(params.sheets) +
           "枚。印刷して線で切り、プリントと同じ番号のカードをその児童に渡してください。"
           "カードのQRコードは、そのプリントと同じ問題の練習ページを開きます。</p>";
    out += "<ol class=\"cards\">" + cards + "</ol></main></body></html>\n";
    return out;
}

} // namespace web
