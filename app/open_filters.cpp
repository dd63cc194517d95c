#include "app/open_filters.h"

namespace qv {

const std::vector<OpenFilter>& OpenFilters() {
    static const std::vector<OpenFilter> filters = {
        {openfilter::Quarvelin, "Quarvelin files", "*.w3d *.ww3d"},
        {openfilter::Res2d, "Sorvanta and Res2dinv files", "*.w2d *.urf *.dat"},
        {openfilter::Geosoft, "Geosoft file", "*.dat"},
        {openfilter::Syscal, "Syscal text file", "*.txt *.csv"},
        {openfilter::Abem, "ABEM text file", "*.txt"},
        {openfilter::Agi, "AGI data file", "*.stg"},
        {openfilter::Res3dinv, "Res3dinv file", "*.dat"},
        {openfilter::Gdd, "GDD files", "*.gdd"},
        {openfilter::Skala, "Skala 48/64 csv", "*.csv"},
        {openfilter::Smartem, "Smartem24 files", "*.ip"},
        {openfilter::Ertlab, "ERTLab data", "*.data"},
        {openfilter::Lgm, "LGM device", "*.tx0"},
        {openfilter::GfInstruments, "GF instruments", "*.3dm"},
    };
    return filters;
}

const OpenFilter* findOpenFilter(int index) {
    for (const OpenFilter& f : OpenFilters())
        if (f.index == index) return &f;
    return nullptr;
}

std::string openFilterText(const OpenFilter& filter) {
    return std::string(filter.description) + " (" + filter.patterns + ")";
}

} // namespace qv
