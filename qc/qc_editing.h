#pragma once

// Editing of the quality-control work table: the undo ring, smoothing, weights of the selected
// rows, the sign correction by the calculated data, selection changes and the cursor hit test.
// All of it changes the table only; the records change when the window is left.

#include "qc/qc_work_table.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

/// The undo ring: 21 snapshots of the table, each with a stamp; `counter` is the stamp of the
/// state shown. A push after an undo drops the newer states; the oldest state is overwritten first.
class QcUndoRing {
public:
    static constexpr int Slots = 21;

    /// Empties the ring and pushes `table` as stamp 0.
    void Reset(const QcTable& table);
    void Push(const QcTable& table);
    /// Restores the state of stamp counter + d (d = -1 undo, +1 redo) into `table`; false and no
    /// change when there is none.
    bool Step(int d, QcTable& table);

    std::int32_t counter() const { return counter_; }
    const std::array<std::int32_t, Slots>& stamps() const { return stamps_; }

private:
    std::int32_t counter_ = -1;
    std::array<std::int32_t, Slots> stamps_{};
    std::array<QcTable, Slots> snapshots_;
};

/// Smooths the observed values of the current data type (only the selected rows with
/// `selectedOnly`): within each level, rows sorted by class and x are cut into runs of one class;
/// each row of a run of two or more gets (3 v + sum of its neighbours in the run) / (3 + their
/// number). One-row runs and rows without a valid value are left alone.
void SmoothData(QcWorkTable& table, bool selectedOnly);

/// "Set weights selected": the weight read from `text` (0..1) goes to every selected row's weight
/// column. Nothing changes and false is returned when the text is not such a number.
bool SetWeightsSelected(QcWorkTable& table, std::string_view text);

/// Observed resistances whose sign differs from the calculated one's (0 counts as a sign of its
/// own) change sign. Returns the number of rows changed.
int CorrectSignsByCalculated(QcWorkTable& table);

/// Selection column := 0 in every row.
void DeselectAll(QcWorkTable& table);
/// Sets the selection of one row (1 selected, 0 not).
void SetRowSelected(QcWorkTable& table, int row, bool selected);
bool RowSelected(const QcWorkTable& table, int row);

} // namespace qv
