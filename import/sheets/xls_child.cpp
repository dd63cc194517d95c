#include "import/sheets/xls_child.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <mutex>

namespace qv {

namespace {

/// The program set by SetXlsReaderProgram; a function's static, so that it may be set while
/// other files' statics are made.
struct ProgramChoice {
    std::mutex mutex;
    std::string program;
};
ProgramChoice& programChoice() {
    static ProgramChoice choice;
    return choice;
}

std::string fileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

} // namespace

std::string XlsReaderProgram() {
    {
        ProgramChoice& choice = programChoice();
        const std::lock_guard lock(choice.mutex);
        if (!choice.program.empty()) return choice.program;
    }
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("quarvelin-xls") : (self.parent_path() / "quarvelin-xls").string();
}

void SetXlsReaderProgram(std::string program) {
    ProgramChoice& choice = programChoice();
    const std::lock_guard lock(choice.mutex);
    choice.program = std::move(program);
}

TableLoad ReadXlsTable(const std::string& path) {
    TableLoad refused;
    auto refuse = [&](const std::string& reason) {
        refused.error = importRefusal(fileNameOf(path), reason);
        return refused;
    };
    QProcess child;
    child.setProgram(QString::fromStdString(XlsReaderProgram()));
    child.setArguments({QString::fromStdString(path)});
    // The child's own complaints (a sanitizer's report, a library's warning) stay visible on ours.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted())
        return refuse("the .xls reader " + XlsReaderProgram() + " cannot be started (" + child.errorString().toStdString() + ")");
    QByteArray stream;
    QDeadlineTimer deadline(XlsReaderTimeoutMs);
    bool tooLarge = false, late = false;
    while (child.state() != QProcess::NotRunning) {
        if (!child.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0))) &&
            child.state() != QProcess::NotRunning && deadline.hasExpired()) {
            late = true;
            break;
        }
        stream += child.readAllStandardOutput();
        if (static_cast<std::size_t>(stream.size()) > MaxXlsStreamBytes) {
            tooLarge = true;
            break;
        }
    }
    if (late || tooLarge) {
        child.kill();
        child.waitForFinished();
        return refuse(late ? "the .xls reader did not finish within " + std::to_string(XlsReaderTimeoutMs / 1000) + " s"
                           : "its first sheet is larger than " + std::to_string(MaxXlsStreamBytes >> 20) + " MB of text");
    }
    child.waitForFinished();
    stream += child.readAllStandardOutput();
    TableLoad load;
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        !DecodeTableStream(std::string_view(stream.constData(), static_cast<std::size_t>(stream.size())), load))
        return refuse("the .xls reader failed on it, so the workbook is damaged; save it again from the "
                      "spreadsheet program or as .xlsx or .csv");
    return load;
}

} // namespace qv
