#pragma once

// The engine job the main window's state makes, written by the job writer and read back by the
// engine's own reader, for tests that check what a job carries.

#include "app/app_state.h"
#include "common/atomic_file.h"
#include "engine/frame/engine_state.h"
#include "engine/frame/job_reader.h"
#include "enginelink/job_writer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

/// The inversion job of `state` as the calculation writes it; failures are recorded.
inline std::vector<std::uint8_t> InversionJobBytes(AppState& state) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("calc64.bi1").toStdString();
    JobInputs in = CalculationInputs(state);
    SentJob sent;
    const JobWriteResult written = WriteCalcJob(path, 1, in, sent);
    EXPECT_TRUE(written.ok) << written.message;
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(readWholeFile(path, bytes));
    return bytes;
}

/// The inversion job of `state` as the engine reads it; failures are recorded.
inline engine::EngineState InversionJobAsRead(AppState& state) {
    const std::vector<std::uint8_t> bytes = InversionJobBytes(state);
    engine::EngineState e;
    EXPECT_NO_THROW(engine::ReadJobItems(e, bytes));
    return e;
}

/// Jobs 1 to `count` as the stand-in engine kept them in `folder` ("job1.bin", ...), read in turn
/// by the engine's own reader (a later job builds on the mesh of the first); failures are recorded.
inline std::vector<engine::EngineState> SentJobsAsRead(const QString& folder, int count) {
    std::vector<engine::EngineState> jobs;
    engine::EngineState e;
    for (int n = 1; n <= count; ++n) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(readWholeFile(QDir(folder).filePath(QString("job%1.bin").arg(n)).toStdString(), bytes)) << n;
        EXPECT_NO_THROW(engine::ReadJobItems(e, bytes.data(), bytes.size())) << n;
        jobs.push_back(e);
    }
    return jobs;
}

} // namespace qv::test
