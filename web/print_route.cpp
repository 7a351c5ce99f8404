#include "print_route.h"

#include "page.h"
#include "print_ticket.h"
#include "render.h"

#include "printing/built_in_pictures.h"
#include "printing/cups_status.h"
#include "printing/job_name.h"
#include "printing/print_job.h"
#include "printing/print_sink.h"
#include "printing/printer_setup.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QPrinter>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstdint>

namespace web {

namespace {

constexpr auto kRateWindow = std::chrono::minutes(1);
// Print requests waiting for the print thread; more get 503.
constexpr int kPrintQueue = 4;
// Seconds a client is asked to wait when the print thread is busy.
constexpr const char* kBusyRetrySeconds = "5";
// The one key every client's wrong passphrases are counted under.
const std::string kAllClients = "all";

std::string trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(start, end - start + 1));
}

// The value of a form field given exactly once; nullopt when missing or
// repeated (a repeat is no answer to which of them counts).
std::optional<std::string> single(const Parameters& form, const std::string& name) {
    std::optional<std::string> found;
    for (const auto& [key, value] : form) {
        if (key != name)
            continue;
        if (found)
            return std::nullopt;
        found = value;
    }
    return found;
}

// What one print run did, in the words the page shows.
struct PrintRun {
    bool ok = false;
    int sent = 0;
    QString message;
};

// The queue as rikomin-sheets --printer takes it: asked first on the run's
// bounded connection, then chosen with its own default paper (the page's
// paper is the PDF's; a printer prints on the paper it holds).
printing::Outcome chooseQueue(QPrinter& printer, printing::PrintServer& server, const QString& name) {
    const auto notFound = printing::Outcome::failed(
        QStringLiteral("プリンター「%1」が見つかりません。サーバーの管理者に確かめてもらってください。").arg(name));
    if (const auto refused = printing::checkQueue(server, name)) {
        if (refused->status == printing::PrintStatus::PrinterNotFound)
            return notFound;
        return printing::Outcome::failed(refused->cause);
    }
    if (printer.printerName() == name || printing::selectPrinter(printer, name))
        return printing::Outcome::done();
    return notFound;
}

// Every page of the sheets as a print job of its own on `queue`: the same
// sink, job names and teacher's copies as rikomin-sheets --print; `copies`
// times, one whole set after the other. Runs on the print thread; every
// request to the print service has its own budget (printing::kServerBudgetMs).
PrintRun printSheets(const SheetParams& params, const QString& queue, int copies) {
    PrintRun run;
    QPrinter printer = printing::printerWithoutService();
    printing::PrintServer server;
    if (const printing::Outcome chosen = chooseQueue(printer, server, queue); !chosen.ok) {
        run.message = chosen.cause;
        return run;
    }
    const int pages = params.pages();
    for (int copy = 1; copy <= copies; ++copy) {
        printing::PrintJobSink jobs(printer, server, params.itemIndex, printing::builtInPictures(),
                                    printing::captionOf(*params.kind));
        const printing::Outcome finished = makeSheets(params, *params.seed, jobs);
        if (!finished.ok) {
            // As rikomin-sheets says it: the cause, then how many went out.
            run.message = finished.cause + QLatin1Char('\n') + jobs.summary();
            if (copy > 1)
                run.message += QStringLiteral("（その前の%1部は送りました）").arg(copy - 1);
            run.sent = pages * (copy - 1);
            return run;
        }
    }
    run.ok = true;
    run.sent = pages * copies;
    run.message = QStringLiteral("%1枚をプリンター「%2」に送りました").arg(QString::number(run.sent), queue);
    const QString each = params.teacherCopy ? QStringLiteral("児童用%1枚と先生用の控え%1枚").arg(params.sheets)
                                            : QStringLiteral("%1枚").arg(pages);
    if (copies > 1)
        run.message += QStringLiteral("（%1を%2部）").arg(each).arg(copies);
    else if (params.teacherCopy)
        run.message += QStringLiteral("（%1）").arg(each);
    run.message += QStringLiteral("。");
    return run;
}

// A printer name as the page repeats it: short, whatever was sent.
QString shownName(const std::string& name) {
    QString text = QString::fromStdString(name);
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("…");
    return text;
}

} // namespace

bool equalInConstantTime(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // Every byte is looked at; the differences are gathered, never tested
    // one by one.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray secretDigest(std::string_view secret) {
    return QCryptographicHash::hash(QByteArrayView(secret.data(), static_cast<qsizetype>(secret.size())),
                                    QCryptographicHash::Sha256);
}

bool sameSecret(std::string_view a, std::string_view b) {
    const QByteArray da = secretDigest(a);
    const QByteArray db = secretDigest(b);
    return equalInConstantTime(std::string_view(da.constData(), static_cast<std::size_t>(da.size())),
                               std::string_view(db.constData(), static_cast<std::size_t>(db.size())));
}

std::string newCsrfToken() {
    std::array<quint32, 4> bits{};
    QRandomGenerator::system()->fillRange(bits.data(), bits.size());
    const QByteArray raw(reinterpret_cast<const char*>(bits.data()), static_cast<qsizetype>(sizeof bits));
    return raw.toHex().toStdString();
}

bool wellFormedCsrfToken(std::string_view token) {
    return token.size() == 32 && std::all_of(token.begin(), token.end(),
                                             [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::vector<std::string> cookieValues(const Request& request, std::string_view wanted) {
    std::vector<std::string> values;
    for (const auto& [name, value] : request.headers) {
        if (name != "cookie")
            continue;
        std::size_t start = 0;
        while (start <= value.size()) {
            std::size_t end = value.find(';', start);
            if (end == std::string::npos)
                end = value.size();
            const std::string pair = trimmed(std::string_view(value).substr(start, end - start));
            const std::size_t equals = pair.find('=');
            if (equals != std::string::npos && pair.substr(0, equals) == wanted)
                values.push_back(pair.substr(equals + 1));
            start = end + 1;
        }
    }
    return values;
}

std::string csrfCookieOf(const Request& request) {
    for (const std::string& token : cookieValues(request, kCsrfCookie)) {
        if (wellFormedCsrfToken(token))
            return token;
    }
    return {};
}

std::string csrfSetCookie(const std::string& token, bool secure) {
    // No Max-Age: a session cookie, gone when the browser closes; the page
    // sets a new one when it is next opened.
    return std::string(kCsrfCookie) + '=' + token + "; Path=/; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}

std::string attachCsrfToken(const Request& request, Response& response, bool secure) {
    std::string token = csrfCookieOf(request);
    if (token.empty()) {
        token = newCsrfToken();
        response.headers.emplace_back("Set-Cookie", csrfSetCookie(token, secure));
    }
    return token;
}

std::string rateKey(const std::string& address) {
    QHostAddress host;
    if (!host.setAddress(QString::fromStdString(address)))
        return address;
    if (host.protocol() != QAbstractSocket::IPv6Protocol)
        return host.toString().toStdString();
    bool mapped = false;
    const quint32 v4 = host.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString().toStdString();
    Q_IPV6ADDR bytes = host.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString().toStdString() + "/64";
}

RateWindow::RateWindow(int limit, Clock::duration window, std::size_t maxKeys)
    : limit_(static_cast<std::size_t>(std::max(1, limit))), window_(window),
      maxKeys_(std::max<std::size_t>(1, maxKeys)) {}

std::deque<RateWindow::Clock::time_point>& RateWindow::timesOf(const std::string& key, Clock::time_point now) {
    auto found = attempts_.find(key);
    if (found == attempts_.end()) {
        if (attempts_.size() >= maxKeys_)
            makeRoom(now);
        found = attempts_.emplace(key, std::deque<Clock::time_point>{}).first;
    }
    std::deque<Clock::time_point>& times = found->second;
    while (!times.empty() && now - times.front() >= window_)
        times.pop_front();
    return times;
}

std::optional<int> RateWindow::waitFor(const std::deque<Clock::time_point>& times, Clock::time_point now) const {
    if (times.size() < limit_)
        return std::nullopt;
    // Whole seconds, rounded up, until the oldest attempt leaves the window.
    const auto wait = times[times.size() - limit_] + window_ - now;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    return static_cast<int>(std::max<std::chrono::seconds::rep>(1, seconds));
}

std::optional<int> RateWindow::admit(const std::string& key, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    std::deque<Clock::time_point>& times = timesOf(key, now);
    if (const auto refused = waitFor(times, now))
        return refused;
    times.push_back(now);
    return std::nullopt;
}

std::optional<int> RateWindow::wait(const std::string& key, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    return waitFor(timesOf(key, now), now);
}

void RateWindow::count(const std::string& key, Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    timesOf(key, now).push_back(now);
}

std::size_t RateWindow::keys() const {
    const std::lock_guard lock(mutex_);
    return attempts_.size();
}

void RateWindow::makeRoom(Clock::time_point now) {
    std::erase_if(attempts_,
                  [&](const auto& entry) { return entry.second.empty() || now - entry.second.back() >= window_; });
    if (attempts_.size() < maxKeys_)
        return;
    const auto oldest = std::min_element(attempts_.begin(), attempts_.end(), [](const auto& a, const auto& b) {
        return a.second.back() < b.second.back();
    });
    attempts_.erase(oldest);
}

PrintRoute::PrintRoute(Config config, std::string_view passphrase)
    : config_(std::move(config)), passphrase_(passphrase), rate_(kAttemptsPerMinute, kRateWindow, kMaxClients),
      failures_(kFailuresPerMinute, kRateWindow, 1), printer_(1, kPrintQueue) {}

Response PrintRoute::respond(const Request& request) {
    return request.path == "/print-result" ? result(request) : print(request);
}

Response PrintRoute::page(const Request& request, PageInput& input, int status) {
    Response response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    response.headers.emplace_back("Cache-Control", "no-store");
    input.csrfToken = attachCsrfToken(request, response, input.baseUrl.starts_with("https:"));
    if (input.made)
        input.printTicket = printTickets().issue();
    response.body = renderPage(input);
    return response;
}

Response PrintRoute::result(const Request& request) {
    PageInput input;
    input.config = &config_;
    input.baseUrl = baseUrlOf(config_, request);
    input.printing = true;
    const std::optional<std::string> id = single(request.query, "id");
    const std::optional<PrintResult> found =
        id ? results_.find(*id, PrintResults::Clock::now()) : std::optional<PrintResult>();
    if (!found) {
        // Nothing is printed from here, whatever the address.
        input.printFailed = true;
        input.printMessage = "この印刷の結果は、もう表示できません（時間がたったか、サーバーが起動しなおしました）。"
                             "印刷されたかどうかは、プリンターで確かめてください。";
        return page(request, input, 404);
    }
    input.params = found->params;
    input.params.checkLinkBase = input.baseUrl;
    input.made = found->made;
    input.error = found->error;
    input.printMessage = found->message;
    input.printFailed = found->failed;
    return page(request, input, found->status);
}

Response PrintRoute::print(const Request& request) {
    PageInput input;
    input.config = &config_;
    input.baseUrl = baseUrlOf(config_, request);
    input.printing = true;
    input.printFailed = true;

    // The sheets of the form, so every answer shows them again; a refusal
    // for another reason is said even when they are wrong.
    Parameters sheetFields;
    for (const Parameter& field : request.form) {
        if (field.first != "csrf" && field.first != "ticket" && field.first != "passphrase" &&
            field.first != "printer" && field.first != "confirm" && field.first != "copies")
            sheetFields.push_back(field);
    }
    const auto parsed = parseSheetParams(sheetFields, config_.maxSheets);
    std::optional<ParamError> paramError;
    if (const auto* error = std::get_if<ParamError>(&parsed)) {
        paramError = *error;
    } else {
        input.params = std::get<Parsed>(parsed).params;
        input.params.checkLinkBase = input.baseUrl;
        if (!input.params.seed)
            paramError = ParamError{"seed", QStringLiteral("印刷するプリントの問題の番号（seed）がありません。")};
        else
            input.made = true;
    }

    // Whether the form's ticket is taken: from then on the outcome is kept
    // and the answer is a redirect to it.
    bool taken = false;
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    int sheetsSent = 0;
    const auto answer = [&](int status, const QString& message) {
        input.printMessage = message.toStdString();
        if (!taken) {
            Response response = page(request, input, status);
            response.headers.insert(response.headers.end(), extraHeaders.begin(), extraHeaders.end());
            return response;
        }
        const std::string id = results_.store(
            PrintResult{status, input.params, input.made, input.error, input.printMessage, input.printFailed},
            PrintResults::Clock::now());
        Response response;
        response.status = 303;
        response.contentType = "text/plain; charset=utf-8";
        // Relative to /print, so a proxy's prefix is kept. No fragment: a
        // browser leaves autofocus out on an address with one, and the
        // outcome, first on the page, is in sight anyway.
        response.headers.emplace_back("Location", "print-result?id=" + id);
        response.headers.emplace_back("Cache-Control", "no-store");
        response.body = message.toStdString() + '\n';
        response.sheets = sheetsSent;
        return response;
    };

    // Every attempt counts, the right ones too, before anything else is
    // looked at: ten guesses of the passphrase a minute at most.
    if (const auto wait = rate_.admit(rateKey(clientOf(config_, request)), RateWindow::Clock::now())) {
        extraHeaders.emplace_back("Retry-After", std::to_string(*wait));
        return answer(429, QStringLiteral("印刷の申しこみが多すぎます（1分間に%1回まで）。%2秒ほど待ってから、"
                                          "もう一度ためしてください。")
                               .arg(kAttemptsPerMinute)
                               .arg(*wait));
    }
    // Guesses from many addresses at once: after too many wrong passphrases
    // in all, nobody's is looked at for a while, the right one neither.
    if (const auto wait = failures_.wait(kAllClients, RateWindow::Clock::now())) {
        extraHeaders.emplace_back("Retry-After", std::to_string(*wait));
        return answer(429, QStringLiteral("あいことばのまちがいが多すぎるため、印刷を少し止めています。%1秒ほど"
                                          "待ってから、もう一度ためしてください。")
                               .arg(*wait));
    }
    const std::string cookie = csrfCookieOf(request);
    const std::optional<std::string> field = single(request.form, "csrf");
    if (cookie.empty() || !field || !wellFormedCsrfToken(*field) || !equalInConstantTime(cookie, *field))
        return answer(403, QStringLiteral("このページからの印刷だと確かめられませんでした。ページを読みこみなおして"
                                          "から、もう一度印刷してください。"));
    const std::optional<std::string> ticket = single(request.form, "ticket");
    switch (printTickets().redeem(ticket ? *ticket : std::string())) {
    case PrintTickets::Verdict::Used:
        return answer(409, QStringLiteral("この印刷は、もう受け付けています。同じフォームをもう一度送っても、"
                                          "印刷はしません。もう一度印刷するときは、このページの「印刷する」を"
                                          "おしてください。"));
    case PrintTickets::Verdict::Unknown:
        return answer(403, QStringLiteral("この印刷のフォームは古くなっています。ページを読みこみなおしてから、"
                                          "もう一度印刷してください。"));
    case PrintTickets::Verdict::Fresh:
        taken = true;
        break;
    }
    const std::optional<std::string> passphrase = single(request.form, "passphrase");
    if (!passphrase || passphrase->empty())
        return answer(403, QStringLiteral("印刷のあいことばを入れてください。"));
    if (!sameSecret(*passphrase, passphrase_)) {
        failures_.count(kAllClients, RateWindow::Clock::now());
        return answer(403, QStringLiteral("印刷のあいことばがちがいます。"));
    }
    if (paramError) {
        input.error = paramError;
        return answer(400, QStringLiteral("設定に誤りがあるため、印刷しませんでした。"));
    }
    const std::optional<std::string> queue = single(request.form, "printer");
    if (!queue || queue->empty())
        return answer(400, QStringLiteral("プリンターを選んでください。"));
    if (std::find(config_.printers.begin(), config_.printers.end(), *queue) == config_.printers.end())
        return answer(400, QStringLiteral("プリンター「%1」は、このサーバーでは使えません。一覧から選んでください。")
                               .arg(shownName(*queue)));

    // 部数: absent in a form of an earlier version, then one.
    int copies = 1;
    if (const auto copiesField = single(request.form, "copies")) {
        const bool digits =
            !copiesField->empty() && copiesField->size() <= 2 &&
            std::all_of(copiesField->begin(), copiesField->end(), [](char c) { return c >= '0' && c <= '9'; });
        copies = digits ? std::stoi(*copiesField) : 0;
        if (copies < 1 || copies > kMaxPrintCopies)
            return answer(400, QStringLiteral("部数は1から%1までです。").arg(kMaxPrintCopies));
    }
    if (input.params.sheets > kAskAboveSheets && single(request.form, "confirm") != std::optional<std::string>("1"))
        return answer(400, QStringLiteral("%1枚を印刷します。よろしければ「はい、%1枚を印刷します」にチェックを入れて、"
                                          "もう一度印刷してください。")
                               .arg(input.params.sheets));

    const SheetParams params = input.params;
    const QString name = QString::fromStdString(*queue);
    const std::optional<PrintRun> run = runOn<PrintRun>(printer_, [params, name, copies] {
        try {
            return printSheets(params, name, copies);
        } catch (const std::exception&) {
            return PrintRun{false, 0, QStringLiteral("印刷の途中でサーバーの中のエラーが起きました。")};
        }
    });
    if (!run)
        return answer(503, QStringLiteral("ただいま印刷が混み合っています。%1秒ほど待ってから、もう一度印刷して"
                                          "ください。")
                               .arg(QLatin1StringView(kBusyRetrySeconds)));
    input.printFailed = !run->ok;
    sheetsSent = run->sent;
    // The print service failing is an upstream failure: 502, the page saying why.
    return answer(run->ok ? 200 : 502, run->message);
}

} // namespace web
