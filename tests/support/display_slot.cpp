// Every GUI test program carries this file. When ctest hands the test a display of its own (the
// "displays" resource that scripts/test sets up, one X server each), the test's windows go there
// before any Qt object exists: keyboard focus, pointer and clipboard then belong to this test
// alone, and another program's window can't take them in the middle of a click or a paste. Run
// without that resource, the test keeps the DISPLAY it was started with.

#include <cstdlib>
#include <string>

namespace {

std::string displayOfSlot(const char* slot) {
    // ctest writes the allocation as "id:<id>,slots:<n>".
    const std::string text = slot;
    const std::size_t begin = text.find("id:");
    if (begin == std::string::npos) return {};
    const std::size_t end = text.find(',', begin);
    const std::string id = text.substr(begin + 3, end == std::string::npos ? std::string::npos : end - begin - 3);
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return {};
    return ":" + id;
}

const bool displayChosen = [] {
    const char* slot = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (slot == nullptr) return false;
    const std::string display = displayOfSlot(slot);
    return !display.empty() && setenv("DISPLAY", display.c_str(), 1) == 0;
}();

} // namespace
