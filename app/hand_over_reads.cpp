#include "app/hand_over_reads.h"

#include <algorithm>

namespace qv {

HandOverReads::HandOverReads(QObject* parent) : QObject(parent) {
    // One at a time: a reader may take several times its file's size in memory.
    pool_.setMaxThreadCount(1);
}

HandOverReads::~HandOverReads() {
    pool_.clear();
    pool_.waitForDone();
}

void HandOverReads::read(const std::string& path, const TextReadOptions& options,
                         std::function<void(const std::string&)> done) {
    pool_.start([this, path, options, done = std::move(done)] {
        auto reading = std::make_shared<TextReadAhead>(ReadAhead(path, options));
        // Posted to this object: dropped with it when the window is gone first.
        QMetaObject::invokeMethod(
            this,
            [this, reading, done] {
                const std::string refusal = reading->refusal;
                read_.push_back(std::make_unique<TextReadAhead>(std::move(*reading)));
                done(refusal);
            },
            Qt::QueuedConnection);
    });
}

std::unique_ptr<TextReadAhead> HandOverReads::take(const std::string& path) {
    const auto found =
        std::find_if(read_.begin(), read_.end(), [&](const std::unique_ptr<TextReadAhead>& r) { return r->file == path; });
    if (found == read_.end()) return nullptr;
    std::unique_ptr<TextReadAhead> taken = std::move(*found);
    read_.erase(found);
    return taken;
}

} // namespace qv
