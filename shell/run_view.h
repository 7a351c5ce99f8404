#pragma once

#include "run_progress.h"

#include "printing/sheet_painter.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace shell {

// What a run of sheets needs from the window: its settings as they stand,
// and its ways of holding input, showing progress, asking and telling.
class RunView {
public:
    // Alive while the window takes no input.
    class Hold {
    public:
        virtual ~Hold() = default;
    };

    virtual ~RunView() = default;

    virtual std::int32_t sheetCount() const = 0;             // 枚数
    virtual int itemIndex() const = 0;                       // the problem-count choice
    virtual printing::SheetOptions sheetOptions() const = 0; // 名前欄, 答え
    // The pictures sheets are drawn with; none (after a message) when the
    // glyph store is missing.
    virtual std::optional<printing::SheetPictures> pictures() = 0;

    // Disables the window with the wait cursor until the hold ends; then the
    // input that arrived meanwhile is dropped. Nested holds leave the window
    // to the outer one.
    virtual std::unique_ptr<Hold> hold() = 0;
    // Only the wait cursor, for a short bounded wait.
    virtual std::unique_ptr<Hold> waitCursor() = 0;
    // The progress of `count` sheets (several), titled 印刷中 unless `title`
    // says otherwise; it is shown as long as it lives.
    virtual std::unique_ptr<RunProgress> progress(std::int32_t count, const QString& title = {}) = 0;
    // Whether a run of `sheets` sheets, more than a class usually needs, is
    // meant (a 300 typed for 30); the answer defaults to no.
    virtual bool askLargeRun(int sheets) = 0;
    // After 中止: how many of the run's sheets went out.
    virtual void showCancelled(const QString& sent) = 0;
    // Whether the sheet files that exist already may be replaced.
    virtual bool askReplaceFiles(const QStringList& existing) = 0;
    // Whether a teacher's copy that failed is sent again.
    virtual bool askRetryTeacherCopy(int sheet, const QString& failure) = 0;
    // 枚数 is `count`, more than the menu item `item` makes at once (`limit`).
    virtual void showTooManySheets(const QString& item, int limit, std::int32_t count) = 0;
    virtual void showPrintError(const QString& message) = 0;
    virtual void showSaveError(const QString& message) = 0;
};

} // namespace shell
