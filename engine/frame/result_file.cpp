#include "engine/frame/result_file.h"

#include "common/atomic_file.h"
#include "common/result_file.h"
#include "engine/frame/messages.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace qv::engine {

namespace {

double kindValue(const datrec& d, std::int32_t kind) { return kind == 0 ? d.Response : d.Chargeability; }

void renameResult(const EngineState& s) {
    const std::string from = s.EngineFolder + ResultWorkName;
    const std::string to = s.EngineFolder + ResultFileName;
    if (std::rename(from.c_str(), to.c_str()) != 0)
        PrintErrorLine("Cannot rename " + from + " to " + to + ": " + std::strerror(errno));
}

} // namespace

std::vector<std::uint8_t> EncodeResponse(const EngineState& s) {
    const std::int32_t other = s.OtherKind();
    std::vector<double> values;
    for (const Source& src : s.EngineSources)
        for (const datrec& d : src.Data) {
            values.push_back(kindValue(d, s.DataKind));
            if (s.JointRun) values.push_back(kindValue(d, other));
        }
    return encodeResult({s.JobMode, s.DataKind, s.JointRun}, values,
                        &s.EngineModels[static_cast<std::size_t>(s.DataKind)],
                        &s.EngineModels[static_cast<std::size_t>(other)]);
}

void WriteResponseFile(const EngineState& s, const std::string& path) {
    std::string error;
    if (!writeFileAtomically(path, EncodeResponse(s), &error)) throw std::runtime_error(error);
}

void HandOverForwardResult(const EngineState& s) {
    WriteResponseFile(s, s.EngineFolder + ResultWorkName);
    renameResult(s);
}

void HandOverIterationResult(const EngineState& s, std::int32_t iteration) {
    WriteResponseFile(s, s.EngineFolder + ResultWorkName);
    std::this_thread::yield();
    // The main program takes each result as it gets to its message; while it is still busy with an
    // earlier one the next waits, so that no iteration's misfit is lost. A program that never takes
    // it (gone, or stuck) cannot hold the inversion up for longer than the wait.
    const std::string unread = s.EngineFolder + ResultFileName;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, s.UnreadResultWaitMs));
    while (std::filesystem::exists(unread) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (std::remove(unread.c_str()) != 0 && errno != ENOENT)
        PrintErrorLine("Cannot delete " + unread + ": " + std::strerror(errno));
    renameResult(s);
    PrintLine(std::string(ModelUpdateMessage) + " " + std::to_string(iteration));
    std::this_thread::yield();
}

} // namespace qv::engine
