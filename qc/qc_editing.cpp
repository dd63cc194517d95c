/*
 * Changes the work table in place: smoothing, weights, signs and selection, with a ring of
 * whole-table snapshots for undo. The editing functions do not touch the ring themselves, so the
 * caller has to push the table for a change to be undoable. Selection and weight columns are asked
 * from the table on each call, not remembered.
 */
#include "qc/qc_editing.h"

#include "core/number_text.h"
#include "qc/qc_curves.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace qv {

void QcUndoRing::Reset(const QcTable& table) {
    counter_ = -1;
    stamps_.fill(-1);
    for (QcTable& s : snapshots_) s.clear();
    Push(table);
}

void QcUndoRing::Push(const QcTable& table) {
    ++counter_;
    // Drops the states that could have been redone. After two undos from stamp 5 the counter is 3;
    // this push becomes 4, and the old 4 and 5 are freed, so no stamp occurs twice.
    for (std::int32_t& s : stamps_)
        if (s >= counter_) s = -1;
    std::size_t oldest = 0;
    // Free slots hold -1, below any stamp in use, so they are taken first. Once all 21 are filled
    // the lowest stamp is overwritten, which leaves at most 20 undo steps.
    for (std::size_t i = 1; i < stamps_.size(); ++i)
        if (stamps_[i] < stamps_[oldest]) oldest = i;
    stamps_[oldest] = counter_;
    snapshots_[oldest] = table;
}

bool QcUndoRing::Step(int d, QcTable& table) {
    const std::int32_t wanted = counter_ + d;
    // Needed because -1 marks a free slot: an undo from stamp 0 would otherwise match one and load
    // its empty table.
    if (wanted < 0) return false;
    for (std::size_t i = 0; i < stamps_.size(); ++i)
        if (stamps_[i] == wanted) {
            table = snapshots_[i];
            counter_ = wanted;
            return true;
        }
    return false;
}

void SmoothData(QcWorkTable& t, bool selectedOnly) {
    using namespace qccol;
    const int selection = t.SelectionColumn();
    std::map<double, std::vector<int>> levels;
    for (std::size_t i = 0; i < t.WorkTable.size(); ++i) {
        const QcRow& r = t.WorkTable[i];
        if (isNoValue(ObservedValue(r, t.DataType))) continue;
        // Unselected rows drop out before the neighbours are determined, so they do not influence
        // the selected ones either.
        if (selectedOnly && r[selection] != 1.0) continue;
        levels[r[Level]].push_back(static_cast<int>(i));
    }
    std::vector<std::pair<int, double>> results;
    for (auto& [level, rows] : levels) {
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const QcRow &p = t.WorkTable[static_cast<std::size_t>(a)], &q = t.WorkTable[static_cast<std::size_t>(b)];
            if (p[Class] != q[Class]) return p[Class] < q[Class];
            return p[X] < q[X];
        });
        for (std::size_t start = 0; start < rows.size();) {
            std::size_t end = start + 1;
            const double cls = t.WorkTable[static_cast<std::size_t>(rows[start])][Class];
            while (end < rows.size() && t.WorkTable[static_cast<std::size_t>(rows[end])][Class] == cls) ++end;
            if (end - start >= 2)
                for (std::size_t k = start; k < end; ++k) {
                    auto value = [&](std::size_t j) { return ObservedValue(t.WorkTable[static_cast<std::size_t>(rows[j])], t.DataType); };
                    // For a run of 1, 4, 10 the middle becomes (12 + 1 + 10) / 5 = 4.6 and the
                    // first, with one neighbour, (3 + 4) / 4 = 1.75.
                    double sum = 3.0 * value(k), weight = 3.0;
                    if (k > start) sum += value(k - 1), weight += 1.0;
                    if (k + 1 < end) sum += value(k + 1), weight += 1.0;
                    results.emplace_back(rows[k], sum / weight);
                }
            start = end;
        }
    }
    // All values are worked out from the values before smoothing, then stored.
    for (const auto& [row, s] : results) t.SetValue(row, t.DataType, false, s);
}

bool SetWeightsSelected(QcWorkTable& t, std::string_view text) {
    const double w = TextToFloatChecked(text, true, 0.0, 1.0);
    if (isNoValue(w) || w < 0.0 || w > 1.0) return false;
    const int selection = t.SelectionColumn(), weight = t.WeightColumn();
    for (QcRow& r : t.WorkTable)
        if (r[selection] == 1.0) r[weight] = w;
    return true;
}

int CorrectSignsByCalculated(QcWorkTable& t) {
    auto sign = [](double v) { return (v > 0.0) - (v < 0.0); };
    int changed = 0;
    for (QcRow& r : t.WorkTable) {
        const double obs = r[qccol::Res], calc = r[qccol::CalcRes];
        if (isNoValue(obs) || isNoValue(calc)) continue;
        if (sign(obs) != sign(calc)) {
            r[qccol::Res] = -obs;
            ++changed;
        }
    }
    return changed;
}

void DeselectAll(QcWorkTable& t) {
    const int c = t.SelectionColumn();
    for (QcRow& r : t.WorkTable) r[c] = 0.0;
}

void SetRowSelected(QcWorkTable& t, int row, bool selected) {
    if (row < 0 || row >= static_cast<int>(t.WorkTable.size())) return;
    // Selection is tested for exactly 1.0 throughout, so any other non-zero number would read as
    // not selected.
    t.WorkTable[static_cast<std::size_t>(row)][t.SelectionColumn()] = selected ? 1.0 : 0.0;
}

bool RowSelected(const QcWorkTable& t, int row) {
    return row >= 0 && row < static_cast<int>(t.WorkTable.size()) &&
           t.WorkTable[static_cast<std::size_t>(row)][t.SelectionColumn()] == 1.0;
}

} // namespace qv
