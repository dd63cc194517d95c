/*
 * Runs a search on a worker thread while a nested event loop keeps the calling thread answering;
 * progress is posted back as label text, and the call returns once the worker has ended.
 */
#include "meshui/ui/node_search_runner.h"

#include "core/number_text.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QThread>

namespace qv {

void RunNodeSearch(QWidget* window, QLabel* label, const std::function<void(const NodeSearchProgress&)>& search) {
    QPointer<QLabel> target(label);
    const NodeSearchProgress progress = [target](int done, int total) {
        const QString text = QString::fromStdString(FloatToTextDigits(100.0 * done / total, 0, 1)) + "% done";
        QMetaObject::invokeMethod(
            qApp, [target, text] { if (target) target->setText(text); }, Qt::QueuedConnection);
    };
    window->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    QThread* worker = QThread::create([&search, &progress] { search(progress); });
    // The loop lives in the calling thread, so quit arrives there as a queued event and a search
    // that ends before exec() still ends the loop.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    QApplication::restoreOverrideCursor();
    window->setEnabled(true);
}

} // namespace qv
