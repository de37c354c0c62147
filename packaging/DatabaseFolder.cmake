# Where an installation keeps its database. The program opens
# Kampelorivandra.mdb beside its own executable; an installed copy finds there a
# symbolic link to this folder, because the program's folder belongs to the
# package (read-only for users) while SQLite needs to write both the database
# and, for its journal, the folder that holds the database. SQLite resolves the
# link first, so the journal lands beside the real file.
#
# The folder follows the rule of GNUInstallDirs for variable state:
#   prefix /usr or /      ->  /var/lib/kampelorivandra
#   prefix /opt/NAME      ->  /var/opt/NAME/lib/kampelorivandra
#   any other prefix P    ->  P/var/lib/kampelorivandra
# It is worked out when installing, from the prefix in use then, so that
# `cmake --install --prefix P` and the Debian package (prefix /usr) agree.

# kampelo_database_folder(<prefix> <out-var>): sets <out-var> to the folder
# for the database of an installation under the absolute path <prefix>.
function(kampelo_database_folder prefix out)
  string(REGEX REPLACE "/+$" "" prefix "${prefix}")
  if(prefix STREQUAL "" OR prefix STREQUAL "/usr")
    set(state "/var")
  elseif(prefix MATCHES "^/opt/(.+)$")
    set(state "/var/opt/${CMAKE_MATCH_1}")
  else()
    set(state "${prefix}/var")
  endif()
  set(${out} "${state}/lib/kampelorivandra" PARENT_SCOPE)
endfunction()
