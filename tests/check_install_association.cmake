# Installs the desktop integration into a prefix of its own and checks that a ".w3d" or ".ww3d"
# opens in quarvelin from there: the file type is known by its globs, the desktop-file database
# lists quarvelin's desktop file as its handler, xdg-mime, asked as a desktop asks, answers with
# it, and the desktop entry, launched as a desktop launches it, runs the program installed in the
# prefix (whose bin folder is not on PATH), also when the prefix's name needs quoting and when the
# install is staged under DESTDIR. Arguments: BUILD_DIR (the configured build), PREFIX (emptied
# first), DATADIR.
expect_entry_runs("${share}/applications/quarvelin.desktop" "${PREFIX}/bin/quarvelin")

# A package stages its install under DESTDIR: the entry names the program where the package puts
# it, not the staging folder, in a prefix whose name has every character the entry must quote (but
# "%": gio looks for the program before it undoes the doubled "%").
set(stage "${PREFIX}/stage")
set(prefix "${PREFIX}/opt/quarvelin's \"odd\" $HOME `prefix`\\here")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${stage}"
    "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}" --component desktop
  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(failed)
  message(FATAL_ERROR "the staged install failed:\n${said}")
endif()
set(entry "${stage}${prefix}/${DATADIR}/applications/quarvelin.desktop")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "the staged install wrote no desktop entry at ${entry}")
endif()
find_program(validate desktop-file-validate)
execute_process(COMMAND "${validate}" "${entry}" RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(failed OR NOT said STREQUAL "")
  message(FATAL_ERROR "the staged desktop entry is not valid: ${said}")
endif()
expect_entry_runs("${entry}" "${prefix}/bin/quarvelin")
file(REMOVE_RECURSE "${PREFIX}")
