#include "qr_sink.h"

#include <QUrl>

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
    // The last sheet's link is the longest; if it fits, every one does.
    if (!QrCode::encode(linkFor_(sheets_).toUtf8()))
        return Outcome::failed(tooLong());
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
