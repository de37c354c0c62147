# Checks where an installation under each prefix keeps its database (the rule
# of packaging/DatabaseFolder.cmake). Run as
#   cmake -DSOURCE_DIR=<source root> -P DatabaseFolderTest.cmake
include("${SOURCE_DIR}/packaging/DatabaseFolder.cmake")

# prefix|database folder
set(cases
  "/usr|/var/lib/kampelorivandra"
  "/usr/|/var/lib/kampelorivandra"
  "/|/var/lib/kampelorivandra"
  "/opt/kampelorivandra|/var/opt/kampelorivandra/lib/kampelorivandra"
  "/opt/kampelorivandra/|/var/opt/kampelorivandra/lib/kampelorivandra"
  "/opt|/opt/var/lib/kampelorivandra"
  "/usr/local|/usr/local/var/lib/kampelorivandra"
  "/usrx|/usrx/var/lib/kampelorivandra"
  "/srv/apps/k|/srv/apps/k/var/lib/kampelorivandra"
)

set(faults 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 prefix)
  list(GET parts 1 expected)
  kampelo_database_folder("${prefix}" actual)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "prefix ${prefix}: database folder ${actual}, expected ${expected}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} prefix(es) give the wrong database folder")
endif()
