#pragma once

#include <QString>

namespace shell {

// The progress of a run of sheets, counting sheets. A cancel takes effect
// between sheets, so every job sent is whole (and a teacher's copy follows
// its pupil's sheet).
class RunProgress {
public:
    virtual ~RunProgress() = default;

    // Before sheet `index` of `count`: false once the user has cancelled.
    virtual bool before(int index, int count) = 0;
    // After sheet `index` went out.
    virtual void after(int index) = 0;
    // Said after the count on every sheet: 「（各3部）」.
    virtual void setNote(const QString& note) = 0;
    // Whether the user sees it (and can cancel).
    virtual bool active() const = 0;
};

// A run of one sheet: it shows nothing and never cancels.
class NoProgress final : public RunProgress {
public:
    bool before(int, int) override { return true; }
    void after(int) override {}
    void setNote(const QString&) override {}
    bool active() const override { return false; }
};

} // namespace shell
