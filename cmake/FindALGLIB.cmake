# Debian's libalglib-dev ships no CMake package; find the headers and the library.
find_path(ALGLIB_INCLUDE_DIRS NAMES interpolation.h PATH_SUFFIXES libalglib alglib)
find_library(ALGLIB_LIB NAMES alglib alglib3)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(ALGLIB DEFAULT_MSG ALGLIB_INCLUDE_DIRS ALGLIB_LIB)
if(ALGLIB_FOUND AND NOT TARGET ALGLIB::ALGLIB)
  add_library(ALGLIB::ALGLIB UNKNOWN IMPORTED)
  set_target_properties(ALGLIB::ALGLIB PROPERTIES
    IMPORTED_LOCATION "${ALGLIB_LIB}"
    INTERFACE_INCLUDE_DIRECTORIES "${ALGLIB_INCLUDE_DIRS}")
endif()
