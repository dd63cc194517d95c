#include "engine/frame/result_file.h"

#include "common/atomic_file.h"
#include "common/double_stream.h"
#include "engine/frame/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace qv::engine {

namespace {

double kindValue(const datrec& d, std::int32_t kind) { return kind == 0 ? d.Response : d.Chargeability; }

void renameResult(const EngineState& s) {
    const std::string from = s.EngineFolder + "resp64.bi1";
    const std::string to = s.EngineFolder + "resp64.bin";
    if (std::rename(from.c_str(), to.c_str()) != 0)
        PrintErrorLine("Cannot rename " + from + " to " + to + ": " + std::strerror(errno));
}

} // namespace

std::vector<std::uint8_t> EncodeResponse(const EngineState& s) {
    DoubleWriter w;
    w.writeInt(s.JobMode);
    w.writeInt(s.DataKind);
    w.writeBool(s.JointRun);
    const std::int32_t other = s.OtherKind();
    for (const Source& src : s.EngineSources)
        for (const datrec& d : src.Data) {
            w.writeDouble(kindValue(d, s.DataKind));
            if (s.JointRun) w.writeDouble(kindValue(d, other));
        }
    if (s.JobMode == 1) {
        w.write(s.EngineModels[static_cast<std::size_t>(s.DataKind)]);
        if (s.JointRun) w.write(s.EngineModels[static_cast<std::size_t>(other)]);
    }
    return w.takeBytes();
}

void WriteResponseFile(const EngineState& s, const std::string& path) {
    std::string error;
    if (!writeFileAtomically(path, EncodeResponse(s), &error)) throw std::runtime_error(error);
}

void HandOverForwardResult(const EngineState& s) {
    WriteResponseFile(s, s.EngineFolder + "resp64.bi1");
    renameResult(s);
}

void HandOverIterationResult(const EngineState& s) {
    WriteResponseFile(s, s.EngineFolder + "resp64.bi1");
    std::this_thread::yield();
    // A result the main program has not taken yet is out of date now.
    const std::string unread = s.EngineFolder + "resp64.bin";
    if (std::remove(unread.c_str()) != 0 && errno != ENOENT)
        PrintErrorLine("Cannot delete " + unread + ": " + std::strerror(errno));
    renameResult(s);
    PrintLine(ModelUpdateMessage);
    std::this_thread::yield();
}

} // namespace qv::engine
