/*
 * Turns the results of one or more classes into figures and advice for each question, and writes
 * them as a table. AnalyseTask builds a grid of pupils by questions from the results that match
 * the task, and AnalyseItems computes the figures from that grid alone. ItemRemark needs the share
 * and the discrimination, so it runs last for each question. ItemAnalysisCsv only formats a
 * finished analysis, and no state is kept between calls.
 */
#include "teaching/ItemAnalysis.h"

#include <cmath>
#include <cstdio>

namespace teaching {

namespace {

// Pearson's correlation of two series of equal length; none when either does not vary.
std::optional<double> Correlation(const std::vector<double>& x, const std::vector<double>& y) {
    const auto n = static_cast<double>(x.size());
    if (x.empty())
        return std::nullopt;
    double mx = 0;
    double my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0;
    double sxx = 0;
    double syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    // Sums of squares of 0/1 values and counts are exact until far beyond a class's size.
    if (sxx <= 1e-12 || syy <= 1e-12)
        return std::nullopt;
    // The divisions by the number of pupils cancel out, so plain sums are enough. For x = 1, 1, 0
    // and y = 2, 1, 0 the sums are sxy = 1, sxx = 2/3 and syy = 2, which gives about 0.87.
    return sxy / std::sqrt(sxx * syy);
}

}  // namespace

// A negative discrimination is tested apart from the other three cases, so it can be joined with
// the remark on an easy or hard question: a share of 0.95 with −0.1 gives both. The limits for
// share are inclusive, while a discrimination of exactly 0.2 gets no remark. Missing figures give
// none either.
std::string ItemRemark(const ItemFigures& item) {
    std::string remark;
    auto add = [&](const char* text) {
        if (!remark.empty())
            remark += "; ";
        remark += text;
    };
    if (item.discrimination && *item.discrimination < 0)
        add("Сильные ученики ошибаются в нём чаще слабых: проверьте, тот ли ответ указан верным");
    if (item.share && *item.share >= kEasyShare) {
        add("Почти все ответили верно: вопрос слишком лёгкий и не отличает знающих от остальных");
    } else if (item.share && *item.share <= kHardShare) {
        add("Почти никто не ответил верно: проверьте, понятен ли вопрос, или объясните тему ещё "
            "раз");
    } else if (item.discrimination && *item.discrimination >= 0 &&
               *item.discrimination < kWeakDiscrimination) {
        add("Плохо отличает сильных учеников от слабых: перепишите вопрос или неверные ответы");
    }
    return remark;
}

// Every row of `right` must hold a value for each question, since rows are indexed without a
// check. The totals are needed in full before the first question is examined. With no pupils each
// question is still listed, without share or discrimination.
ItemAnalysis AnalyseItems(const std::vector<std::string>& questions,
                          const std::vector<std::vector<bool>>& right) {
    ItemAnalysis analysis;
    const std::size_t k = questions.size();
    const std::size_t n = right.size();
    analysis.pupils = static_cast<int>(n);
    std::vector<double> totals(n, 0.0);
    for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t q = 0; q < k; ++q)
            totals[p] += right[p][q] ? 1.0 : 0.0;
    }
    double sumPq = 0;
    for (std::size_t q = 0; q < k; ++q) {
        ItemFigures item;
        item.number = static_cast<int>(q + 1);
        item.text = questions[q];
        item.answered = static_cast<int>(n);
        std::vector<double> x(n);
        std::vector<double> rest(n);
        for (std::size_t p = 0; p < n; ++p) {
            x[p] = right[p][q] ? 1.0 : 0.0;
            // The question's own point is taken out, or it would be correlated partly with itself.
            // A pupil with 3 right who got this one right counts as 2 here.
            rest[p] = totals[p] - x[p];
            item.right += right[p][q] ? 1 : 0;
        }
        if (n > 0) {
            const double share = static_cast<double>(item.right) / static_cast<double>(n);
            item.share = share;
            sumPq += share * (1 - share);
        }
        item.discrimination = Correlation(x, rest);
        item.remark = ItemRemark(item);
        analysis.items.push_back(std::move(item));
    }
    // One question would divide by k − 1 = 0. For two pupils and two questions, one pupil with
    // both right and one with none, sumPq is 0.5 and the variance 1, so the result is 2 · (1 −
    // 0.5) = 1.
    if (k >= 2 && n > 0) {
        double mean = 0;
        for (const double t : totals)
            mean += t;
        mean /= static_cast<double>(n);
        double variance = 0;
        for (const double t : totals)
            variance += (t - mean) * (t - mean);
        variance /= static_cast<double>(n);
        if (variance > 1e-12) {
            const auto kd = static_cast<double>(k);
            analysis.kr20 = kd / (kd - 1) * (1 - sumPq / variance);
        }
    }
    return analysis;
}

ItemAnalysis AnalyseTask(const TaskQuestions& task, const std::vector<ClassResults>& classes,
                         int* skipped) {
    std::vector<std::vector<bool>> right;
    int notCounted = 0;
    for (const ClassResults& results : classes) {
        const TaskMatch match = MatchTask(task, results);
        for (std::size_t p = 0; p < results.pupils.size(); ++p) {
            if (!results.pupils[p].IsResult() || !match.Belongs(p)) {
                ++notCounted;
                continue;
            }
            // A result lists only mistakes, so the row starts as all right and the listed
            // questions are cleared. Numbers count from 1 and must not exceed the number of
            // questions: 2 and 5 clear indexes 1 and 4. Numbers of 0 or less are passed over.
            std::vector<bool> row(task.texts.size(), true);
            for (const int number : match.numbers[p]) {
                if (number > 0)
                    row[static_cast<std::size_t>(number - 1)] = false;
            }
            right.push_back(std::move(row));
        }
    }
    if (skipped != nullptr)
        *skipped = notCounted;
    return AnalyseItems(task.texts, right);
}

std::string DecimalText(std::optional<double> value) {
    if (!value)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", *value);
    std::string out = text;
    // A small negative value such as −0.004 rounds to "-0.00". The comparison uses a point, so it
    // has to come before the change to a comma.
    if (out == "-0.00")
        out = "0.00";
    for (char& ch : out) {
        if (ch == '.')
            ch = ',';
    }
    return out;
}

std::string ItemAnalysisCsv(const ItemAnalysis& analysis, CsvTexts texts) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back(
        {"№", "Вопрос", "Ответили", "Верно", "Доля верных", "Различение", "Что сделать"});
    for (const ItemFigures& item : analysis.items) {
        rows.push_back({std::to_string(item.number), item.text, std::to_string(item.answered),
                        std::to_string(item.right), DecimalText(item.share),
                        DecimalText(item.discrimination), item.remark});
    }
    // This closing row has two fields only, so the value stands under the question text, not under
    // a column of figures.
    rows.push_back({"KR-20", DecimalText(analysis.kr20)});
    return CsvTable(rows, texts);
}

}  // namespace teaching
