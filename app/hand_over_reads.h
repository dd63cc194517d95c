#pragma once

#include "app/open_pipeline.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

/// Files that later starts hand to the window, read as their open will read them (ReadAhead) on a
/// thread of their own, one at a time, so that the window goes on answering while a large survey
/// is read and the later start hears the verdict; each reading is kept until the window opens its
/// file and takes it, so that the file is read once.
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

private:
    QThreadPool pool_;
    std::vector<std::unique_ptr<TextReadAhead>> read_;
};

} // namespace qv
