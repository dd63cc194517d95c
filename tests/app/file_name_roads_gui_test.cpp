// Guards the file dialogs of the mesh constructor, the model files, the pictures, the boreholes and
// the project against names that are no text. Qt shows "c_\xff.txt" as "c_\uFFFD.txt" (and lists it
// only where a file of that name exists too) and gives its name back in the U+FFFD spelling: the
// commands wrote the namesake "c_\xef\xbf\xbd.txt" instead of the file the user chose, or read it.
// Each road, worked through its dialog as a user does, writes or reads the file of the 0xFF name,
// asking which file is meant, and leaves the namesake as it was or makes none.
#include "tests/app/main_window_fixture.h"

#include "app/ui/main_window.h"
#include "core/min_max_dialog.h"
#include "core/project_file.h"
#include "export/electrode_coords.h"
#include "export/model_files.h"
#include "layout/boreholes.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "platform/file_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace qv::test {
namespace {

const std::string Namesake = "\xef\xbf\xbd";

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Works the windows a command shows as a user does: in its file dialog, goes to `folder`, then
/// either clicks the row shown as `row` or types `typed` into the name box, and presses the
/// dialog's button; answers Yes when Qt asks whether to replace a file; in a window that asks
/// which file is meant, picks `pick`. What such a window asked is kept. A click that may open another
/// modal window comes after the tick (Qt holds a timer while its tick runs, also in a modal loop).
class DialogUser {
public:
    DialogUser(QString folder, QString row, QString typed, QString pick)
        : folder_(std::move(folder)), row_(std::move(row)), typed_(std::move(typed)), pick_(std::move(pick)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { act(); });
        timer_.start();
    }
    QStringList asked; ///< each list window's question followed by its items

private:
    void act() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) return workFileDialog(*dialog);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) clickLater(yes);
            return;
        }
        if (auto* list = qobject_cast<QInputDialog*>(modal)) {
            if (list == answered_) return;
            answered_ = list;
            auto* combo = list->findChild<QComboBox*>();
            asked << list->findChild<QLabel*>()->text();
            for (int k = 0; combo && k < combo->count(); ++k) asked << combo->itemText(k);
            if (combo) combo->setCurrentIndex(combo->findText(pick_));
            clickLater(list->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
        }
    }
    void workFileDialog(QFileDialog& dialog) {
        if (&dialog == worked_) return;
        if (QFileInfo(dialog.directory().absolutePath()) != QFileInfo(folder_)) {
            dialog.setDirectory(folder_);
            return;
        }
        auto* box = dialog.findChild<QDialogButtonBox*>();
        QAbstractButton* accept = box->button(QDialogButtonBox::Save) ? box->button(QDialogButtonBox::Save)
                                                                      : box->button(QDialogButtonBox::Open);
        if (!typed_.isEmpty()) {
            auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
            name->selectAll();
            // QTest types plain ASCII only; U+FFFD comes as a key with its text, as from an input method.
            for (const QChar c : typed_)
                QTest::sendKeyEvent(QTest::Click, name, c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown,
                                    QString(c), Qt::NoModifier);
        } else {
            auto* list = dialog.findChild<QListView*>("listView");
            auto* files = dialog.findChild<QFileSystemModel*>();
            const QModelIndex row = files->index(QDir(folder_).filePath(row_));
            if (!row.isValid() || list->visualRect(row).isEmpty()) return;
            clickOn(list->viewport(), list->visualRect(row).center());
        }
        worked_ = &dialog;
        clickLater(accept);
    }
    static void clickLater(QAbstractButton* button) {
        QTimer::singleShot(0, button, [button] { clickOn(button, button->rect().center()); });
    }

    QString folder_, row_, typed_, pick_;
    QTimer timer_;
    QPointer<QFileDialog> worked_;
    QPointer<QInputDialog> answered_;
};

/// A road: the command, the extension of its file, and what it makes of the file: for a file it
/// writes, a check of the bytes written; for a file it reads, the bytes to read and a check of the
/// window after reading them.
struct Road {
    const char* name;
    const char* extension;
    FileUse use;
    bool asksInTheWindow; ///< the main window asks which file; else a list window over the command's own
    std::function<void(TripMainForm&)> command;
    std::function<std::string(TripMainForm&)> readable;
    std::function<void(TripMainForm&, const std::string& bytes)> check;
};

class FileNameRoadsTest : public MainWindowTest {
protected:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    }
    std::string folder() const { return QFile::encodeName(home_.filePath("roads")).toStdString(); }
};

TEST_F(FileNameRoadsTest, EveryRoadWritesAndReadsTheFileOfTheNameNotItsNamesake) {
    auto w = makeWindow();
    w->resize(1400, 1000);
    w->show();
    ASSERT_TRUE(waitForExposed(w.get()));
    ASSERT_TRUE(w->OpenDataFiles({Example}));
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    const auto trigger = [](QObject& owner, const char* item) {
        auto* action = owner.findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    };
    Tmshfrm& mesh = *w->mshfrm();
    class Sizes : public InputDialogUi {
        bool runInputDialog(const std::string&, std::vector<InputDialogField>& fields) override {
            for (InputDialogField& f : fields) f.text = "200";
            return true;
        }
    } sizes;
    w->imageSizeDialog = &sizes;
    const std::size_t electrodes = w->appState().survey.Electrodes.size();
    const ModelState model = w->appState().model;

    const Road roads[] = {
        {"Save topography", "txt", FileUse::Write, false,
         [&](TripMainForm& window) {
             window.appState().mesh.TopoPoints = {{0, 0, -1, 0, 0}, {1, 0, -2, 0, 0}};
             trigger(mesh, "Savetopography1");
         },
         nullptr,
         [](TripMainForm&, const std::string& bytes) {
             EXPECT_EQ(bytes.substr(0, bytes.find('\n')),
                       " 0.00000000000000E+0000  0.00000000000000E+0000  1.00000000000000E+0000");
         }},
        {"Export coordinates", "txt", FileUse::Write, false, [&](TripMainForm&) { trigger(mesh, "Exportcoordinates1"); },
         nullptr,
         [&](TripMainForm&, const std::string& bytes) {
             EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<std::ptrdiff_t>(1 + electrodes));
         }},
        {"Import coordinates", "txt", FileUse::Read, false, [&](TripMainForm&) { trigger(mesh, "Importcoordinates1"); },
         [&](TripMainForm& window) {
             const std::string file = home_.filePath("coordinates.txt").toStdString();
             EXPECT_TRUE(qv::ExportElectrodeCoords(file, window.appState().survey).written);
             return contentsOf(file);
         },
         [](TripMainForm&, const std::string&) {}},
        {"Export mod3d", "mod3d", FileUse::Write, true, [&](TripMainForm& window) { trigger(window, "Exportmod3d1"); },
         nullptr,
         [&](TripMainForm&, const std::string& bytes) {
             ModelFile read;
             std::string message;
             ASSERT_TRUE(ReadModelFile(bytes, ModelFileKind::Mod3d, "m", read, message)) << message;
             EXPECT_EQ(read.nx, static_cast<int>(model.ModelNodes.size()));
             EXPECT_EQ(read.params[0].values[0][0], model.ParamModel[0][0][0][0]);
         }},
        {"Build-in mod3d", "mod3d", FileUse::Read, true,
         [&](TripMainForm& window) {
             prompts_.answers = {UserPrompts::Answer::Yes}; // "Dimensions fits, buid in as is?"
             trigger(window, "Importmod3d1");
         },
         [&](TripMainForm& window) {
             // The model doubled, so that the import shows.
             ModelState doubled = model;
             for (auto& plane : doubled.ParamModel[0])
                 for (auto& column : plane)
                     for (double& v : column) v *= 2;
             const std::string file = home_.filePath("doubled.mod3d").toStdString();
             EXPECT_TRUE(WriteMod3d(file, doubled, window.appState().mesh).written);
             return contentsOf(file);
         },
         [&](TripMainForm& window, const std::string&) {
             EXPECT_NEAR(window.appState().model.ParamModel[0][0][0][0], 2 * model.ParamModel[0][0][0][0],
                         1e-6 * model.ParamModel[0][0][0][0]);
         }},
        {"Load borehole data", "crt", FileUse::Read, true, [&](TripMainForm& window) { trigger(window, "Loadboreholedata1"); },
         [&](TripMainForm&) {
             carotagedata hole;
             hole.kind = 2;
             hole.depths = {4, 10};
             hole.thick = {4, 6};
             hole.colors = {1, 2};
             hole.patterns = {0, 0};
             hole.names = {"sand", "clay"};
             hole.curve = {{0, 0}, {4, 0}, {4, 0}, {10, 0}};
             arcar holes{hole, hole};
             const std::string file = home_.filePath("holes.crt").toStdString();
             EXPECT_TRUE(SaveCarotageFile(file, holes));
             return contentsOf(file);
         },
         [](TripMainForm& window, const std::string&) { EXPECT_EQ(window.appState().project.Boreholes.size(), 2u); }},
        {"Save 3D image", "bmp", FileUse::Write, true, [&](TripMainForm& window) { trigger(window, "Save3Dimage1"); },
         nullptr, [](TripMainForm&, const std::string& bytes) { EXPECT_EQ(bytes.substr(0, 2), "BM"); }},
        {"Save data", "w3d", FileUse::Write, true, [&](TripMainForm& window) { trigger(window, "Savefile1"); }, nullptr,
         [&](TripMainForm&, const std::string& bytes) {
             ProjectParts parts;
             ProjectLoadInfo info;
             ASSERT_TRUE(readProjectBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), parts, info));
             EXPECT_EQ(parts.survey.Electrodes.size(), electrodes);
         }},
    };

    const std::string namesakeWords = "the namesake's own words\n", oldWords = "to be replaced\n";
    for (const Road& road : roads) {
        // Written files: one beside its namesake, picked in the one row the dialog shows for
        // both; or the name typed with U+FFFD where only the file of 0xFF is there. Read files:
        // beside a namesake that is no such file.
        for (const bool typed : road.use == FileUse::Write ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
            SCOPED_TRACE(std::string(road.name) + (typed ? ", typed" : ", picked"));
            std::filesystem::remove_all(folder());
            std::filesystem::create_directories(folder());
            const std::string good = folder() + "/c_\xff." + road.extension;
            const std::string namesake = folder() + "/c_" + Namesake + "." + road.extension;
            const std::string readable = road.readable ? road.readable(*w) : oldWords;
            std::ofstream(good, std::ios::binary) << readable;
            if (!typed) std::ofstream(namesake, std::ios::binary) << namesakeWords;
            prompts_.messages.clear();
            prompts_.questions.clear();
            const QString shownGood = shownFileName(fileNameFromNative(good));
            prompts_.choose = [&](const QStringList& items) -> std::optional<int> {
                return static_cast<int>(items.indexOf(shownGood));
            };
            const QString shown = QString::fromStdString("c_" + Namesake + "." + road.extension);
            DialogUser user(home_.filePath("roads"), typed ? QString() : shown, typed ? shown : QString(), shownGood);
            road.command(*w);

            // Asked which file: the 0xFF one and its namesake, present or to be made.
            const QStringList items = road.asksInTheWindow ? prompts_.lastChoiceItems : user.asked.mid(1);
            EXPECT_EQ(items.size(), 2) << items.join('|').toStdString();
            EXPECT_TRUE(items.contains(shownGood)) << items.join('|').toStdString();
            prompts_.lastChoiceItems.clear();
            EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();

            const std::string bytes = contentsOf(good);
            if (road.use == FileUse::Write) EXPECT_NE(bytes, oldWords) << "the chosen file was not written";
            road.check(*w, bytes);
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder())) names.insert(entry.path().native());
            EXPECT_EQ(names, typed ? std::set<std::string>{good} : (std::set<std::string>{good, namesake}));
            if (!typed) EXPECT_EQ(contentsOf(namesake), namesakeWords) << "the namesake was changed";
        }
    }
    w->MarkProjectSaved();
}

} // namespace
} // namespace qv::test
