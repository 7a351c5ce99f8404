// A PDF from the running service, read back: every page, rendered, is the
// page the painter draws from the problems the service's JSON lists for the
// same parameters and seed (and a teacher's copy is its sheet's page with
// the answers), so the two downloads describe the very same sheets.
#include "program_support.h"

#include "web/params.h"
#include "web/render.h"

#include "printing/built_in_pictures.h"
#include "printing/fonts.h"
#include "printing/sheet_document.h"

#include "generation/problem.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>

#include <map>
#include <memory>

namespace {

// The service, started on a free loopback port and stopped by its process.
class Service {
public:
    Service() {
        process_.setProgram(QStringLiteral(RIKOMIN_WEB));
        process_.setArguments({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        process_.setReadChannel(QProcess::StandardError); // where the address is said
        process_.start();
        const QRegularExpression listening(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/"));
        QByteArray told;
        while (port_ == 0 && process_.waitForReadyRead(20000)) {
            told += process_.readAllStandardError();
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(told));
            if (m.hasMatch())
                port_ = m.captured(1).toInt();
        }
    }
    ~Service() {
        process_.terminate(); // SIGTERM: the service ends once its requests are done
        if (!process_.waitForFinished(30000))
            process_.kill();
    }
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

// One GET over a connection of its own: the status and the body, or nullopt
// when no answer came.
struct Answer {
    unsigned status = 0;
    std::string body;
};
std::optional<Answer> get(int port, const std::string& target) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(60));
    beast::error_code error;
    stream.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)}, error);
    if (error)
        return std::nullopt;
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(stream, request, error);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024); // a few sheets' PDF is a few MB
    if (!error)
        http::read(stream, buffer, parser, error);
    if (error)
        return std::nullopt;
    return Answer{parser.get().result_int(), parser.get().body()};
}

struct Case {
    const char* query;
    bool teacherCopy;
};

// The pages drawn from the JSON's problems alone.
void writePagesFromData(const QString& path, const clitest::JsonRun& data, const web::SheetParams& params) {
    std::map<int, generation::Table> sheets;
    for (const clitest::Record& r : data.records)
        sheets[r.sheet].at(r.position) = {r.multiplicand, r.multiplier, 0};
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    printing::SheetDocument document(file, web::pageSetupFor(params));
    const printing::SheetPictures pictures = printing::builtInPictures();
    for (const auto& [number, table] : sheets) {
        if (!params.teacherCopy) {
            ASSERT_TRUE(document.addSheet(table, params.itemIndex, params.sheet, pictures));
            continue;
        }
        ASSERT_TRUE(document.addSheet(table, params.itemIndex, {params.sheet.nameHeader, params.sheet.answers, number},
                                      pictures));
        ASSERT_TRUE(
            document.addSheet(table, params.itemIndex, {params.sheet.nameHeader, true, number, true}, pictures));
    }
    ASSERT_TRUE(document.finish());
}

TEST(ServicePdf, PagesShowExactlyTheProblemsOfItsJson) {
    const Service service;
    ASSERT_GT(service.port(), 0);
    const Case cases[] = {
        {"kind=67x3&problems=20&sheets=3&seed=9", false},
        {"kind=sssx&problems=40&sheets=2&answers=1&seed=18446744073709551615", false},
        {"kind=34x3&problems=30&sheets=2&name=0&paper=B5&teacher=1&seed=1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto pdf = get(service.port(), std::string("/sheets.pdf?") + c.query);
        const auto json = get(service.port(), std::string("/sheets.json?") + c.query);
        ASSERT_TRUE(pdf && json);
        ASSERT_EQ(pdf->status, 200u);
        ASSERT_EQ(json->status, 200u);
        const std::optional<clitest::JsonRun> data = clitest::parseJson(QByteArray::fromStdString(json->body));
        ASSERT_TRUE(data.has_value());

        const auto parsed = web::parseSheetParams(web::decodeQuery(c.query).value(), 100);
        const web::SheetParams& params = std::get<web::Parsed>(parsed).params;
        ASSERT_EQ(params.teacherCopy, c.teacherCopy);
        QTemporaryDir dir;
        const QString served = dir.filePath(QStringLiteral("served.pdf"));
        const QString expected = dir.filePath(QStringLiteral("expected.pdf"));
        {
            QFile file(served);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromStdString(pdf->body));
        }
        writePagesFromData(expected, *data, params);

        const std::vector<QImage> servedPages = clitest::renderPages(served, 30);
        const std::vector<QImage> expectedPages = clitest::renderPages(expected, 30);
        ASSERT_EQ(servedPages.size(), static_cast<std::size_t>(params.sheets * (c.teacherCopy ? 2 : 1)));
        ASSERT_EQ(servedPages.size(), expectedPages.size());
        for (std::size_t i = 0; i < servedPages.size(); ++i)
            EXPECT_TRUE(servedPages[i] == expectedPages[i]) << "page " << i + 1;
        // Different sheets are different pages: the comparison can fail.
        EXPECT_FALSE(servedPages[0] == servedPages[c.teacherCopy ? 2 : 1]);
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    printing::installFontSubstitutes(); // the faces the service draws with
    return RUN_ALL_TESTS();
}
