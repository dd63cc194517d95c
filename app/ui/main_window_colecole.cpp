// "Cole-cole inversion" of the "Time lapse" menu: Cole-Cole models of every cell from the IP
// channel models. The fits run on worker threads while a modal progress dialog, which blocks the
// other commands, shows how far they are and offers Cancel; a cancelled run leaves the previous
// Cole-Cole models as they were. A run that cannot be made says why; the end of a run counts the
// cells left without value and the fits held at a bound.

#include "app/ui/main_window.h"
#include "app/ui/user_prompts.h"
#include "ip/cole_cole.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <optional>
#include <thread>

namespace qv {

namespace {

QString progressText(int percent) { return QStringLiteral("Deconvolution %1 %").arg(percent); }

/// Hands the workers' progress to the dialog on the user-interface thread; Cancel is a flag the
/// workers read.
class DialogProgress : public DeconvolutionProgress {
public:
    explicit DialogProgress(QProgressDialog& dialog) : dialog_(dialog) {}
    void progress(int percent) override {
        QProgressDialog* dialog = &dialog_;
        QMetaObject::invokeMethod(
            dialog,
            [dialog, percent] {
                dialog->setValue(percent);
                dialog->setLabelText(progressText(percent));
            },
            Qt::QueuedConnection);
    }
    bool cancelled() const override { return cancel.load(); }
    std::atomic<bool> cancel{false};

private:
    QProgressDialog& dialog_;
};

} // namespace

void TripMainForm::createColeColeCommand() {
    Colecoleinversion1 = Timelapse1->addAction("Cole-cole inversion");
    Colecoleinversion1->setObjectName("Colecoleinversion1");
    connect(Colecoleinversion1, &QAction::triggered, this, &TripMainForm::Colecoleinversion1Click);
    connect(Timelapse1, &QMenu::aboutToShow, this, &TripMainForm::imelapse1Click);
    imelapse1Click();
}

void TripMainForm::imelapse1Click() {
    const auto& channels = appState_.survey.Channels;
    Colecoleinversion1->setVisible(appState_.model.CurParam == ParamIp && channels.size() > 1 &&
                                   channels.front().kind > ChannelResistance);
}

void TripMainForm::Colecoleinversion1Click() {
    if (CalculationRunning() || timeLapseRunning_) return;
    const ColeColeLimits limits{appState_.calculation.MinParam[ParamIp], appState_.calculation.MaxParam[ParamIp]};
    if (const std::string why = CheckColeColeLimits(limits); !why.empty()) {
        prompts_->showMessage(QString::fromStdString(why));
        return;
    }
    DeconvolutionJob job = PrepareDeconvolution(appState_.survey, appState_.model);
    if (job.status != DeconvolutionJob::Status::ready) {
        // Too few channels, channels without a model (a time-lapse run stopped part-way) or with
        // one of another mesh, or a time or frequency missing (the fit would take logarithms of
        // zero): the user learns which, instead of a command that seems to do nothing.
        if (!job.message.empty()) prompts_->showMessage(QString::fromStdString(job.message));
        return;
    }

    QProgressDialog dialog(progressText(0), "Cancel", 0, 100, this);
    dialog.setObjectName("DeconvolutionProgress");
    dialog.setWindowTitle("Cole-cole inversion");
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setMinimumDuration(0);
    DialogProgress progress(dialog);
    connect(&dialog, &QProgressDialog::canceled, &dialog, [&progress] { progress.cancel = true; });
    StatusProgress()->setValue(0);

    std::optional<std::array<arararofdoubleM, 3>> result;
    DeconvolutionTally tally;
    std::thread worker;
    const int threads = deconvolutionThreads;
    // The workers start once the dialog runs, so that nothing can finish before it is there.
    QTimer::singleShot(0, &dialog, [&] {
        if (deconvolutionShown) deconvolutionShown(dialog);
        worker = std::thread([&, threads] {
            result = DeconvolveChannelModels(job, limits, threads, &progress, &tally);
            QMetaObject::invokeMethod(&dialog, [&dialog] { dialog.done(0); }, Qt::QueuedConnection);
        });
    });
    dialog.exec();
    // Cancel closes the dialog at once; the workers stop after the cell each has in hand.
    progress.cancel = dialog.wasCanceled() || progress.cancel.load();
    if (worker.joinable()) worker.join();
    StatusProgress()->setValue(0);
    if (!result) {
        StatusPanel(7)->setText("Deconvolution cancelled");
        return;
    }
    appState_.survey.ExtraModels = std::move(*result);
    MarkColeCole(resultMarks_, marksNow(false));
    const QString summary = QString::fromStdString(DeconvolutionSummary(tally, limits));
    StatusPanel(7)->setText(summary);
    MarkProjectChanged();
    // Cells without value and fits held at a bound show in the maps as gaps and as cells of the
    // bound's colour; the message says why before the user finds them there.
    if (tally.noValue > 0 || tally.onBound > 0) prompts_->showMessage(summary);
}

} // namespace qv
