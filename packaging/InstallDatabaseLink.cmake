# Run by `cmake --install` (and by cpack's staging install): puts the symbolic
# link Kampelorivandra.mdb in the program's folder, pointing to
# Kampelorivandra.mdb in the configuration folder of this installation (see
# DatabaseFolder.cmake). Expects KAMPELO_PROGRAM_DIR, the program's folder
# relative to the prefix.
#
# A real file of that name (a database someone put beside an earlier installed
# program) is kept as it is; a link is replaced. Installing straight into
# place (no DESTDIR), it also makes the configuration folder and in it the
# link into the database folder, unless Kampelorivandra.mdb is there already
# (a link file to a server, say). A package gets neither: its own scripts make
# them when it is installed, so that the administrator's file there is never
# the package's. The database folder itself is not made here: who may write in
# it is the administrator's choice (the Debian package makes it, with a group).

include("${CMAKE_CURRENT_LIST_DIR}/DatabaseFolder.cmake")
kampelo_database_folder("${CMAKE_INSTALL_PREFIX}" kampelo_folder)
kampelo_link_folder("${CMAKE_INSTALL_PREFIX}" kampelo_links)
set(kampelo_link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${KAMPELO_PROGRAM_DIR}/Kampelorivandra.mdb")
if(EXISTS "${kampelo_link}" AND NOT IS_SYMLINK "${kampelo_link}")
  message(STATUS "Kept (a database, not a link): ${kampelo_link}")
else()
  message(STATUS "Installing: ${kampelo_link} -> ${kampelo_links}/Kampelorivandra.mdb")
  file(CREATE_LINK "${kampelo_links}/Kampelorivandra.mdb" "${kampelo_link}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${kampelo_link}")
endif()

set(kampelo_config "${kampelo_links}/Kampelorivandra.mdb")
if("$ENV{DESTDIR}" STREQUAL "")
  if(EXISTS "${kampelo_config}" OR IS_SYMLINK "${kampelo_config}")
    message(STATUS "Kept: ${kampelo_config}")
  else()
    message(STATUS "Installing: ${kampelo_config} -> ${kampelo_folder}/Kampelorivandra.mdb")
    file(MAKE_DIRECTORY "${kampelo_links}")
    file(CREATE_LINK "${kampelo_folder}/Kampelorivandra.mdb" "${kampelo_config}" SYMBOLIC)
  endif()
endif()
