# Checks where an installation under each prefix keeps its database and the
# link to it (the rules of packaging/DatabaseFolder.cmake). Run as
#   cmake -DSOURCE_DIR=<source root> -P DatabaseFolderTest.cmake
include("${SOURCE_DIR}/packaging/DatabaseFolder.cmake")

# prefix|database folder|link folder
set(cases
  "/usr|/var/lib/kampelorivandra|/etc/kampelorivandra"
  "/usr/|/var/lib/kampelorivandra|/etc/kampelorivandra"
  "/|/var/lib/kampelorivandra|/etc/kampelorivandra"
  "/opt/kampelorivandra|/var/opt/kampelorivandra/lib/kampelorivandra|/etc/opt/kampelorivandra/kampelorivandra"
  "/opt/kampelorivandra/|/var/opt/kampelorivandra/lib/kampelorivandra|/etc/opt/kampelorivandra/kampelorivandra"
  "/opt|/opt/var/lib/kampelorivandra|/opt/etc/kampelorivandra"
  "/usr/local|/usr/local/var/lib/kampelorivandra|/usr/local/etc/kampelorivandra"
  "/usrx|/usrx/var/lib/kampelorivandra|/usrx/etc/kampelorivandra"
  "/srv/apps/k|/srv/apps/k/var/lib/kampelorivandra|/srv/apps/k/etc/kampelorivandra"
)

set(faults 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 prefix)
  list(GET parts 1 expected)
  list(GET parts 2 expectedLinks)
  kampelo_database_folder("${prefix}" actual)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "prefix ${prefix}: database folder ${actual}, expected ${expected}")
    math(EXPR faults "${faults} + 1")
  endif()
  kampelo_link_folder("${prefix}" actual)
  if(NOT actual STREQUAL expectedLinks)
    message(SEND_ERROR "prefix ${prefix}: link folder ${actual}, expected ${expectedLinks}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} prefix(es) give the wrong folder")
endif()
