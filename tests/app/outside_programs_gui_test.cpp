// "Draw to surfer", "Draw to voxler", "Export line to w2d" and "Save 3D image" reached from the main
// window on the example survey: the files land in the chosen export folder, a script runner starts
// only when the settings name an existing program (with "-x" and the script), folder names cannot
// change what a script does, the line file reads back, and the picture shows what the screen shows.
#include "tests/app/main_window_fixture.h"

#include "app/data_views.h"
#include "app/ui/surfer_slices_dialog.h"
#include "core/min_max_dialog.h"
#include "core/number_text.h"
#include "import/text_data_reader.h"
#include "tests/survey/reader_test_support.h"
#include "view3d/ui/chart3d.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace qv::test {
namespace {


/// Answers "Image sizes" with fixed sizes (or Cancel) and keeps the proposed texts.
class SizeAnswer : public InputDialogUi {
public:
    bool runInputDialog(const std::string& caption, std::vector<InputDialogField>& fields) override {
        this->caption = caption;
        proposed.clear();
        for (InputDialogField& f : fields) {
            proposed.push_back(f.text);
            f.text = f.label == "Width" ? width : height;
        }
        return ok;
    }
    std::string caption, width, height;
    std::vector<std::string> proposed;
    bool ok = true;
};

class OutsideProgramsTest : public MainWindowTest {
protected:
    std::unique_ptr<TripMainForm> opened() {
        auto w = makeWindow();
        EXPECT_TRUE(w->OpenDataFiles({Example}));
        EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
        hook(*w);
        return w;
    }
    /// The export folder and the program starts of `w` go to this test.
    void hook(TripMainForm& w) {
        w.exportFolderDialog = [this](const QString&, const QString&) { return folder_; };
        w.startOutsideProgram = [this](const QString& program, const QStringList& arguments) {
            started_ << program;
            arguments_ = arguments;
            return true;
        };
    }
    QString makeFolder(const QString& name) {
        QDir(home_.path()).mkpath(name);
        return home_.filePath(name);
    }
    /// An executable file standing in for a script runner (never run: the start is faked).
    QString fakeRunner(const QString& name) {
        const QString path = writeFile(home_.filePath(name), "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    /// Answers the slice dialog once it shows: 3D or not, three slices, "Build".
    void answerSliceDialog(TripMainForm& w, bool threeD, bool fromSurface) {
        auto* timer = new QTimer(&w);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, &w, [&w, timer, threeD, fromSurface] {
            Tsrffrm* d = w.srffrm();
            if (!d->isVisible()) return;
            timer->deleteLater();
            d->CheckBox1->setChecked(threeD);
            d->CheckBox2->setChecked(fromSurface);
            d->SpinEdit3->setValue(3);
            d->SpinEdit3->setValue(4); // a change recomputes the proposed depths
            d->Button1->click();
        });
        timer->start();
    }

    QString folder_;
    QStringList started_;
    QStringList arguments_;
};

TEST_F(OutsideProgramsTest, DrawToSurferWritesTheFilesAndStartsOnlyAnExistingRunner) {
    auto w = opened();
    folder_ = makeFolder("exports");
    const QDir dir(folder_);

    // 2D, absolute depths: four maps from the top down; no runner is set up, so a message names
    // the folder and the script and nothing starts.
    answerSliceDialog(*w, false, false);
    trigger(*w, "Drawtosurfer1");
    EXPECT_EQ(w->srffrm()->windowTitle(), "Set depths ");
    for (const char* name : {"tmp.bas", "cont.lvl", "data0.dat1", "data0.dat2", "data3.dat1", "data3.dat2"})
        EXPECT_TRUE(dir.exists(name)) << name;
    EXPECT_FALSE(dir.exists("box.dat"));
    EXPECT_TRUE(started_.isEmpty());
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains(folder_)) << prompts_.messages[0].toStdString();
    EXPECT_TRUE(prompts_.messages[0].contains("tmp.bas"));
    EXPECT_EQ(w->settings().SurferFolder, folder_);
    const QByteArray script = contents(dir.filePath("tmp.bas"));
    EXPECT_TRUE(script.contains(QString("DataFile:=\"%1/data0.dat2\"").arg(folder_).toUtf8()));
    EXPECT_TRUE(script.endsWith("End Sub\r\n"));
    // The map names run from the highest slice down.
    arofdoubleM names;
    for (const QByteArray& line : script.split('\n'))
        if (line.startsWith("map.Name=\"Slice ")) names.push_back(ParseDoubles(line.mid(16).chopped(2).toStdString()).at(0));
    ASSERT_EQ(names.size(), 4u);
    EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend())) << names[0] << " " << names[3];

    // 3D with an existing runner: the fence files, and the runner gets "-x" and the script.
    prompts_.messages.clear();
    w->settings().SurferPath = fakeRunner("scripter");
    answerSliceDialog(*w, true, true);
    trigger(*w, "Drawtosurfer1");
    EXPECT_TRUE(dir.exists("box.dat"));
    EXPECT_TRUE(contents(dir.filePath("tmp.bas")).contains("Plot1.Selection.stackmaps"));
    EXPECT_EQ(started_, QStringList{w->settings().SurferPath});
    EXPECT_EQ(arguments_, (QStringList{"-x", folder_ + "/tmp.bas"}));
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();

    // Cancelling the folder ends the command without files.
    QFile::remove(dir.filePath("tmp.bas"));
    folder_.clear();
    answerSliceDialog(*w, false, true);
    trigger(*w, "Drawtosurfer1");
    EXPECT_FALSE(dir.exists("tmp.bas"));
    EXPECT_EQ(started_.size(), 1);
}

TEST_F(OutsideProgramsTest, DrawToVoxlerNeedsAMeshAndNamesItsFilesSafely) {
    // Without a mesh nothing happens: no folder is asked.
    auto empty = makeWindow();
    int asked = 0;
    empty->exportFolderDialog = [&](const QString&, const QString&) {
        ++asked;
        return QString();
    };
    trigger(*empty, "Drawtovoxler1");
    trigger(*empty, "Drawtosurfer1");
    EXPECT_EQ(asked, 0);

    auto w = opened();
    folder_ = makeFolder("vox");
    w->settings().VoxlerPath = fakeRunner("voxler");
    trigger(*w, "Drawtovoxler1");
    const QDir dir(folder_);
    for (const char* name : {"voxout.dat", "bla.dat", "voxout.bas", "survey.dat"}) EXPECT_TRUE(dir.exists(name)) << name;
    EXPECT_EQ(arguments_, (QStringList{"-x", folder_ + "/voxout.bas"}));
    const QByteArray points = contents(dir.filePath("voxout.dat"));
    const std::size_t nodes = [&] {
        const auto& n = w->appState().model.ModelNodes;
        return n.size() * n[0].size() * n[0][0].size();
    }();
    EXPECT_EQ(static_cast<std::size_t>(points.count('\n')), 1 + nodes);

    // A folder with a double quote: doubled in every string of both scripts.
    folder_ = makeFolder("a\"b");
    trigger(*w, "Drawtovoxler1");
    const QByteArray quoted = contents(QDir(folder_).filePath("voxout.bas"));
    EXPECT_TRUE(quoted.contains("a\"\"b/voxout.dat\"")) << quoted.left(2000).toStdString();
    EXPECT_FALSE(quoted.contains("a\"b/"));
    answerSliceDialog(*w, false, false);
    trigger(*w, "Drawtosurfer1");
    const QByteArray surfer = contents(QDir(folder_).filePath("tmp.bas"));
    EXPECT_TRUE(surfer.contains("a\"\"b/cont.lvl\"")) << surfer.left(2000).toStdString();
    EXPECT_FALSE(surfer.contains("a\"b/"));

    // A folder with a line break is refused with a message; nothing is written or started.
    started_.clear();
    prompts_.messages.clear();
    folder_ = makeFolder("line\nbreak");
    trigger(*w, "Drawtovoxler1");
    EXPECT_FALSE(QDir(folder_).exists("voxout.bas"));
    EXPECT_TRUE(started_.isEmpty());
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains("line break"));

    // The Windows path of the export folder, set in its menu item, names the files in the script
    // and the script for the runner.
    prompts_.messages.clear();
    prompts_.textAnswer = "Z:\\share\\exports";
    trigger(*w, "Windowspathoftheexportfolder1");
    EXPECT_EQ(w->settings().ExportWindowsPath, "Z:\\share\\exports");
    folder_ = makeFolder("vox");
    trigger(*w, "Drawtovoxler1");
    EXPECT_TRUE(contents(QDir(folder_).filePath("voxout.bas")).contains("\"Z:\\share\\exports\\bla.dat\""));
    EXPECT_EQ(arguments_, (QStringList{"-x", "Z:\\share\\exports\\voxout.bas"}));
}

TEST_F(OutsideProgramsTest, LineExportReadsBackAndIsRefusedOnABoreholeSurvey) {
    auto w = opened();
    const SurveyState& survey = w->appState().survey;
    const int line = w->appState().project.ActiveLineIndex;
    ASSERT_TRUE(IsStructuredLine(survey, line));
    QStringList titles;
    w->modelFileDialog = [&](const QString& title, const QString&) {
        titles << title;
        return home_.filePath(titles.size() == 1 ? "observed.txt" : "calculated.w2d");
    };
    // Observed, then calculated.
    prompts_.answers = {UserPrompts::Answer::Yes, UserPrompts::Answer::No};
    trigger(*w, "Exportlinetow2d1");
    trigger(*w, "Exportlinetow2d1");
    EXPECT_EQ(titles, (QStringList{"Export line to w2d", "Export line to w2d"}));
    EXPECT_EQ(prompts_.questions, (QStringList{"Would you like to save observed data?", "Would you like to save observed data?"}));

    std::vector<const datrec*> data;
    std::vector<const source*> sources;
    const std::int32_t lineId = ActiveLineId(survey, line);
    for (const source& s : survey.Sources)
        for (const datrec& d : s.data)
            if (d.line == lineId) {
                data.push_back(&d);
                sources.push_back(&s);
            }
    ASSERT_FALSE(data.empty());
    for (const char* name : {"observed.w2d", "calculated.w2d"}) {
        SCOPED_TRACE(name);
        const bool observed = std::string(name) == "observed.w2d";
        SurveyState read;
        MeshState mesh;
        NoQuestions ui;
        const TextReadResult r = ReadTextData({home_.filePath(name).toStdString()}, {}, ui, read, mesh);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(read.RawRows.size(), data.size());
        for (std::size_t n = 0; n < data.size(); ++n) {
            const arofdoubleM& row = read.RawRows[n];
            const std::int32_t electrodes[4] = {sources[n]->a, sources[n]->b, data[n]->m, data[n]->n};
            const int columns[4] = {rawcol::A, rawcol::B, rawcol::M, rawcol::N};
            for (int e = 0; e < 4; ++e) {
                if (electrodes[e] < 0)
                    EXPECT_TRUE(isNoValue(row[columns[e] + rawcol::X]));
                else
                    EXPECT_NEAR(row[columns[e] + rawcol::X], survey.Electrodes[electrodes[e]].linePos, 1e-9);
            }
            const double resistance = std::fabs(observed ? data[n]->obsRes : data[n]->calcRes);
            EXPECT_EQ(row[rawcol::Res], TextToFloatChecked(FloatToTextDigits(resistance, 1, 1), false, 0, 0)) << n;
        }
    }

    // A borehole survey: nothing is asked or written.
    w->appState().mesh.BoreholeSurvey = 1;
    trigger(*w, "Exportlinetow2d1");
    EXPECT_EQ(titles.size(), 2);
}

/// The box around the model's colour pixels of a picture file as python3-pil reads it: width,
/// height and left, top, right, bottom; empty when the reader is not installed.
std::vector<int> modelBox(const QString& file, const QString& home) {
    constexpr const char* Python = "/usr/bin/python3";
    if (std::system((std::string(Python) + " -c 'import PIL' >/dev/null 2>&1").c_str()) != 0) return {};
    const QString script = QDir(home).filePath("box.py");
    QFile s(script);
    s.open(QIODevice::WriteOnly);
    // Colour pixels: the walls, axes and labels are grey or black. A column or row counts when it
    // holds a few of them: a lone pixel where a cut plane's edge meets the model's outline is a
    // rasterisation speck, not the model's extent.
    s.write("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
            "w, h = im.size\npx = im.load()\ncols = [0] * w\nrows = [0] * h\n"
            "for y in range(h):\n    for x in range(w):\n        c = px[x, y]\n"
            "        if max(c) - min(c) > 60:\n            cols[x] += 1; rows[y] += 1\n"
            "xs = [x for x in range(w) if cols[x] >= 3]\nys = [y for y in range(h) if rows[y] >= 3]\n"
            "print(w, h, min(xs), min(ys), max(xs), max(ys))\n");
    s.close();
    const std::string command = std::string(Python) + " '" + script.toStdString() + "' '" + file.toStdString() + "'";
    std::vector<int> out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        int v;
        while (std::fscanf(pipe, "%d", &v) == 1) out.push_back(v);
        pclose(pipe);
    }
    return out;
}

TEST_F(OutsideProgramsTest, Save3DImageAtTwiceTheSizeShowsWhatTheScreenShows) {
    auto w = openedWindow(Example);
    hook(*w);
    Chart3D& chart = w->View3DChart();
    QTRY_VERIFY(chart.paintCount() > 0);
    const int zoom = chart.Zoom();
    const QString screen = home_.filePath("screen.bmp");
    ASSERT_TRUE(chart.renderToImage(chart.width(), chart.height()).save(screen, "BMP"));

    SizeAnswer sizes;
    sizes.width = std::to_string(2 * chart.width());
    sizes.height = std::to_string(2 * chart.height());
    w->imageSizeDialog = &sizes;
    w->modelFileDialog = [&](const QString& title, const QString& filter) {
        EXPECT_EQ(title, "Save 3D image");
        EXPECT_EQ(filter, "Bitmap files (*.bmp)");
        return home_.filePath("picture.png");
    };
    trigger(*w, "Save3Dimage1");
    EXPECT_EQ(sizes.caption, "Image sizes");
    EXPECT_EQ(sizes.proposed, (std::vector<std::string>{std::to_string(chart.width()), std::to_string(chart.height())}));
    EXPECT_EQ(chart.Zoom(), zoom);
    const QString picture = home_.filePath("picture.bmp");
    ASSERT_TRUE(QFile::exists(picture));
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();

    const std::vector<int> shown = modelBox(screen, home_.path()), saved = modelBox(picture, home_.path());
    if (saved.empty()) GTEST_SKIP() << "python3-pil is not installed";
    ASSERT_EQ(saved.size(), 6u);
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(saved[0], 2 * chart.width());
    EXPECT_EQ(saved[1], 2 * chart.height());
    for (int e = 2; e < 6; ++e) EXPECT_NEAR(saved[e], 2 * shown[e], 2) << e;

    // Cancelling the sizes writes nothing.
    QFile::remove(picture);
    sizes.ok = false;
    trigger(*w, "Save3Dimage1");
    EXPECT_FALSE(QFile::exists(picture));
}

} // namespace
} // namespace qv::test
