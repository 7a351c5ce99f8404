/*
 * Builds failed PrintResults with their Japanese texts; the fixed cases pass through one of two
 * makers, which differ in whether the set-up hint is added.
 */
#include "print_failures.h"

#include "cups_status.h"

namespace printing {

namespace {

const QString kSetupHint = QStringLiteral("「印刷設定」でプリンターを選んでください。");

} // namespace

// The message is stored joined, with the hint on its own line, and again as separate cause and
// hint.
PrintResult failure(PrintStatus status, const QString& what) {
    return {false, status, what + QLatin1Char('\n') + kSetupHint, what, kSetupHint};
}

PrintResult plainFailure(PrintStatus status, const QString& what) {
    return {false, status, what, what, {}};
}

// An empty detail returns the text unchanged, so no empty brackets appear.
QString withDetail(const QString& text, const QString& detail) {
    return detail.isEmpty() ? text : text + QStringLiteral("（") + detail + QStringLiteral("）");
}

// The seconds shown are computed from serverBudgetMs(), so the text follows the budget.
PrintResult noAnswer() {
    return plainFailure(PrintStatus::NoAnswer,
                        QStringLiteral("印刷サービス（CUPS）が応答しません。接続はできましたが、%1 秒待っても返事があり"
                                       "ませんでした。しばらく待ってから、もう一度印刷してください。")
                            .arg(budgetSeconds(serverBudgetMs())));
}

PrintResult noPrinter() {
    return failure(PrintStatus::NoPrinter, QStringLiteral("プリンターが見つかりません。"));
}

PrintResult serviceDown() {
    return plainFailure(PrintStatus::ServiceDown,
                        QStringLiteral("印刷サービス（CUPS）に接続できません。印刷サービスが動"
                                       "いているか確かめてから、もう一度印刷してください。"));
}

} // namespace printing
