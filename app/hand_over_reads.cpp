/*
 * Reads files on a pool thread and hands each result back to the thread this object lives on. Both
 * read and choose wrap their work in run, which does the slow part on the pool and posts the rest
 * back as an event; there the result is stored first and its refusal reported second. The stored
 * results wait in read_ and chosen_ until take or takeChoice removes them. Since only the posted
 * part and the take calls touch those lists, they need no lock as long as the take calls come from
 * this object's thread.
 */
#include "app/hand_over_reads.h"

#include <algorithm>

namespace qv {

HandOverReads::HandOverReads(QObject* parent) : QObject(parent) {
    // One at a time: a reader may take several times its file's size in memory.
    pool_.setMaxThreadCount(1);
}

HandOverReads::~HandOverReads() {
    // The order matters: the queue is emptied first, so that the wait covers only the work already
    // running. That work still uses this object to post its result, so the members must outlive
    // it.
    pool_.clear();
    pool_.waitForDone();
}

template <class Result>
void HandOverReads::run(std::function<Result()> work, std::function<void(Result&&)> keep,
                        std::function<void(const std::string&)> done) {
    pool_.start([this, work = std::move(work), keep = std::move(keep), done = std::move(done)] {
        // Held by a shared pointer so that the posted closure can be copied while the result
        // itself is only ever moved.
        auto result = std::make_shared<Result>(work());
        // Posted to this object: dropped with it when the window is gone first.
        QMetaObject::invokeMethod(
            this,
            [result, keep, done] {
                // Copied before keep moves the result away, as done needs it afterwards.
                const std::string refusal = result->refusal;
                keep(std::move(*result));
                // Last, so that done can already take the reading it is told about.
                done(refusal);
            },
            Qt::QueuedConnection);
    });
}

void HandOverReads::read(const std::string& path, const TextReadOptions& options,
                         std::function<void(const std::string&)> done) {
    run<TextReadAhead>([path, options] { return ReadAhead(path, options); },
                       [this](TextReadAhead&& reading) {
                           read_.push_back(std::make_unique<TextReadAhead>(std::move(reading)));
                       },
                       std::move(done));
}

void HandOverReads::choose(const std::string& path, int preferred, bool processRepeats,
                           const std::string& scratchFolder, std::function<void(const std::string&)> done) {
    run<ReaderChoice>(
        [path, preferred, processRepeats, scratchFolder] {
            ReaderChoice choice = ChooseReader(path, preferred);
            CheckConversion(choice, processRepeats, scratchFolder);
            return choice;
        },
                      [this](ReaderChoice&& choice) { chosen_.push_back(std::move(choice)); }, std::move(done));
}

std::unique_ptr<TextReadAhead> HandOverReads::take(const std::string& path) {
    const auto found =
        std::find_if(read_.begin(), read_.end(), [&](const std::unique_ptr<TextReadAhead>& r) { return r->file == path; });
    // Paths are compared as plain strings, so another spelling of the same file finds nothing.
    if (found == read_.end()) return nullptr;
    std::unique_ptr<TextReadAhead> taken = std::move(*found);
    read_.erase(found);
    return taken;
}

std::optional<ReaderChoice> HandOverReads::takeChoice(const std::string& path) {
    const auto found = std::find_if(chosen_.begin(), chosen_.end(), [&](const ReaderChoice& c) { return c.file == path; });
    if (found == chosen_.end()) return std::nullopt;
    std::optional<ReaderChoice> taken = std::move(*found);
    chosen_.erase(found);
    return taken;
}

} // namespace qv
