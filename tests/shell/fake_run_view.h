#pragma once

#include "fake_pictures.h"

#include "shell/run_view.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace shell::testing {

// A run's view without a window: the settings and the answers are fields,
// and everything asked or shown is logged in order by the name the window
// gives its box (largeRun, replaceFiles, printError, ...).
class FakeRunView final : public RunView {
public:
    struct Told {
        QString name;
        QString text;
        bool operator==(const Told&) const = default;
        friend void PrintTo(const Told& t, std::ostream* os) {
            *os << t.name.toStdString() << ": " << t.text.toStdString();
        }
    };

    // A progress that counts what it was shown and cancels as told.
    struct Progress {
        std::int32_t count = 0;
        QString title;
        QStringList notes;       // every note set, in order
        std::vector<int> before; // the sheets it was asked about
        std::vector<int> after;  // the sheets said done
        bool open = true;        // until the run drops it
    };

    // The window's settings.
    std::int32_t sheets = 1;
    int item = 0;
    printing::SheetOptions options;
    bool hasPictures = true;

    // The answers. A progress returns false from before() at sheet
    // `cancelAtSheet` of its run (0: never).
    bool largeRunAnswer = false;
    bool replaceAnswer = false;
    std::deque<bool> retryAnswers; // one per question; none left answers no
    int cancelAtSheet = 0;

    std::vector<Told> told;
    std::vector<Progress> progresses;
    int held = 0;                  // holds alive now
    std::vector<int> heldWhenTold; // `held` at each entry of `told`

    std::int32_t sheetCount() const override { return sheets; }
    int itemIndex() const override { return item; }
    printing::SheetOptions sheetOptions() const override { return options; }
    std::optional<printing::SheetPictures> pictures() override {
        if (!hasPictures) {
            showPrintError(QStringLiteral("数字の絵が読み込まれていないため、印刷できません。"));
            return std::nullopt;
        }
        return pictures_.pictures();
    }
    std::unique_ptr<Hold> hold() override { return std::make_unique<Held>(held); }
    std::unique_ptr<Hold> waitCursor() override { return std::make_unique<Hold>(); }
    std::unique_ptr<RunProgress> progress(std::int32_t count, const QString& title) override {
        progresses.push_back({count, title, {}, {}, {}, true});
        return std::make_unique<Shown>(*this, progresses.size() - 1);
    }
    bool askLargeRun(int sheets) override {
        log(QStringLiteral("largeRun"), QString::number(sheets));
        return largeRunAnswer;
    }
    void showCancelled(const QString& sent) override { log(QStringLiteral("printCancelled"), sent); }
    bool askReplaceFiles(const QStringList& existing) override {
        log(QStringLiteral("replaceFiles"), existing.join(QLatin1Char('\n')));
        return replaceAnswer;
    }
    bool askRetryTeacherCopy(int sheet, const QString& failure) override {
        log(QStringLiteral("teacherCopyRetry"), QStringLiteral("%1: %2").arg(sheet).arg(failure));
        if (retryAnswers.empty())
            return false;
        const bool again = retryAnswers.front();
        retryAnswers.pop_front();
        return again;
    }
    void showTooManySheets(const QString& item, int limit, std::int32_t count) override {
        log(QStringLiteral("tooManySheets"), QStringLiteral("%1 %2 %3").arg(item).arg(limit).arg(count));
    }
    void showPrintError(const QString& message) override { log(QStringLiteral("printError"), message); }
    void showSaveError(const QString& message) override { log(QStringLiteral("saveError"), message); }

private:
    class Held final : public Hold {
    public:
        explicit Held(int& held) : held_(++held) {}
        ~Held() override { --held_; }

    private:
        int& held_;
    };
    void log(const QString& name, const QString& text) {
        told.push_back({name, text});
        heldWhenTold.push_back(held);
    }

    class Shown final : public RunProgress {
    public:
        Shown(FakeRunView& view, std::size_t index) : view_(view), index_(index) {}
        ~Shown() override { record().open = false; }
        bool before(int index, int) override {
            record().before.push_back(index);
            return view_.cancelAtSheet == 0 || index < view_.cancelAtSheet;
        }
        void after(int index) override { record().after.push_back(index); }
        void setNote(const QString& note) override { record().notes << note; }
        bool active() const override { return true; }

    private:
        Progress& record() { return view_.progresses[index_]; }
        FakeRunView& view_;
        const std::size_t index_;
    };

    printing::testing::FakePictures pictures_;
};

} // namespace shell::testing
