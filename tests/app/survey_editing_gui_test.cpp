// The survey editing commands reached from the main window's menus: "Channels" on the real
// 20-window Syscal export with "Delete unchecked" and the channel combo (which keeps naming the
// active channel, checked against the file's own windows), the cursor value each model parameter
// paints with on that export, "Edit remote electrodes"
// and "Remote to infinite " on a pole-dipole line (factors checked against the formula written
// out here), "Remove masked records", "EM coupling removal" on the example survey, "Copy calc to
// measured", and the menu items shown and hidden by their rules.
#include "app/open_filters.h"
#include "app/ui/main_window.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/qt_color.h"
#include "qc/ui/channels_dialog.h"
#include "qc/ui/remote_electrodes_dialog.h"
#include "tests/app/grid_survey_text.h"
#include "tests/support/event_settle.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/syscal_windows.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QMenu>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QToolBar>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace qv::test {
namespace {

/// A line of electrodes 2 m apart measured pole-dipole with B far out at x = -500 ("*c2x").
QByteArray poleDipoleLine() {
    QByteArray text = "c1x *c2x p1x p2x res\n";
    for (int a = 0; a < 8; ++a)
        for (int n = 1; n <= 3; ++n)
            text += QByteArray::number(2 * a) + " -500 " + QByteArray::number(2 * (a + n)) + " " +
                    QByteArray::number(2 * (a + n + 1)) + " " + QByteArray::number(5.0 / n) + "\n";
    return text;
}

double distance(const elec& p, const elec& q) {
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

/// 2 pi / (1/AM - 1/AN - 1/BM + 1/BN) from the electrodes' positions; an absent electrode adds nothing.
double factorOf(const SurveyState& s, const source& src, const datrec& d) {
    auto term = [&](std::int32_t c, std::int32_t p) {
        return c < 0 || p < 0 ? 0.0 : 1.0 / distance(s.Electrodes[c], s.Electrodes[p]);
    };
    const double sum = term(src.a, d.m) - term(src.a, d.n) - term(src.b, d.m) + term(src.b, d.n);
    return 2.0 * std::numbers::pi / sum;
}

class SurveyEditingTest : public MainWindowTest {
protected:
    std::unique_ptr<TripMainForm> open(const QByteArray& text, const char* name = "survey.w3d") {
        return openedWindow(writeFile(home_.filePath(name), text));
    }
    /// Runs `script` in `dialog` once it shows; a dialog the script leaves open is cancelled.
    static void whenShown(QDialog* dialog, std::function<void()> script, bool* ran) {
        auto* timer = new QTimer(dialog);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, script, ran] {
            if (!dialog->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            *ran = true;
            script();
            if (dialog->isVisible()) dialog->reject();
        });
        timer->start();
    }
    static std::size_t records(const SurveyState& s) {
        std::size_t n = 0;
        for (const source& src : s.Sources) n += src.data.size();
        return n;
    }
    /// A window that opened a copy of the Syscal export `real` from "Open data".
    std::unique_ptr<TripMainForm> openedFromSyscal(const std::string& real) {
        const QString copy = home_.filePath("ip-2d_syscal.csv");
        EXPECT_TRUE(QFile::copy(QString::fromStdString(real), copy));
        auto w = makeWindow();
        w->resize(1400, 1000);
        w->show();
        EXPECT_TRUE(test::waitForExposed(w.get()));
        w->openDialog = [copy](int& filterIndex) {
            filterIndex = openfilter::Syscal;
            return QStringList{copy};
        };
        trigger(*w, "SpeedButton2");
        // The import's one message names what it converted (the signs kept, the chargeability
        // columns); what follows looks at the channels.
        EXPECT_EQ(prompts_.messages.size(), 1) << prompts_.messages.join('|').toStdString();
        prompts_.messages.clear();
        return w;
    }
    /// The channel selector of the main window's toolbar (the setup window has a combo of that name).
    static QComboBox* channelSelector(TripMainForm& w) {
        return w.findChild<QToolBar*>("Panel1")->findChild<QComboBox*>("ComboBox3");
    }
    /// Whether the toolbar offers the selector (it may sit in the toolbar's overflow).
    static bool offered(QComboBox* selector) {
        auto* bar = qobject_cast<QToolBar*>(selector->parentWidget());
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == selector) return a->isVisible();
        return false;
    }
    static QStringList itemTexts(const QComboBox& combo) {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i) out << combo.itemText(i);
        return out;
    }
    /// Picks the item `text` with the arrow keys, as a user on the focused selector.
    static void pickWithKeys(QComboBox* combo, const QString& text) {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < combo->count() && combo->currentText() != text; ++i) QTest::keyClick(combo, Qt::Key_Down);
    }
    /// Clicks the check box of `row` in the "Channels" table.
    static void clickUsedBox(QTableWidget* grid, int row) {
        QTableWidgetItem* item = grid->item(row, 3);
        grid->scrollToItem(item);
        QStyleOptionViewItem option;
        option.initFrom(grid->viewport());
        option.rect = grid->visualItemRect(item);
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        option.checkState = item->checkState();
        option.displayAlignment = Qt::AlignCenter;
        const QPoint at = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid).center();
        QTest::mouseMove(grid->viewport(), at);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    }
    /// "Delete unchecked" from the table's popup, opened with the right button over `row`.
    static void deleteUncheckedFromPopup(Tchfrm& dialog, int row) {
        QTableWidget* grid = dialog.AdvStringGrid1;
        const QPoint at = grid->visualItemRect(grid->item(row, 2)).center();
        QTest::mouseMove(grid->viewport(), at);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &menuEvent);
        ASSERT_TRUE(dialog.PopupMenu1->isVisible());
        const QPoint item = dialog.PopupMenu1->actionGeometry(dialog.Deleteunchecked1).center();
        QTest::mouseMove(dialog.PopupMenu1, item);
        QTest::mouseClick(dialog.PopupMenu1, Qt::LeftButton, {}, item);
    }
    static void pressOk(Tchfrm& dialog) {
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QTest::mouseMove(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    }
    static QStringList captions(QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) out << a->text();
        return out;
    }
};

TEST_F(SurveyEditingTest, MenuItemsAndSwitches) {
    auto w = open(gridSurveyText(6, 4, 2.0));
    QMenu* file = w->findChild<QMenu*>("File1");
    const QStringList fileItems = captions(file);
    const int save = fileItems.indexOf("Save file");
    ASSERT_GE(save, 2);
    EXPECT_EQ(fileItems.mid(save - 2, 2), (QStringList{"Mesh for MN only", "Show data filter"}));
    QMenu* extra = w->findChild<QMenu*>("Extra1");
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(w->findChild<QMenu*>("Options1")->actions().contains(extra->menuAction()));
    for (const char* caption : {"Process repeats", "Remove masked records", "Edit remote electrodes", "Remote to infinite ",
                                "Make all finite", "EM coupling removal", "Copy calc to measured"})
        EXPECT_TRUE(captions(extra).contains(caption)) << caption;
    EXPECT_EQ(w->findChild<QMenu*>("imelapse1")->actions().value(0), w->findChild<QAction*>("Channels1"));

    MainFormState& form = w->appState().form;
    const struct {
        const char* item;
        bool MainFormState::*flag;
    } switches[] = {{"findremoteauto1", &MainFormState::MeshForMNOnly},
                    {"Showdatafilter1", &MainFormState::ShowDataFilter},
                    {"Processrepeats1", &MainFormState::ProcessRepeats}};
    for (const auto& s : switches) {
        QAction* item = w->findChild<QAction*>(s.item);
        ASSERT_TRUE(item && item->isCheckable()) << s.item;
        const bool was = form.*s.flag;
        item->trigger();
        EXPECT_EQ(form.*s.flag, !was) << s.item;
        EXPECT_TRUE(item->isChecked() == !was);
        item->trigger();
        EXPECT_EQ(form.*s.flag, was) << s.item;
    }

    // "Copy calc to measured" only without measured data; "Change array" only for designed data.
    QAction* copy = w->findChild<QAction*>("Copycalctomeasured1");
    emit extra->aboutToShow();
    EXPECT_FALSE(copy->isVisible());
    emit file->aboutToShow();
    EXPECT_FALSE(w->findChild<QAction*>("Changearray1")->isVisible());
    w->appState().project.ObservedPresent = false;
    emit extra->aboutToShow();
    EXPECT_TRUE(copy->isVisible());
    emit file->aboutToShow();
    EXPECT_TRUE(w->findChild<QAction*>("Changearray1")->isVisible());
}

TEST_F(SurveyEditingTest, ChannelsOfARealSyscalExport) {
    const std::string path = std::string(QV_REALDATA_DIR) + "/syscal/ip-2d_syscal.csv";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "../shared/realdata is absent";
    auto w = makeWindow();
    w->resize(1400, 1000);
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    ASSERT_TRUE(w->ImportSyscalFile(QString::fromStdString(path)));
    SurveyState& s = w->appState().survey;
    ASSERT_EQ(s.Channels.size(), 20u);
    ASSERT_EQ(prompts_.messages.size(), 1) << "the import's note";
    prompts_.messages.clear();

    // Cancel leaves everything as it was, whatever was edited.
    bool ran = false;
    whenShown(w->chfrm(), [&] { w->chfrm()->AdvStringGrid1->item(0, 2)->setText("renamed"); }, &ran);
    trigger(*w, "Channels1");
    ASSERT_TRUE(ran);
    EXPECT_NE(s.Channels[0].name, "renamed");

    // An unreadable value is refused with a message and the window stays.
    ran = false;
    bool stayed = false;
    whenShown(w->chfrm(), [&] {
        w->chfrm()->AdvStringGrid1->item(3, 1)->setText("abc");
        w->chfrm()->accept();
        stayed = w->chfrm()->isVisible();
    }, &ran);
    trigger(*w, "Channels1");
    ASSERT_TRUE(ran);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains("Channel 4")) << prompts_.messages[0].toStdString();
    prompts_.messages.clear();

    // Ten channels unchecked and deleted, the rest renamed and taken with OK.
    ran = false;
    QString heading, first, last;
    int rowsAfterDelete = -1;
    whenShown(w->chfrm(), [&] {
        QTableWidget* g = w->chfrm()->AdvStringGrid1;
        heading = g->horizontalHeaderItem(1)->text();
        first = g->item(0, 1)->text();
        last = g->item(19, 1)->text();
        for (int r = 1; r < 20; r += 2) g->item(r, 3)->setCheckState(Qt::Unchecked);
        w->chfrm()->Deleteunchecked1->trigger();
        rowsAfterDelete = g->rowCount();
        g->item(0, 2)->setText("early");
        w->chfrm()->accept();
    }, &ran);
    trigger(*w, "Channels1");
    ASSERT_TRUE(ran);
    EXPECT_EQ(heading, "time, s");
    EXPECT_EQ(first, "0.14");
    EXPECT_EQ(last, "0.90");
    EXPECT_EQ(rowsAfterDelete, 10);
    ASSERT_EQ(s.Channels.size(), 10u);
    EXPECT_NEAR(s.Channels[1].value, 0.22, 1e-9) << "channels 0, 2, 4 ... kept";
    EXPECT_EQ(s.Channels[0].name, "early");
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            ASSERT_EQ(d.chObs.size(), 10u);
            ASSERT_EQ(d.chUse.size(), 10u);
            ASSERT_EQ(d.chWeight.size(), 10u);
        }
    auto* combo = w->findChild<QToolBar*>("Panel1")->findChild<QComboBox*>("ComboBox3");
    ASSERT_EQ(combo->count(), 10);
    EXPECT_EQ(combo->itemText(0).toStdString(), "CH1") << "IP windows keep their numbers in the selector";

    // Switching the channel stores the working values into the old channel and loads the new one.
    datrec& d = s.Sources[0].data[0];
    d.obsIp = 42.5;
    combo->setCurrentIndex(3);
    EXPECT_EQ(d.chObs[0], 42.5);
    EXPECT_EQ(d.obsIp, d.chObs[3]);
    EXPECT_EQ(w->appState().project.ActiveChannelIndex, 3);
    EXPECT_EQ(w->appState().form.CurrentChannel, 3);
    combo->setCurrentIndex(0);
    EXPECT_EQ(d.obsIp, 42.5);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

// Channels listed by name (resistance steps) show a name given in the window.
TEST_F(SurveyEditingTest, RenamedResistanceChannelIsListedUnderItsName) {
    QByteArray text = "time_#chann 1 2\nc1x c2x p1x p2x res res1 res2\n";
    for (const QByteArray& row : wennerIpLine().split('\n').mid(1))
        if (!row.isEmpty()) text += row.left(row.lastIndexOf(' ')) + " 5 6\n";
    auto w = open(text, "steps.w3d");
    ASSERT_EQ(w->appState().survey.Channels.size(), 2u);
    QComboBox* combo = channelSelector(*w);
    ASSERT_TRUE(offered(combo));
    const QStringList before = itemTexts(*combo);
    bool ran = false;
    whenShown(w->chfrm(), [&] {
        w->chfrm()->AdvStringGrid1->item(1, 2)->setText("later");
        pressOk(*w->chfrm());
    }, &ran);
    trigger(*w, "Channels1");
    ASSERT_TRUE(ran);
    EXPECT_EQ(itemTexts(*combo).join('|').toStdString(), (before.first() + "|later").toStdString());
    EXPECT_EQ(combo->currentIndex(), 0);
}

// The selector follows the active channel through "Delete unchecked": a kept channel that moved
// up, and the active channel deleted (the first one takes over). The items keep their "CH" names.
TEST_F(SurveyEditingTest, DeleteUncheckedKeepsTheSelectorOnTheActiveChannel) {
    const std::string real = std::string(QV_REALDATA_DIR) + "/syscal/ip-2d_syscal.csv";
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "../shared/realdata is absent";
    const auto file = syscalWindows(real);
    auto w = openedFromSyscal(real);
    const SurveyState& s = w->appState().survey;
    ASSERT_EQ(s.Channels.size(), 20u) << prompts_.messages.join('|').toStdString();
    trigger(*w, "SpeedButton7");
    ASSERT_EQ(w->appState().model.CurParam, ParamIp);
    QComboBox* combo = channelSelector(*w);
    ASSERT_TRUE(offered(combo));

    std::vector<int> windows; // the file's window of every channel left, from 1
    for (int k = 1; k <= 20; ++k) windows.push_back(k);
    auto names = [&] {
        QStringList out;
        for (std::size_t i = 0; i < windows.size(); ++i) out << QString("CH%1").arg(i + 1);
        return out;
    };
    const struct {
        const char* picked;
        int deletedRow; // from 0
        const char* shown;
        int activeWindow;
    } cases[] = {{"CH5", 2, "CH4", 5}, {"CH3", 2, "CH1", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked);
        ASSERT_EQ(itemTexts(*combo).join(' ').toStdString(), names().join(' ').toStdString());
        pickWithKeys(combo, c.picked);
        ASSERT_EQ(combo->currentText().toStdString(), c.picked);

        bool ran = false;
        whenShown(w->chfrm(), [&] {
            clickUsedBox(w->chfrm()->AdvStringGrid1, c.deletedRow);
            ASSERT_EQ(w->chfrm()->AdvStringGrid1->item(c.deletedRow, 3)->checkState(), Qt::Unchecked);
            deleteUncheckedFromPopup(*w->chfrm(), c.deletedRow);
            pressOk(*w->chfrm());
        }, &ran);
        trigger(*w, "Channels1");
        ASSERT_TRUE(ran);
        windows.erase(windows.begin() + c.deletedRow);
        ASSERT_EQ(s.Channels.size(), windows.size());
        EXPECT_EQ(itemTexts(*combo).join(' ').toStdString(), names().join(' ').toStdString())
            << "one naming before and after the window";
        EXPECT_EQ(combo->currentText().toStdString(), c.shown);
        EXPECT_EQ(combo->currentIndex(), w->appState().project.ActiveChannelIndex);

        // The working values and the drawn section are the file's column of the active window.
        const auto windowOf = [&](const source& src, const datrec& d) {
            auto x = [&](std::int32_t e) { return e >= 0 ? s.Electrodes[e].x : 0.0; };
            const auto row = file.find(electrodeKey(x(src.a), x(src.b), x(d.m), x(d.n)));
            return row == file.end() ? NoValue : row->second[static_cast<std::size_t>(c.activeWindow - 1)];
        };
        std::size_t checked = 0;
        for (const source& src : s.Sources)
            for (const datrec& d : src.data) {
                ASSERT_NEAR(d.obsIp, windowOf(src, d), 1e-12);
                ++checked;
            }
        EXPECT_GT(checked, 300u);
        const PseudoSectionData& drawn = w->PseudoSection(1)->data();
        ASSERT_GT(drawn.PointKeys.size(), 100u);
        for (std::size_t i = 0; i < drawn.PointKeys.size(); ++i) {
            const source& src = s.Sources[drawn.PointKeys[i][0]];
            const double truth = windowOf(src, src.data[drawn.PointKeys[i][1]]);
            // A value on a contour level is drawn a hundred-thousandth off it.
            ASSERT_NEAR(drawn.PointList[i + 1].Value, truth, 1e-5 * std::fabs(truth) + 1e-12) << "point " << i;
        }
    }
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

// In chargeability mode the editing tool paints with a chargeability inside the parameter's
// limits, not with the resistivity cursor value, which waits for resistivity mode.
TEST_F(SurveyEditingTest, EachParameterPaintsWithItsOwnCursorValue) {
    const std::string real = std::string(QV_REALDATA_DIR) + "/syscal/ip-2d_syscal.csv";
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "../shared/realdata is absent";
    auto w = openedFromSyscal(real);
    const ModelState& m = w->appState().model;
    ASSERT_FALSE(w->appState().mesh.XYGrid.empty()) << prompts_.messages.join('|').toStdString();
    TTModelSection2d& section = w->ModelSection2d();
    const ModelSectionData& d = section.data();
    ASSERT_EQ(m.CurParam, ParamResistivity);
    const double resistivityCursor = d.CursorValue;
    ASSERT_EQ(resistivityCursor, m.StartModelValues[ParamResistivity].re) << "the resistivity background";
    ASSERT_GT(resistivityCursor, w->appState().project.MaxParam[ParamIp]) << "no chargeability";

    // A left click with the mouse moved onto cell (i, k) first; the cell's value and drawn colour.
    auto paint = [&](int i, int k) {
        const QPoint at(static_cast<int>(std::lround(section.xAxis->coordToPixel((d.Nodes[i][k].re + d.Nodes[i + 1][k].re) / 2))),
                        static_cast<int>(std::lround(section.yAxis->coordToPixel((d.Nodes[i][k].im + d.Nodes[i][k + 1].im) / 2))));
        QTest::mouseMove(&section, at);
        QTest::mouseClick(&section, Qt::LeftButton, {}, at);
        const double v = d.GetCellValue(i, k);
        EXPECT_EQ(fromQColor(section.renderToImage().pixelColor(at)), d.ValueToColor(v));
        EXPECT_EQ(m.ParamModel[m.CurParam][i][m.PlaneRow][k], v) << "the model has the painted value";
        return v;
    };
    const int i = d.MaxCol / 2, k = d.MaxRow / 2;
    trigger(*w, "SpeedButton7");
    ASSERT_EQ(m.CurParam, ParamIp);
    const double charged = paint(i, k);
    EXPECT_GE(charged, w->appState().project.MinParam[ParamIp]);
    EXPECT_LE(charged, w->appState().project.MaxParam[ParamIp]);
    EXPECT_NE(d.ValueToColor(charged), d.ValueToColor(resistivityCursor));

    trigger(*w, "SpeedButton5");
    ASSERT_EQ(m.CurParam, ParamResistivity);
    EXPECT_EQ(d.CursorValue, resistivityCursor);
    EXPECT_EQ(paint(i + 1, k), resistivityCursor);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

TEST_F(SurveyEditingTest, EditRemoteElectrodesMovesThemAndRecomputesTheFactors) {
    auto w = open(poleDipoleLine());
    SurveyState& s = w->appState().survey;
    auto remoteAt = [&s](double x) {
        int n = 0;
        for (const elec& e : s.Electrodes) n += e.remote == RemoteInfinite && e.x == x;
        return n;
    };
    ASSERT_EQ(remoteAt(-500), 1) << "one remote electrode";

    // Cancel moves nothing; an unreadable X is refused and the window stays.
    bool ran = false, stayed = false;
    whenShown(w->rmtfrm(), [&] {
        QTableWidget* g = w->rmtfrm()->AdvStringGrid1;
        EXPECT_EQ(g->rowCount(), 1);
        EXPECT_EQ(g->item(0, 1)->text(), "-500");
        g->item(0, 1)->setText("far");
        w->rmtfrm()->accept();
        stayed = w->rmtfrm()->isVisible();
    }, &ran);
    trigger(*w, "Editremoteelectrodes1");
    ASSERT_TRUE(ran);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(prompts_.messages.size(), 1);
    prompts_.messages.clear();
    EXPECT_EQ(remoteAt(-500), 1);

    ran = false;
    whenShown(w->rmtfrm(), [&] {
        w->rmtfrm()->AdvStringGrid1->item(0, 1)->setText("-800");
        w->rmtfrm()->accept();
    }, &ran);
    trigger(*w, "Editremoteelectrodes1");
    ASSERT_TRUE(ran);
    EXPECT_EQ(remoteAt(-800), 1);
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) {
            const double g = factorOf(s, src, d);
            EXPECT_NEAR(d.g, g, 1e-9 * std::fabs(g));
            EXPECT_NEAR(d.obsRoa, std::fabs(d.obsRes * d.g), 1e-9 * d.obsRoa);
        }
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

TEST_F(SurveyEditingTest, RemoteToInfiniteAndMakeAllFinite) {
    auto w = open(poleDipoleLine());
    SurveyState& s = w->appState().survey;
    std::vector<double> roa;
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) roa.push_back(d.obsRoa);
    trigger(*w, "Remotetoinfinite1");
    std::size_t k = 0;
    for (const source& src : s.Sources) {
        EXPECT_EQ(src.b, -1);
        for (const datrec& d : src.data) {
            const double g = factorOf(s, src, d); // pole-dipole now
            EXPECT_NEAR(d.g, g, 1e-9 * std::fabs(g));
            EXPECT_NEAR(d.obsRoa, roa[k], 1e-9 * roa[k]) << "apparent resistivity kept";
            EXPECT_NEAR(d.obsRes, roa[k] / g, 1e-9 * roa[k] / g);
            ++k;
        }
    }
    trigger(*w, "Makeallfinite1");
    for (const elec& e : s.Electrodes) EXPECT_EQ(e.remote, RemoteOrdinary);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

TEST_F(SurveyEditingTest, RemoveMaskedRecords) {
    auto w = open(gridSurveyText(6, 4, 2.0));
    SurveyState& s = w->appState().survey;
    const std::size_t before = records(s);
    // Mask every record of the first source.
    const std::size_t masked = s.Sources[0].data.size();
    for (datrec& d : s.Sources[0].data) d.obsRes = NoValue;
    trigger(*w, "Removemaskedrecords1");
    EXPECT_EQ(records(s), before - masked);
    for (const source& src : s.Sources)
        for (std::int32_t i : {src.a, src.b}) EXPECT_LT(i, static_cast<std::int32_t>(s.Electrodes.size()));
    EXPECT_EQ(s.EngineNeedsFullInput, 1);

    for (source& src : s.Sources)
        for (datrec& d : src.data) d.obsRes = NoValue;
    trigger(*w, "Removemaskedrecords1");
    EXPECT_TRUE(s.Sources.empty());
    EXPECT_TRUE(s.Electrodes.empty());
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

TEST_F(SurveyEditingTest, EmCouplingRemovalAsksTheFrequencyAndBeforeASecondPass) {
    auto w = openedWindow(QV_SOURCE_DIR "/examples/blocks3d.w3d");
    SurveyState& s = w->appState().survey;
    auto resistances = [&s] {
        std::vector<double> r;
        for (const source& src : s.Sources)
            for (const datrec& d : src.data) r.push_back(d.obsRes);
        return r;
    };
    const std::vector<double> original = resistances();

    prompts_.textAnswer = QString("abc");
    trigger(*w, "EMcouplingremoval1");
    EXPECT_EQ(prompts_.questions.value(0), "Input working frequency");
    EXPECT_EQ(prompts_.lastTextValue, "100");
    ASSERT_EQ(prompts_.messages.size(), 1) << "a frequency that is no number is refused";
    EXPECT_EQ(resistances(), original);
    prompts_.messages.clear();

    prompts_.textAnswer = QString("100");
    trigger(*w, "EMcouplingremoval1");
    const std::vector<double> corrected = resistances();
    EXPECT_NE(corrected, original);

    // The second pass asks; No keeps the values.
    prompts_.questions.clear();
    prompts_.answers = {UserPrompts::Answer::No};
    trigger(*w, "EMcouplingremoval1");
    ASSERT_EQ(prompts_.questions.size(), 1);
    EXPECT_TRUE(prompts_.questions[0].contains("already")) << prompts_.questions[0].toStdString();
    EXPECT_EQ(resistances(), corrected);

    // Only while resistivity is shown.
    w->appState().model.CurParam = ParamIp;
    prompts_.questions.clear();
    trigger(*w, "EMcouplingremoval1");
    EXPECT_TRUE(prompts_.questions.isEmpty());
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

TEST_F(SurveyEditingTest, CopyCalcToMeasured) {
    auto w = open(gridSurveyText(6, 4, 2.0));
    AppState& st = w->appState();
    st.project.ObservedPresent = false;
    trigger(*w, "Copycalctomeasured1");
    EXPECT_EQ(prompts_.messages.size(), 1) << "nothing calculated yet";
    EXPECT_FALSE(st.project.ObservedPresent);
    for (source& src : st.survey.Sources)
        for (datrec& d : src.data) {
            d.calcRes = 0.25;
            d.calcRoa = 0.25 * d.g;
        }
    trigger(*w, "Copycalctomeasured1");
    EXPECT_TRUE(st.project.ObservedPresent);
    for (const source& src : st.survey.Sources)
        for (const datrec& d : src.data) {
            EXPECT_EQ(d.obsRes, 0.25);
            EXPECT_EQ(d.savedRes, 0.25);
        }
}

} // namespace
} // namespace qv::test
