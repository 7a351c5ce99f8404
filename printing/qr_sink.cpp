#include "qr_sink.h"

#include "generation/kinds.h"

#include <QUrl>

#include <algorithm>

namespace printing {

std::optional<QString> linkBase(const QString& text) {
    QString base = text.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty() || base.size() > kMaxLinkBaseLength)
        return std::nullopt;
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    // Only what a URL may hold as it is: no blanks or other characters that
    // would have to be escaped (a scanner shows the code's text as it is).
    for (const QChar c : base) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || c == QLatin1Char('"') || c == QLatin1Char('<') ||
            c == QLatin1Char('>') || c == QLatin1Char('\\') || c == QLatin1Char('^') || c == QLatin1Char('`') ||
            c == QLatin1Char('{') || c == QLatin1Char('|') || c == QLatin1Char('}'))
            return std::nullopt;
    }
    return base;
}

QString checkPageLink(const QString& base, std::string_view kindId, int problems, int sheets, std::uint64_t seed,
                      int sheet) {
    // Kind ids are letters and digits only ("342x3"), so nothing needs escaping.
    return QStringLiteral("%1/practice?kind=%2&problems=%3&sheets=%4&seed=%5&sheet=%6&check=1")
        .arg(base, QString::fromLatin1(kindId.data(), static_cast<qsizetype>(kindId.size())))
        .arg(problems)
        .arg(sheets)
        .arg(seed)
        .arg(sheet);
}

QString sheetCheckLink(const QString& base, const generation::Kind& kind, int problems, int sheets, std::uint64_t seed,
                       int sheet) {
    if (sheets <= kLinkMaxSheets)
        return checkPageLink(base, kind.id, problems, sheets, seed, sheet);
    if (sheet <= kLinkMaxSheets)
        return checkPageLink(base, kind.id, problems, sheet, seed, sheet);
    // A run of a seed reseeds its fill from the seeds seed + 1, seed + 2, ...
    // once for every section of every sheet (generation/driver.cpp), and a
    // sheet writes every position it prints: sheet K's draws start from
    // seed + 1 + (K - 1) * sections, as the first sheet's of that seed less
    // one. The sum wraps as the seeds do.
    const std::uint64_t sheetSeed = seed + static_cast<std::uint64_t>(sheet - 1) * kind.sections.size();
    return checkPageLink(base, kind.id, problems, 1, sheetSeed, 1);
}

QrCodeSink::QrCodeSink(SheetSink& inner, std::function<QString(int sheet)> linkFor, int sheets)
    : inner_(inner), linkFor_(std::move(linkFor)), sheets_(sheets) {}

namespace {

QString tooLong() {
    return QStringLiteral("QRコードに入れるアドレスが長すぎます。");
}

} // namespace

Outcome QrCodeSink::open(const RunSize& size) {
    failed_ = false;
    codeSheet_ = 0;
    code_.reset();
    // The longest links: the last sheet's, and in a run larger than a link
    // names, the last of those naming a run of their own size. (A one-sheet
    // run's seed may have a digit more than the last one's: such a page
    // fails in addPage, and finish says so.)
    for (const int sheet : {std::min(sheets_, kLinkMaxSheets), sheets_}) {
        if (!QrCode::encode(linkFor_(sheet).toUtf8()))
            return Outcome::failed(tooLong());
    }
    return inner_.open(size);
}

bool QrCodeSink::addPage(const SheetPage& page) {
    if (page.sheet != codeSheet_ || !code_) {
        auto code = QrCode::encode(linkFor_(page.sheet).toUtf8());
        if (!code) {
            failed_ = true;
            return false;
        }
        code_ = std::make_shared<const QrCode>(std::move(*code));
        codeSheet_ = page.sheet;
    }
    SheetOptions options = page.options;
    options.qrCode = code_;
    return inner_.addPage({page.table, options, page.sheet, page.teacherCopy});
}

Outcome QrCodeSink::finish() {
    // A page without its code is not a page of this run: nothing is kept.
    if (failed_) {
        inner_.abandon();
        return Outcome::failed(tooLong());
    }
    return inner_.finish();
}

} // namespace printing
