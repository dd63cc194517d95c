/*
 * Builds the inversion menu and links its items to the inversion options and survey values in the
 * shared state. The constructor creates the items; choosing one runs its handler, which changes
 * the state and calls hooks_.changed, and then syncChecks sets the check marks from the state.
 * Submenu openers run just before a menu shows and refresh captions, visibility and marks, so the
 * menu follows changes made elsewhere. Handlers for numbers ask through prompts_ and leave the
 * value alone when no answer comes back.
 */
#include "app/ui/inversion_menu.h"

#include "app/ui/layered_term_dialog.h"
#include "app/ui/menu_tracker.h"
#include "app/ui/user_prompts.h"
#include "core/number_text.h"
#include "core/start_model.h"

#include <QAction>
#include <QMenu>

#include <cmath>

namespace qv {

namespace {

QString digits(double v, int decimals) { return QString::fromStdString(FloatToTextDigits(v, decimals, 1)); }

const char* const NoJointInversionTip = "This survey has no chargeability to invert jointly with the resistivity";

} // namespace

// The object is a child of the menu and goes with it, while the layered term dialog belongs to
// `window`. The menu, state and prompts are held for later use by the handlers, so they must
// outlive this object.
InversionMenu::InversionMenu(QMenu& inversion, AppState& state, UserPrompts& prompts, Hooks hooks, QWidget* window)
    : QObject(&inversion), menu_(inversion), state_(state), prompts_(prompts), hooks_(std::move(hooks)),
      hrzsm_(new Thrzsm(window)) {
    hrzsm_->showMessage = [this](const QString& text) { prompts_.showMessage(text); };
    using Handler = void (InversionMenu::*)();
    // Makes one menu item and wires its handler. Items that open a prompt or dialog pass false for
    // keepOpen; the switches and choices pass true, so several can be set in one visit.
    auto item = [this](QMenu* menu, const char* caption, const char* name, Handler handler, bool check,
                       bool keepOpen) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(check);
        if (keepOpen) SetMenuTag(a, KeepMenuOpenTag);
        // Qt flips a checkable item's mark by itself on a click, so the marks are set again after
        // the handler. Choosing "x 2" while it is already chosen would otherwise leave it
        // unmarked.
        connect(a, &QAction::triggered, this, [this, handler] {
            (this->*handler)();
            syncChecks();
        });
        return a;
    };
    // The opener runs on aboutToShow, before the submenu is drawn, so its captions and marks are
    // current when it appears.
    auto submenu = [this](QMenu* parent, const char* caption, const char* name, Handler opener) {
        auto* m = new QMenu(caption, parent);
        m->setObjectName(name);
        parent->addMenu(m);
        connect(m, &QMenu::aboutToShow, this, opener);
        return m;
    };
    // Must be read before the next line, which appends an item and would itself be the first one
    // in an empty menu.
    QAction* first = menu_.actions().isEmpty() ? nullptr : menu_.actions().first();
    Wholemodelinv1 = item(&menu_, "Whole model inv", "Wholemodelinv1", &InversionMenu::Wholemodelinv1Click, true, true);
    // "Whole model inv" heads the menu, before the items the window put there.
    if (first) {
        // Removing an action from a menu does not delete it, so the same item can be put back in
        // front.
        menu_.removeAction(Wholemodelinv1);
        menu_.insertAction(first, Wholemodelinv1);
    }
    connect(&menu_, &QMenu::aboutToShow, this, &InversionMenu::Inversion1Click);

    Optimization1 = submenu(&menu_, "Optimization", "Optimization1", &InversionMenu::Optimization1Click);
    Dampingoptimization1 = item(Optimization1, "Line search", "Dampingoptimization1",
                                &InversionMenu::Dampingoptimization1Click, true, true);
    Decfactor1 = item(Optimization1, "Dec factor ", "Decfactor1", &InversionMenu::Decfactor1Click, false, false);
    Legthstep1 = item(Optimization1, "Length-step", "Legthstep1", &InversionMenu::Legthstep1Click, true, true);
    Limbasedinv1 = item(Optimization1, "Lim based inv", "Limbasedinv1", &InversionMenu::Limbasedinv1Click, true, true);
    Layeredterm1 = item(Optimization1, "Layered term", "Layeredterm1", &InversionMenu::Layeredterm1Click, true, false);

    Resolution1 = submenu(&menu_, "Resolution", "Resolution1", &InversionMenu::Resolution1Click);
    none1 = item(Resolution1, "none", "none1", &InversionMenu::none1Click, true, true);
    x11 = item(Resolution1, "x 1", "x11", &InversionMenu::x11Click, true, true);
    x21 = item(Resolution1, "x 2", "x21", &InversionMenu::x21Click, true, true);
    x41 = item(Resolution1, "x 4", "x41", &InversionMenu::x41Click, true, true);
    Logkoeff1 = item(Resolution1, "LinLog factor", "Logkoeff1", &InversionMenu::Logkoeff1Click, false, false);

    Smoothness1 = submenu(&menu_, "Smoothness", "Smoothness1", &InversionMenu::Smoothness1Click);
    Median1 = item(Smoothness1, "Median", "Median1", &InversionMenu::Median1Click, true, true);
    Startmodel1 = item(Smoothness1, "Start model", "Startmodel1", &InversionMenu::Startmodel1Click, true, true);
    Previous1 = item(Smoothness1, "Previous", "Previous1", &InversionMenu::Previous1Click, true, true);
    Norm1 = submenu(Smoothness1, "Norm", "Norm1", &InversionMenu::Norm1Click);
    L01 = item(Norm1, "L0", "L01", &InversionMenu::L01Click, true, true);
    L11 = item(Norm1, "L1", "L11", &InversionMenu::L11Click, true, true);
    L21 = item(Norm1, "L2", "L21", &InversionMenu::L21Click, true, true);
    Diagonalfilter1 = item(Smoothness1, "Diagonal filter", "Diagonalfilter1", &InversionMenu::Diagonalfilter1Click, true, true);
    // "L2 smooth" runs nothing: the smoothness norm is chosen under "Norm".
    L2smooth1 = Smoothness1->addAction("L2 smooth");
    L2smooth1->setObjectName("L2smooth1");
    Robust1 = item(Smoothness1, "Robust", "Robust1", &InversionMenu::Robust1Click, true, true);

    Crossgradient1 = submenu(&menu_, "Cross-gradient", "Crossgradient1", &InversionMenu::Crossgradient1Click);
    Pushingfactor1 = item(Crossgradient1, "Pushing factor", "Pushingfactor1", &InversionMenu::Pushingfactor1Click, false, false);
    Offlayersnum1 = item(Crossgradient1, "Off layers num", "Offlayersnum1", &InversionMenu::Offlayersnum1Click, false, false);
    CCcriteria1 = item(Crossgradient1, "CC criteria", "CCcriteria1", &InversionMenu::CCcriteria1Click, true, true);
    IPdata1 = item(Crossgradient1, "IP data", "IPdata1", &InversionMenu::IPdata1Click, true, true);
    iGNmethod1 = item(Crossgradient1, "Reduced IP", "iGNmethod1", &InversionMenu::iGNmethod1Click, true, true);

    Water1 = submenu(&menu_, "Underwater options", "Water1", &InversionMenu::Water1Click);
    Resistivity1 = item(Water1, "Resistivity", "Resistivity1", &InversionMenu::Resistivity1Click, false, false);
    Invert1 = item(Water1, "Invert", "Invert1", &InversionMenu::Invert1Click, true, true);
    Sublayersnumber1 = item(Water1, "Sublayers number", "Sublayersnumber1", &InversionMenu::Sublayersnumber1Click, false, false);
    Waterlevel1 = item(Water1, "Water level", "Waterlevel1", &InversionMenu::Waterlevel1Click, false, false);
    // Gives the items their marks at once, without waiting for a menu to open. The items made
    // above must all exist by now, since syncChecks uses them without a null check.
    syncChecks();
}

// The state is the only source of the marks. setChecked does not emit triggered, so no handler
// runs from here.
void InversionMenu::syncChecks() {
    const InversionOptions& o = state_.inversion;
    Wholemodelinv1->setChecked(o.WholeModelInv);
    Dampingoptimization1->setChecked(o.LineSearch);
    Legthstep1->setChecked(o.LengthStep);
    Limbasedinv1->setChecked(o.LimBasedInv);
    Layeredterm1->setChecked(o.LayeredTerm);
    // A stored 4 is shown as 3, the "x 4" item, without changing the option; Resolution1Click is
    // what writes the lower value back.
    const int resolution = std::min(o.Resolution, 3);
    none1->setChecked(resolution == 0);
    x11->setChecked(resolution == 1);
    x21->setChecked(resolution == 2);
    x41->setChecked(resolution == 3);
    // The three reference models exclude each other because they share one number. A value outside
    // 1 to 3 leaves them all unmarked.
    Median1->setChecked(o.ReferenceModel == 1);
    Startmodel1->setChecked(o.ReferenceModel == 2);
    Previous1->setChecked(o.ReferenceModel == 3);
    // The stored numbers do not follow the captions: L1 is 0, L2 is 1 and L0 is 2. Callers of
    // setNorm must use the same numbers.
    L01->setChecked(o.Norm == 2);
    L11->setChecked(o.Norm == 0);
    L21->setChecked(o.Norm == 1);
    Diagonalfilter1->setChecked(o.DiagonalFilter);
    Robust1->setChecked(o.RobustSmoothness);
    CCcriteria1->setChecked(o.CCCriteria);
    IPdata1->setChecked(o.JointInversion);
    iGNmethod1->setChecked(o.ReducedIP);
    Invert1->setChecked(o.WaterInvert);
}

// Keeps a missing answer apart from an empty one: the first gives nothing, the second an empty
// string that goes on to the caller's parser.
std::optional<std::string> InversionMenu::ask(const QString& caption, const QString& prompt, const QString& value) {
    const auto answer = prompts_.askText(caption, prompt, value, false);
    if (!answer) return std::nullopt;
    return answer->trimmed().toStdString();
}

// Takes the option by reference, so the change is already in the state when the hook runs.
void InversionMenu::toggle(bool& setting) {
    setting = !setting;
    hooks_.changed();
}

// ---- Submenu openers ----

void InversionMenu::Inversion1Click() {
    const ModelState& m = state_.model;
    // Both submenus belong to the resistivity parameter (0). Water also needs an underwater
    // survey, and the cross-gradient needs parameter 1 to be present as the second model.
    Water1->menuAction()->setVisible(IsUnderwater(state_.survey.WaterParams) && m.CurParam == 0);
    Crossgradient1->menuAction()->setVisible(m.CurParam == 0 && m.ParamPresent[1] != 0);
    syncChecks();
}

void InversionMenu::Optimization1Click() {
    const InversionOptions& o = state_.inversion;
    // The decay factor is offered only while the line search is off. Since "Line search" keeps the
    // menu open, the item appears or goes at the next opening of the submenu.
    Decfactor1->setVisible(!o.LineSearch);
    Decfactor1->setText("Dec factor " + digits(o.DampingDecFactor, 0));
    syncChecks();
}

void InversionMenu::Resolution1Click() {
    InversionOptions& o = state_.inversion;
    // Written back into the option, so whatever reads it later also gets at most 3.
    if (o.Resolution > 3) o.Resolution = 3; // an older project may hold 4
    const int p = state_.model.CurParam == 1 ? 1 : 0;
    // Parameter 1 always offers the factor; resistivity offers it only when signed data are
    // allowed.
    Logkoeff1->setVisible(state_.survey.SignedDataAllowed || p == 1);
    const double f = state_.survey.DataNormFactor[static_cast<std::size_t>(p)];
    // A positive factor is shown as a number, and zero or a negative one as "auto". For parameter
    // 1 the no-value mark means the linear norm, and it is tested before the comparison with zero.
    QString caption;
    if (p == 0)
        caption = f > 0 ? "Log barrier: " + digits(f, 0) : QString("Log barrier: auto");
    else if (isNoValue(f))
        caption = "linear norm";
    else
        caption = f <= 0 ? QString("Log barrier: auto") : "Log barrier: " + digits(f, 0);
    Logkoeff1->setText(caption);
    syncChecks();
}

void InversionMenu::Smoothness1Click() { syncChecks(); }
void InversionMenu::Norm1Click() { syncChecks(); }
void InversionMenu::Crossgradient1Click() {
    // A survey whose chargeability is absent or 0 at every reading has nothing to invert jointly
    // (its open switched "IP data" off); hovering the greyed item says why.
    const bool chargeability = HasChargeability(state_.survey, state_.model);
    IPdata1->setEnabled(chargeability);
    // The tip is emptied when the item is enabled, so the reason from an earlier survey does not
    // stay on it.
    IPdata1->setStatusTip(chargeability ? QString() : QString(NoJointInversionTip));
    syncChecks();
}

void InversionMenu::Water1Click() {
    const arofdoubleM& w = state_.survey.WaterParams;
    // A shorter array has no complete set of water values, so the captions stay as they are. Index
    // 0 holds the level with its sign turned, 1 the resistivity and 2 the sublayer count, kept as
    // a double and rounded for display.
    if (w.size() >= 3) {
        Resistivity1->setText("Resistivity " + digits(w[1], 1));
        Sublayersnumber1->setText("Sublayers number " + QString::number(std::llround(w[2])));
        Waterlevel1->setText("Water level " + digits(-w[0], 1));
    }
    syncChecks();
}

// ---- Switches and choices ----

void InversionMenu::Wholemodelinv1Click() {
    toggle(state_.inversion.WholeModelInv);
    // Unlike the plain switches below, this one also sets EngineNeedsFullInput.
    state_.survey.EngineNeedsFullInput = 1;
}
void InversionMenu::Dampingoptimization1Click() { toggle(state_.inversion.LineSearch); }
void InversionMenu::Legthstep1Click() { toggle(state_.inversion.LengthStep); }
void InversionMenu::Limbasedinv1Click() { toggle(state_.inversion.LimBasedInv); }
void InversionMenu::Diagonalfilter1Click() { toggle(state_.inversion.DiagonalFilter); }
void InversionMenu::Robust1Click() { toggle(state_.inversion.RobustSmoothness); }
void InversionMenu::CCcriteria1Click() { toggle(state_.inversion.CCCriteria); }
void InversionMenu::IPdata1Click() { toggle(state_.inversion.JointInversion); }
void InversionMenu::iGNmethod1Click() { toggle(state_.inversion.ReducedIP); }
void InversionMenu::Invert1Click() { toggle(state_.inversion.WaterInvert); }

// The three choice setters store the number as given, without a range check, and call the hook
// even if the value was already set.
void InversionMenu::setResolution(int value) {
    state_.inversion.Resolution = value;
    hooks_.changed();
}
void InversionMenu::setReferenceModel(int value) {
    state_.inversion.ReferenceModel = value;
    hooks_.changed();
}
void InversionMenu::setNorm(int value) {
    state_.inversion.Norm = value;
    hooks_.changed();
}

// ---- Value prompts ----

void InversionMenu::Decfactor1Click() {
    // The rule's limits come from DecFactorRange, so the wording given to the prompt follows the
    // constant if it changes.
    const ValueRule rule{"Damping decay factor", NumbersFrom(DecFactorRange.lower, DecFactorRange.upper, false)};
    // The option is written and the hook called only when AskValue returns a value; otherwise the
    // old factor stays.
    if (const auto v = AskValue(prompts_, "Set damping decay factor", rule, digits(state_.inversion.DampingDecFactor, 1),
                                ParseDecFactor)) {
        state_.inversion.DampingDecFactor = *v;
        hooks_.changed();
    }
}

void InversionMenu::Logkoeff1Click() {
    const std::size_t p = state_.model.CurParam == 1 ? 1 : 0;
    // A reference into the survey, so the assignment below stores the factor for the shown
    // parameter only; each of the two parameters has its own.
    double& f = state_.survey.DataNormFactor[p];
    // A factor of 0 is not offered as the default: the prompt then starts with -1, which the
    // submenu caption shows as "auto" once stored.
    const auto answer = f != 0 ? ask("Set PseudoLog factor", "-1,*, 0.001 .. 100", digits(f, 0))
                               : ask("Set PseudoLog factor", "-1, 0.001 .. 100", "-1");
    if (!answer) return;
    // There is no rejection branch here: the parser's result is stored for whatever text was
    // entered, and only a missing answer leaves the factor alone.
    f = ParseLinLogFactor(*answer);
    hooks_.changed();
}

void InversionMenu::Pushingfactor1Click() {
    InversionOptions& o = state_.inversion;
    // Read once and used for the range, the prompt and the parser, which must agree: the prompt
    // names 0-3 with the CC criteria on and 1-100 with it off.
    const bool cc = o.CCCriteria;
    const ValueRange range = PushingFactorRange(cc);
    const ValueRule rule{"Pushing factor", NumbersFrom(range.lower, range.upper, false)};
    if (const auto v = AskValue(prompts_, cc ? "Pushing factor 0-3" : "Pushing factor 1-100", rule,
                                digits(o.CrossPushingFactor, 1),
                                [cc](const std::string& text) { return ParsePushingFactor(text, cc); })) {
        o.CrossPushingFactor = *v;
        hooks_.changed();
    }
}

void InversionMenu::Offlayersnum1Click() {
    InversionOptions& o = state_.inversion;
    // The last argument is true here and false for the decay and pushing factors, as this value is
    // a count of layers rather than a real number.
    const ValueRule rule{"Number of independent upper layers",
                         NumbersFrom(OffLayersRange.lower, OffLayersRange.upper, true)};
    if (const auto v = AskValue(prompts_, "Num of independent upper layers 0..10", rule,
                                QString::number(o.IndependentUpperLayers),
                                ParseOffLayers)) {
        o.IndependentUpperLayers = *v;
        hooks_.changed();
    }
}

void InversionMenu::Resistivity1Click() {
    arofdoubleM& w = state_.survey.WaterParams;
    // Without a resistivity entry there is nothing to edit, so no prompt appears.
    if (w.size() < 2) return;
    const auto answer = ask("Set water resistivity", "", digits(w[1], 1));
    if (!answer) return;
    if (const auto v = ParseWaterResistivity(*answer)) {
        w[1] = *v;
        hooks_.changed();
    } else {
        // A refused entry leaves the stored resistivity unchanged and names the limits. The prompt
        // is not repeated; the user has to choose the item again.
        prompts_.showMessage(QString("The water resistivity must be a number from %1 to %2 ohm m")
                                 .arg(MinWaterResistivity)
                                 .arg(MaxWaterResistivity));
    }
}

void InversionMenu::Sublayersnumber1Click() {
    arofdoubleM& w = state_.survey.WaterParams;
    // One entry more than the resistivity needs, because the count sits at index 2.
    if (w.size() < 3) return;
    const auto answer = ask("Set sublayers number", "", QString::number(std::llround(w[2])));
    if (!answer) return;
    if (const auto v = ParseSublayerCount(*answer)) {
        w[2] = *v;
        // Set before the hook, so code run by it already sees the flag. A new resistivity does not
        // set it, but a new count or water level does.
        state_.survey.EngineNeedsFullInput = 1;
        hooks_.changed();
    } else {
        prompts_.showMessage(QString("The sublayers number must be a whole number from 0 to %1").arg(MaxWaterSublayers));
    }
}

void InversionMenu::Waterlevel1Click() {
    arofdoubleM& w = state_.survey.WaterParams;
    if (w.size() < 2) return;
    // The level is shown with the opposite sign to the stored one: a stored -5 is offered as 5.
    const auto answer = ask("Water level", "", digits(-w[0], 1));
    if (!answer) return;
    const double v = TextToFloatChecked(*answer, true, 0.0, 0.0);
    // Text that is no finite number is dropped without a message, unlike in the two prompts above.
    if (isNoValue(v) || !std::isfinite(v)) return;
    // Turns the sign back, so an entered 5 is stored as -5.
    w[0] = -v;
    state_.survey.EngineNeedsFullInput = 1;
    // The level has its own hook, called before the general one and after both the value and the
    // flag are in place.
    hooks_.waterLevelChanged();
    hooks_.changed();
}

void InversionMenu::Layeredterm1Click() {
    hrzsm_->Fill(state_.inversion);
    // The dialog works on what Fill gave it, and Take runs only after acceptance. On cancel the
    // click has still flipped the item's mark, which the syncChecks after each handler puts right.
    if (hrzsm_->exec() != QDialog::Accepted) return;
    hrzsm_->Take(state_.inversion);
    hooks_.changed();
}

} // namespace qv
