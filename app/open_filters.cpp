#include "app/open_filters.h"

namespace qv {

const std::vector<OpenFilter>& OpenFilters() {
    static const std::vector<OpenFilter> filters = {
        {openfilter::Quarvelin, "Quarvelin files", "*.w3d *.ww3d"},
        {openfilter::Res2d, "Sorvanta and Res2dinv files", "*.w2d *.urf *.dat"},
        {openfilter::Geosoft, "Geosoft file", "*.dat"},
        {openfilter::Syscal, "Syscal text file", "*.txt *.csv"},
        {openfilter::Res3dinv, "Res3dinv file", "*.dat"},
        {openfilter::Lgm, "LGM device", "*.tx0"},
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
