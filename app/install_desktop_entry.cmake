# Run by the install: writes the desktop entry from its template with Exec naming the installed
# program by its absolute path, so that the desktop finds it wherever the prefix is, also when the
# prefix's bin folder is not on PATH. Set by the caller: TEMPLATE, WORK_FILE (where the entry is
# written before it is installed), BINDIR and DATADIR (relative to the prefix).
#
# DESTDIR only stages the files: the program runs from the prefix, so Exec names the prefix alone.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(NOT IS_ABSOLUTE "${prefix}")
  get_filename_component(prefix "${prefix}" ABSOLUTE)
endif()
set(program "${prefix}/${BINDIR}/quarvelin")
# The Exec key's quoting: the whole program in double quotes, inside which ", `, $ and \ take a
# backslash; the key's value is a string whose own escapes then double every backslash; % starts a
# field code unless doubled.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\n" "\\n" quoted "${quoted}")
set(QV_DESKTOP_EXEC "\"${quoted}\"")
configure_file("${TEMPLATE}" "${WORK_FILE}" @ONLY)
file(INSTALL DESTINATION "${prefix}/${DATADIR}/applications" TYPE FILE FILES "${WORK_FILE}")
