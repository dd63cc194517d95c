#pragma once

#include "app/open_pipeline.h"
#include "app/reader_choice.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

/// Files that later starts hand to the window, read as their open will read them (ReadAhead, or
/// ChooseReader for a file whose type its content decides) on a thread of their own, one at a time,
/// so that the window goes on answering while a large survey is read and the later start hears the
/// verdict; each reading is kept until the window opens its file and takes it, so that the file is
/// read once.
class HandOverReads : public QObject {
public:
    explicit HandOverReads(QObject* parent = nullptr);
    /// Drops the readings not begun and waits for the one under way.
    ~HandOverReads() override;

    /// Reads `path` with `options` after the files asked for before; `done` runs on this object's
    /// thread, from its event loop, with the refusal (empty when the open may go on).
    void read(const std::string& path, const TextReadOptions& options, std::function<void(const std::string&)> done);
    /// The earliest reading of `path` not taken yet; null when there is none.
    std::unique_ptr<TextReadAhead> take(const std::string& path);

    /// Finds the type that reads `path` (ChooseReader with `preferred`) and reads its conversion as
    /// the open will (CheckConversion with `processRepeats`, in `scratchFolder`) after the files
    /// asked for before; `done` as for read.
    void choose(const std::string& path, int preferred, bool processRepeats, const std::string& scratchFolder,
                std::function<void(const std::string&)> done);
    /// The earliest choice for `path` not taken yet; nothing when there is none.
    std::optional<ReaderChoice> takeChoice(const std::string& path);

private:
    /// Runs `work` on the pool and hands its result to `keep`, then its refusal to `done`, on this
    /// object's thread.
    template <class Result>
    void run(std::function<Result()> work, std::function<void(Result&&)> keep,
             std::function<void(const std::string&)> done);

    QThreadPool pool_;
    std::vector<std::unique_ptr<TextReadAhead>> read_;
    std::vector<ReaderChoice> chosen_;
};

} // namespace qv
