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
        w.write(e.nodeWeights);
    }

    if (job.fullInput) w.write(job.nodeGrid);

    if (job.jobMode == 1) {
        const JobInversion& m = job.inversion;
        w.write(m.electrodeGroups);
        w.write(m.m2);
        w.write(m.m3);
        w.write(m.m4);
        w.write(m.m5);
        w.write(m.m6);
        w.write(m.m7);
        w.write(m.m8);
        w.write(m.m9);
        w.write(m.m10);
        w.write(m.m11);
        w.write(m.m12);
        w.write(m.m13);
        w.write(m.m14);
        w.write(m.m15);
        w.write(m.m16);
        w.write(m.m17);
        w.write(m.m18);
        w.write(m.m19);
        w.write(m.m20);
        w.write(m.m21);
        w.write(m.m22);
        w.write(m.m23);
        w.write(m.m24);
        w.write(m.m25);
        w.write(m.m26);
        w.write(m.m27);
        w.write(m.m28);
        w.write(m.m29);
        w.write(m.m30);
        w.write(m.m31);
        w.write(m.boundaryMask);
        w.write(m.cellLimits);
        w.write(m.jointRun);
        w.write(m.m35);
        w.write(m.m36);
        w.write(m.m37);
        if (m.jointRun) w.write(m.otherCellLimits);
        w.write(m.m39);
        w.write(m.m40);
        w.write(m.m41);
        w.write(m.m42);
        w.write(m.m43);
        w.write(m.cellGroups);
    }
    return w.takeBytes();
}

} // namespace qv
