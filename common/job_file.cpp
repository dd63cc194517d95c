/*
 * Flattens a whole JobFile into the job file's byte stream in one pass over its fields. One
 * DoubleWriter collects the fixed header, the sources with their nested data, the electrodes and
 * then the optional parts, and gives up its buffer at the end. The stream carries no tags, so the
 * order of the write calls is itself the format: moving, adding or dropping one shifts every item
 * after it for the reader.
 */
#include "common/job_file.h"

#include "common/double_stream.h"

namespace qv {

std::vector<std::uint8_t> encodeJob(const JobFile& job) {
    DoubleWriter w;
    w.write(job.jobMode);
    w.write(job.secondaryScheme);
    w.write(job.iterativeSolver);
    w.write(job.iterativeMethod);
    w.write(job.iterationLimit);
    w.write(job.solverTolerance);
    w.write(job.unusedA7);
    w.write(job.windowLevel);
    w.write(job.flatSurface);
    w.write(job.dataKind);
    w.write(job.fullInput);
    w.write(job.lateralPadding);
    w.write(job.bottomPadding);
    w.write(job.resistivityModel);
    w.write(job.chargeabilityModel);
    w.write(job.signedData);

    // Counted by hand because the writer's template has no case for a JobSource or JobDatum. A
    // source with 2 data takes 3 + 2 x 10 = 23 doubles: a, b, the count and ten per datum.
    w.writeInt(static_cast<std::int64_t>(job.sources.size()));
    for (const JobSource& s : job.sources) {
        w.write(s.a);
        w.write(s.b);
        w.writeInt(static_cast<std::int64_t>(s.data.size()));
        for (const JobDatum& d : s.data) {
            w.write(d.m);
            w.write(d.n);
            w.write(d.observed);
            w.write(d.response);
            w.write(d.observedIp);
            w.write(d.useDc);
            w.write(d.useIp);
            w.write(d.weight);
            w.write(d.ipWeight);
            w.write(d.geometricFactor);
        }
    }

    w.writeInt(static_cast<std::int64_t>(job.electrodes.size()));
    for (const JobElectrode& e : job.electrodes) {
        w.write(e.x);
        w.write(e.y);
        w.write(e.z);
        w.write(e.depth);
        w.write(e.surface);
        w.write(e.cell);
        w.write(e.location);
        w.write(e.unused);
        w.write(e.remote);
        // Variable length: a count, then two doubles per pair, so an electrode with 8 pairs takes
        // 9 + 1 + 16 = 26 doubles.
        w.write(e.nodeWeights);
    }

    // When off, not even a zero count is written; fullInput, already in the header, tells whether
    // a grid follows.
    if (job.fullInput) w.write(job.nodeGrid);

    if (job.jobMode == 1) {
        const JobInversion& m = job.inversion;
        w.write(m.electrodeGroups);
        w.write(m.layeredTerm);
        w.write(m.robustSmoothness);
        w.write(m.layeredPushingFactor);
        w.write(m.layeredTopLayersOff);
        w.write(m.layeredWindowSize);
        w.write(m.reducedIp);
        w.write(m.method);
        w.write(m.referenceModel);
        w.write(m.resolution);
        w.write(m.limitBased);
        w.write(m.logNorming);
        w.write(m.diagonalFilter);
        w.write(m.autoSmoothing);
        w.write(m.passedValue);
        w.write(m.passedFlag);
        w.write(m.maxIterations);
        w.write(m.constructFrom);
        w.write(m.stopAtMaxIterations);
        w.write(m.robustWeighting);
        w.write(m.resistivityMin);
        w.write(m.resistivityMax);
        w.write(m.chargeabilityMin);
        w.write(m.chargeabilityMax);
        w.write(m.smoothingFactor);
        w.write(m.sharpness);
        w.write(m.smoothnessRatio);
        w.write(m.norm);
        w.write(m.unusedM29);
        w.write(m.thresholdResistivity);
        w.write(m.thresholdChargeability);
        w.write(m.boundaryMask);
        w.write(m.cellLimits);
        w.write(m.jointRun);
        w.write(m.crossPushingFactor);
        w.write(m.independentUpperLayers);
        w.write(m.ccCriterion);
        // jointRun is already in the stream here, so a reader knows whether these limits or
        // lineSearch come next.
        if (m.jointRun) w.write(m.otherCellLimits);
        w.write(m.lineSearch);
        w.write(m.lengthStep);
        w.write(m.linLogResistivity);
        w.write(m.linLogChargeability);
        w.write(m.dampingDecrease);
        w.write(m.cellGroups);
    }
    return w.takeBytes();
}

} // namespace qv
