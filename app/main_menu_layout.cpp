/*
 * Holds the designed menus and the main toolbar as constant tables and works out how a list of
 * built items is brought into the designed order. The tables are made on first use and last for
 * the rest of the run, so the spans and pointers given out stay usable. ArrangeEntries pairs
 * designed names with built ones and yields the target order, while KeptInPlace tells from
 * positions and weights which items can stay as the others are moved around them. These two work
 * on their arguments alone and do not read the tables.
 */
#include "app/main_menu_layout.h"


namespace qv {

namespace {

using K = MenuEntryKind;

// The entry stores the pointers and not the text, so name, caption and hint must outlive the
// table, as the string literals used below do.
MenuEntry item(const char* name, const char* caption, const char* hint = "") {
    return {K::Item, name, caption, hint, false, false};
}
/// A check item that runs while its menu stays open (a switch or a choice of a setting).
MenuEntry option(const char* name, const char* caption) { return {K::Item, name, caption, "", true, true}; }
/// A check item whose command closes the menu (it opens a window or changes the whole view).
MenuEntry mark(const char* name, const char* caption) { return {K::Item, name, caption, "", true, false}; }
// Carries no entries of its own: the name is the link to the list that holds them. The entry
// "Norm1" under "Smoothness1" leads to the list "Norm1" with L0, L1 and L2, so a renamed submenu
// needs the new name in both places.
MenuEntry submenu(const char* name, const char* caption) { return {K::Submenu, name, caption, "", false, false}; }
// ArrangeEntries sees names and not kinds, so it is the empty name that makes this entry a
// separator there.
MenuEntry separator() { return {K::Separator, "", "", "", false, false}; }

// The name identifies an entry, not the caption: "Load background" stands in two menus, as
// "Loadbackground1" and "Loadbackground2". A new submenu with fixed contents takes two additions,
// an entry in its parent and a list of its own. Blanks at the end of a caption, as in "Dec factor
// ", are part of the text.
const std::vector<MenuLayout>& layouts() {
    // Initialised once, at the first call, which C++ guarantees even when several threads arrive
    // together. The vector is const and never grows, so the addresses of its elements hold until
    // the program ends.
    static const std::vector<MenuLayout> menus{
        {"MainMenu1",
         {submenu("File1", "File"), submenu("Options1", "Options"), submenu("imelapse1", "Time lapse"),
          submenu("Buffer1", "Buffer"), submenu("Help1", "Help")}},
        {"File1",
         {item("Userdata1", "Create survey"), item("Changearray1", "Change array"),
          item("N3Dsequences1", "3D sequencer"), item("Openfile1", "Open file"),
          item("Datatextexcel1", "Import text/excel"), option("findremoteauto1", "Mesh for MN only"),
          option("Showdatafilter1", "Show data filter"), item("Savefile1", "Save file"),
          item("Editfile1", "Edit file"), item("Printpreview1", "Print preview"), submenu("Recent1", "Recent"),
          separator(), item("Exit1", "Exit")}},
        {"Options1",
         {item("Qualitycontrolmodule1", "Quality control module"),
          item("Projectinformation1", "Project information"), item("Newmodel2", "Mesh constructor"),
          item("Programsetup1", "Program setup"), item("Setsurveylines1", "Set survey lines"),
          submenu("Inversion1", "Inversion"), submenu("Data1", "Data"), submenu("Model1", "Model"),
          submenu("Cutting1", "Cutting"), submenu("ImportExport1", "Import/Export"),
          submenu("Boreholes1", "Boreholes"), submenu("Extra1", "Extra")}},
        {"Inversion1",
         {option("Wholemodelinv1", "Whole model inv"), item("Setaprioriboundaries1", "Set apriori boundaries"),
          option("Showprogress1", "Show progress"), submenu("Optimization1", "Optimization"),
          submenu("Resolution1", "Resolution"), submenu("Smoothness1", "Smoothness"),
          submenu("Crossgradient1", "Cross-gradient"), submenu("Water1", "Underwater options")}},
        {"Optimization1",
         {option("Dampingoptimization1", "Line search"), item("Decfactor1", "Dec factor "),
          option("Legthstep1", "Length-step"), item("Preconditioner1", "Preconditioner"),
          option("Limbasedinv1", "Lim based inv"), mark("Layeredterm1", "Layered term")}},
        {"Resolution1",
         {option("none1", "none"), option("x11", "x 1"), option("x21", "x 2"), option("x41", "x 4"),
          item("Logkoeff1", "LinLog factor")}},
        {"Smoothness1",
         {option("Median1", "Median"), option("Startmodel1", "Start model"), option("Previous1", "Previous"),
          submenu("Norm1", "Norm"), option("Diagonalfilter1", "Diagonal filter"), item("L2smooth1", "L2 smooth"),
          option("Robust1", "Robust")}},
        {"Norm1", {option("L01", "L0"), option("L11", "L1"), option("L21", "L2")}},
        {"Crossgradient1",
         {item("Pushingfactor1", "Pushing factor"), item("Offlayersnum1", "Off layers num"),
          option("CCcriteria1", "CC criteria"), option("IPdata1", "IP data"), option("iGNmethod1", "Reduced IP")}},
        {"Water1",
         {item("Resistivity1", "Resistivity"), option("Invert1", "Invert"),
          item("Sublayersnumber1", "Sublayers number"), item("Waterlevel1", "Water level")}},
        {"Data1",
         {option("Pseudosection1", "Pseudosection"), option("Graphicsplot1", "Graphics plot"), separator(),
          option("N3DpseudosectionON1", "Contour map"), option("Pointmap1", "Point map"),
          option("N3Dpseudosection1", "3D pseudosection"), separator(), option("Observed1", "Observed data"),
          option("Calculateddata1", "Calculated data"), option("Datamisfit1", "Data misfit"), separator(),
          option("Apparentresistivity1", "Apparent resistivity"), option("Resistance1", "Resistance"),
          submenu("Pointposition1", "Point position"), option("Normedres1", "ABMN normed"),
          submenu("Typegraphics1", "Type graphics"), separator(), option("Errorgates1", "Error gates"),
          submenu("IPunits1", "IP units")}},
        {"Pointposition1", {submenu("N3electrodes1", "3 electrodes"), submenu("N4electrodes1", "4 electrodes")}},
        {"N3electrodes1", {option("PP22", "(M+N)/2"), option("CPP31", "(A+M)/2")}},
        {"N4electrodes1", {option("Auto1", "Auto"), option("PP21", "MN/2"), option("CCPP41", "AB-O-MN")}},
        {"Typegraphics1", {option("IsoCC1", "Iso-AB"), option("IsoPP1", "Iso-MN"), option("Isopsz1", "Iso-psz")}},
        {"IPunits1",
         {option("Percent1", "Percent"), option("mVV1", "mV/V"), option("Misfitinpercents1", "Misfit in percents")}},
        {"Model1",
         {option("Block1", "Block-section"), option("Smoothsection1", "Smooth section"),
          option("N2Dmode1", "2D mode"), submenu("Plane1", "Plane"), item("Hipsogram1", "Model histogram"),
          mark("Colorscaleauto1", "Colorscale auto"), item("Setcolorscale1", "Copy colorscale"),
          item("Set1Dmodel1", "Set 1D model"), mark("MFfactordisplay1", "MF factor display"),
          mark("imelapsesummury1", "Timelapse summary"), submenu("Colecolemodel1", "Cole-cole model")}},
        {"Plane1",
         {option("XZ1", "XZ"), option("YZ1", "YZ"), option("XY1", "XY"), separator(),
          option("Autosize1", "Autosize")}},
        {"Colecolemodel1",
         {mark("Chargeability1", "Chargeability"), mark("imeconstant1", "Time constant"),
          mark("Cexponent1", "C exponent")}},
        {"Cutting1",
         {item("Cutanglex1", "Cut angle X"), item("CutangleY1", "Cut angle Y"),
          option("Surveycontour1", "Survey contour"), mark("Userpolygon1", "User polygon"), separator(),
          option("Groupsblankcells1", "Groups cutted off cells"), option("Blankingcut1", "Blanking cut")}},
        {"ImportExport1",
         {submenu("Background2D1", "Background 2D"), submenu("Background3D1", "Background 3D"),
          item("Importmod3d1", "Build-in mod3d"), item("Exportmod3d1", "Export mod3d"),
          item("Importmod2d1", "Build-in mod2d's"), item("Exportmod2d1", "Export mod2d"),
          item("Exportlinetow2d1", "Export line to w2d"), item("Load2Dmodel1", "Plot MOD2D model"),
          item("Createvideo1", "Create video"), item("Saverotations1", "Save rotations"),
          item("Saveslides1", "Save slides"), item("Save3Dimage1", "Save 3D image"),
          item("Outputsettings1", "Output settings"), item("ExporttoParaview1", "Export to Paraview"),
          item("Drawtosurfer1", "Draw to surfer"), item("Drawtovoxler1", "Draw to voxler"),
          // The scripts for the outside programs name their folder as those programs see it.
          item("Windowspathoftheexportfolder1", "Windows path of the export folder")}},
        {"Background2D1", {item("Loadbackground1", "Load background"), item("Removecurrent1", "Remove current")}},
        {"Background3D1",
         {item("Loadbackground2", "Load background"), item("Loadbingmap1", "Load bingmap"),
          item("Removebackground1", "Remove background")}},
        {"Boreholes1",
         {item("CreateEditboreholedata1", "Create/Edit borehole data"),
          item("Loadboreholedata1", "Load borehole data"), item("Removeboreholedata1", "Remove borehole data"),
          item("Setcolumnswidth1", "Set column's width"), item("Editpositions1", "Edit positions")}},
        {"Extra1",
         {option("Processrepeats1", "Process repeats"),
          item("Removedatawithbigmisfit1", "Remove data with big misfit"),
          item("Getsyntheticforbigmisfit1", "Get synthetic for big misfit"),
          item("Removeunstablerecords1", "Remove unstable records"),
          item("Removemaskedrecords1", "Remove masked records"), item("Setuserweights1", "Set user weights"),
          item("Editremoteelectrodes1", "Edit remote electrodes"), item("Remotetoinfinite1", "Remote to infinite "),
          item("Makeallfinite1", "Make all finite"), item("EMcouplingremoval1", "EM coupling removal"),
          item("Copycalctomeasured1", "Copy calc to measured")}},
        {"imelapse1",
         {item("Channels1", "Channels"), item("Channelplot1", "Channel plot"),
          item("imelapseinversion1", "Time lapse inversion"), item("Colecoleinversion1", "Cole-cole inversion"),
          option("Nextfromprevious1", "Next from previous"), item("Maxiternumbfornext1", "Max iter numb for next"),
          item("Clearall1", "Clear all models")}},
        {"Buffer1",
         {mark("Model11", "Model 1"), mark("Model21", "Model 2"), mark("Model31", "Model 3"),
          mark("Model41", "Model 4"), separator(), item("Open1", "Open"), option("Onlycurrent1", "Only current ")}},
        {"Help1",
         {item("About1", "About"), item("Context1", "Manual"), submenu("Server1", "Server"),
          item("Checkforupdates1", "Check for updates "), item("Restartlibrary1", "Restart library"),
          item("Bingmapsapikey1", "Bing maps api_key"), option("Shownews1", "Show news"),
          item("Sendmessagetous1", "Send message to us")}},
    };
    return menus;
}

} // namespace

// The span looks into the static table without copying it.
std::span<const MenuLayout> MainMenuLayout() { return layouts(); }

// Compares whole names with case, one menu after another, so "norm1" finds nothing where "Norm1"
// does. A caller that follows submenu entries has to expect null, since "Recent1" and "Server1"
// are entries without a list here.
const MenuLayout* FindMenuLayout(std::string_view name) {
    // The loop variable has to be a reference: the address returned is that of the table's own
    // element, while the address of a copy would dangle.
    for (const MenuLayout& m : layouts())
        if (name == m.name) return &m;
    return nullptr;
}

std::span<const ToolbarEntry> MainToolbarLayout() {
    // Static, because the returned span only points at the array; a plain local would be gone when
    // the function returns. The entries with an empty caption and hint part the groups of buttons
    // and carry names too.
    static const ToolbarEntry toolbar[] = {
        {"SpeedButton2", "Open data", "Open data"},
        {"SpeedButton3", "Save data", "Save data"},
        {"ToolButton4", "", ""},
        {"SpeedButton4", "Program setup", "Program setup"},
        {"SpeedButton1", "Data editor", "Data editor"},
        {"ToolButton5", "", ""},
        {"SpeedButton9", "3D settings", "3D settings submenu"},
        {"SpeedButton23", "Previous section", "Go to previous 2D section along current cut direction."},
        {"SpeedButton24", "Next section", "Go to next 2D section along current cut direction."},
        {"abcToolbarButton2", "Copy section", "Copy 2D section model (current cut)"},
        {"abcToolbarButton3", "Paste section",
         " Paste 2D model section(to active cut)\n[Right click] for options"},
        {"ToolButton1", "", ""},
        {"SpeedButton6", "Forward problem", "Calculates forward problem"},
        {"abcToolbarButton1", "Start inversion",
         "Start inversion\nBe sure that resistivity modelling \nmade before IP inversion! "},
        {"ToolButton2", "", ""},
        {"SpeedButton5", "Resistivity mode", "Resistivity mode"},
        {"SpeedButton7", "Chargeability mode",
         "Chargeability mode\nBe sure Resistivity Modelling is made first before this step."},
    };
    return toolbar;
}

// Goes through the design first and the leftovers second, using each built item exactly once. With
// names "A", "", "B" and present "B", "X", "B" the result has five slots: A missing, the
// separator, B with present 0, then the extras 1 and 2. Indices are returned instead of items, so
// the caller does the moving and must not change either list before it has used them.
std::vector<ArrangedSlot> ArrangeEntries(std::span<const std::string> names, std::span<const std::string> present) {
    std::vector<ArrangedSlot> arranged;
    // One flag for each built item, set when a designed place claims it. It keeps one item out of
    // two places and tells the last loop what is left over.
    std::vector<bool> placed(present.size(), false);
    for (std::size_t e = 0; e < names.size(); ++e) {
        ArrangedSlot slot;
        slot.entry = static_cast<int>(e);
        // A separator keeps its entry index but gets no present index. Its kind keeps missing()
        // false for it, so it is not taken for an item nobody built.
        if (names[e].empty()) {
            slot.kind = ArrangedSlot::Separator;
        } else {
            // The first unclaimed item of that name wins. Unnamed built items cannot match here,
            // because an empty designed name has gone the other way above, so they end up among
            // the extras.
            for (std::size_t p = 0; p < present.size(); ++p)
                if (!placed[p] && present[p] == names[e]) {
                    placed[p] = true;
                    slot.present = static_cast<int>(p);
                    break;
                }
        }
        // Added whether or not a match was found: a slot whose present index is still -1 is how a
        // missing item is reported.
        arranged.push_back(slot);
    }
    // Walks the built items in their own order, which keeps the extras in the order they came.
    // Their entry index is -1, so it must not be used to look into the layout.
    for (std::size_t p = 0; p < present.size(); ++p)
        if (!placed[p]) arranged.push_back({ArrangedSlot::Extra, -1, static_cast<int>(p)});
    return arranged;
}

// Finds the rising subsequence with the largest total weight by comparing each item with all those
// before it, so the time grows with the square of the count, which is small for a menu or toolbar.
// For designed 2, 0, 1 with weights 1, 1, 1 it keeps the last two items; with weights 5, 1, 1 it
// keeps the first alone, as 5 outweighs 1 + 1. `weight` needs at least as many elements as
// `designed`.
std::vector<bool> KeptInPlace(std::span<const int> designed, std::span<const int> weight) {
    const std::size_t n = designed.size();
    // The element best[i] is the largest weight of a rising subsequence that ends with item i, and
    // previous[i] is the item before i in it, or -1 where it begins.
    std::vector<long> best(n, 0);
    std::vector<int> previous(n, -1);
    int last = -1;
    for (std::size_t i = 0; i < n; ++i) {
        // Item i alone is the starting point, so an item with no smaller position before it still
        // has a valid total.
        best[i] = weight[i];
        // Every earlier item already has its final total, so one pass is enough. The position must
        // be strictly smaller, so two items with the same designed position are never both kept.
        // Of equal totals the first one found stays.
        for (std::size_t j = 0; j < i; ++j)
            if (designed[j] < designed[i] && best[j] + weight[i] > best[i]) {
                best[i] = best[j] + weight[i];
                previous[i] = static_cast<int>(j);
            }
        // The best subsequence may end anywhere, not just at the last item, so its end is noted
        // along the way. The test for -1 comes first because it guards the index into best.
        if (last < 0 || best[i] > best[static_cast<std::size_t>(last)]) last = static_cast<int>(i);
    }
    std::vector<bool> keep(n, false);
    // Follows the links back from the end of the best subsequence to its start. For an empty list
    // `last` is still -1, so the loop does not run and the result is empty.
    for (int i = last; i >= 0; i = previous[static_cast<std::size_t>(i)]) keep[static_cast<std::size_t>(i)] = true;
    return keep;
}

} // namespace qv
