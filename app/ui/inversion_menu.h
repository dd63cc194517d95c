#pragma once

// The "Inversion" submenu of the main window's "Options" menu: the inversion settings that the
// program setup does not hold, as switches, choices and value prompts, and the "Extra layered term"
// window. Every setting feeds an item of the engine job and travels in the project.

#include "app/app_state.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QMenu;

namespace qv {

class Thrzsm;
class UserPrompts;

class InversionMenu : public QObject {
    Q_OBJECT
public:
    /// What a handler asks of the main window.
    struct Hooks {
        /// A setting changed: the project is to be saved.
        std::function<void()> changed;
        /// The water level changed: the model set-up, the geometric factors and the data views follow.
        std::function<void()> waterLevelChanged;
    };

    /// Fills `inversion` (which may already hold items) with the submenus and items.
    InversionMenu(QMenu& inversion, AppState& state, UserPrompts& prompts, Hooks hooks, QWidget* window);

    Thrzsm& hrzsm() { return *hrzsm_; }

    // Submenu openers: check marks, captions and visibility from the settings.
    void Inversion1Click();
    void Optimization1Click();
    void Resolution1Click();
    void Smoothness1Click();
    void Norm1Click();
    void Crossgradient1Click();
    void Water1Click();
    // Switches.
    void Wholemodelinv1Click();
    void Dampingoptimization1Click();
    void Legthstep1Click();
    void Limbasedinv1Click();
    void Diagonalfilter1Click();
    void Robust1Click();
    void CCcriteria1Click();
    void IPdata1Click();
    void iGNmethod1Click();
    void Invert1Click();
    // Choices.
    void none1Click() { setResolution(0); }
    void x11Click() { setResolution(1); }
    void x21Click() { setResolution(2); }
    void x41Click() { setResolution(3); }
    void Median1Click() { setReferenceModel(1); }
    void Startmodel1Click() { setReferenceModel(2); }
    void Previous1Click() { setReferenceModel(3); }
    void L01Click() { setNorm(2); }
    void L11Click() { setNorm(0); }
    void L21Click() { setNorm(1); }
    // Value prompts.
    void Decfactor1Click();
    void Logkoeff1Click();
    void Pushingfactor1Click();
    void Offlayersnum1Click();
    void Resistivity1Click();
    void Sublayersnumber1Click();
    void Waterlevel1Click();
    /// "Layered term": the "Extra layered term " window, modal; OK takes its values, any other close keeps them.
    void Layeredterm1Click();

    QAction *Wholemodelinv1 = nullptr;
    QMenu *Optimization1 = nullptr, *Resolution1 = nullptr, *Smoothness1 = nullptr, *Norm1 = nullptr;
    QMenu *Crossgradient1 = nullptr, *Water1 = nullptr;
    QAction *Dampingoptimization1 = nullptr, *Decfactor1 = nullptr, *Legthstep1 = nullptr, *Limbasedinv1 = nullptr;
    QAction* Layeredterm1 = nullptr;
    QAction *none1 = nullptr, *x11 = nullptr, *x21 = nullptr, *x41 = nullptr, *Logkoeff1 = nullptr;
    QAction *Median1 = nullptr, *Startmodel1 = nullptr, *Previous1 = nullptr;
    QAction *L01 = nullptr, *L11 = nullptr, *L21 = nullptr, *Diagonalfilter1 = nullptr, *Robust1 = nullptr;
    QAction* L2smooth1 = nullptr; ///< "L2 smooth": an item without a command
    QAction *Pushingfactor1 = nullptr, *Offlayersnum1 = nullptr, *CCcriteria1 = nullptr, *IPdata1 = nullptr;
    QAction* iGNmethod1 = nullptr;
    QAction *Resistivity1 = nullptr, *Invert1 = nullptr, *Sublayersnumber1 = nullptr, *Waterlevel1 = nullptr;

private:
    void setResolution(int value);
    void setReferenceModel(int value);
    void setNorm(int value);
    void toggle(bool& setting);
    /// Every check mark from the settings.
    void syncChecks();
    /// Asks for one value; nothing when cancelled.
    std::optional<std::string> ask(const QString& caption, const QString& prompt, const QString& value);

    QMenu& menu_;
    AppState& state_;
    UserPrompts& prompts_;
    Hooks hooks_;
    Thrzsm* hrzsm_; // child of the window
};

} // namespace qv
