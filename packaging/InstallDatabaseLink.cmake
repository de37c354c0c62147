# Run by `cmake --install` (and by cpack's staging install): puts the symbolic
# link Kampelorivandra.mdb in the program's folder, pointing into the database
# folder of this installation (see DatabaseFolder.cmake). Expects
# KAMPELO_PROGRAM_DIR, the program's folder relative to the prefix.
#
# A real file of that name (a database someone put beside an earlier installed
# program) is kept as it is; a link is replaced. The folder itself is not made
# here: who may write in it is the administrator's choice (the Debian package
# makes it, with a group, when it is installed).

include("${CMAKE_CURRENT_LIST_DIR}/DatabaseFolder.cmake")
kampelo_database_folder("${CMAKE_INSTALL_PREFIX}" kampelo_folder)
set(kampelo_link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KAMPELO_PROGRAM_DIR}/Kampelorivandra.mdb")
if(EXISTS "${kampelo_link}" AND NOT IS_SYMLINK "${kampelo_link}")
  message(STATUS "Kept (a database, not a link): ${kampelo_link}")
else()
  message(STATUS "Installing: ${kampelo_link} -> ${kampelo_folder}/Kampelorivandra.mdb")
  file(CREATE_LINK "${kampelo_folder}/Kampelorivandra.mdb" "${kampelo_link}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${kampelo_link}")
endif()
