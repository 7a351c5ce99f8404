// The progress of runs printed to a queue, without the window: only a print
// service makes the printer a queue, and only a queue makes the printer's
// copies, which the progress says after its count. The sheets themselves go
// to one PDF (a click) or to a recorder (the teacher's copies), so nothing
// reaches the queue.
#include "cups_fixture.h"
#include "fake_run_view.h"

#include "shell/sheet_controller.h"

#include "generation/kinds.h"
#include "printing/byte_target.h"
#include "printing/pdf_sink.h"
#include "printing/print_result.h"
#include "printing/sheet_number.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using generation::KindId;

// One way of printing, with the notes that the run's progress must then hold, in order.
struct QueueNote {
    const char* name;
    bool teacherCopiesAfter; // else a click
    QStringList notes;
    // GoogleTest finds this by the type of its argument, so a failure shows the case's name
    // instead of its raw bytes.
    friend void PrintTo(const QueueNote& c, std::ostream* os) { *os << c.name; }
};

class QueueNotes : public ::testing::TestWithParam<QueueNote> {
protected:
    // A skip or a failed assertion here keeps the test body from running, so the body can count on
    // a real queue being selected.
    void SetUp() override {
        if (e2e::queueName().isEmpty())
            GTEST_SKIP() << "needs the private CUPS server: run under tests/e2e/with-cups.sh";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(printing::selectPrinter(controller.printer(), e2e::queueName()));
        ASSERT_EQ(controller.printer().outputFormat(), QPrinter::NativeFormat);
        // This is the 3 that the expected notes carry as 各3部.
        controller.printer().setCopyCount(3);
    }

    // The controller is built on the view, so the view is declared first and outlives it.
    QTemporaryDir dir;
    shell::testing::FakeRunView view;
    shell::SheetController controller{view};
};

TEST_P(QueueNotes, SayTheCopiesOfEverySheet) {
    const QueueNote& c = GetParam();
    view.sheets = 2;
    const int jobsBefore = e2e::jobCount();
    if (c.teacherCopiesAfter) {
        int jobs = 0;
        // Stands in for the real sending: it counts the call and reports success, so the run goes
        // on as if the sheet had been printed.
        controller.sendKeptCopy = [&jobs](const generation::Table&, int, const printing::SheetOptions&,
                                          printing::SheetNumber) {
            ++jobs;
            return printing::PrintResult::sent();
        };
        EXPECT_TRUE(controller.printKeptSheets(controller.keepSheets(KindId::K33x2, 2), 0, {}, true,
                                               QStringLiteral("33×2"), printing::CopyOrder::After));
        // Two sheets, each sent once plain and once as the teacher's copy, make 4 calls. The
        // printer's three copies don't multiply them to 12.
        EXPECT_EQ(jobs, 4);
    } else {
        const QString path = dir.filePath(QStringLiteral("click.pdf"));
        // The lambda runs later, inside runClick, so it holds its own copy of the path and reaches
        // the controller through the fixture.
        controller.clickSink = [this, path](int itemIndex, const printing::SheetPictures& pictures,
                                            const QString& caption) {
            return std::make_unique<printing::PdfSink>(printing::ByteTarget::file(path), controller.pageSetup(),
                                                       itemIndex, pictures, caption);
        };
        controller.runClick(KindId::K33x2, [this] { return controller.printSheet(); });
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_TRUE(view.told.empty());
    // Both passes of the teacher's copies belong to a single progress, which has one note for each
    // pass.
    ASSERT_EQ(view.progresses.size(), 1u);
    EXPECT_EQ(view.progresses.front().notes, c.notes);
    EXPECT_EQ(e2e::jobCount(), jobsBefore) << "nothing reached the queue";
}

// The last argument turns the name of a case into the end of the test's name, so names keep to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CopiesOfThree, QueueNotes,
                         ::testing::Values(QueueNote{"Click", false, {QStringLiteral("（各3部）")}},
                                           QueueNote{"TeacherCopiesAfter",
                                                     true,
                                                     {QStringLiteral("（各3部）"),
                                                      QStringLiteral("（先生用の控え）（各3部）")}}),
                         [](const ::testing::TestParamInfo<QueueNote>& info) { return std::string(info.param.name); });

} // namespace
