# Where an installation keeps its database and the link to it. The program
# opens Kampelorivandra.mdb beside its own executable; an installed copy finds
# there a symbolic link to Kampelorivandra.mdb in the installation's
# configuration folder, which is either
#   - another symbolic link, into the database folder (a shared database file), or
#   - a link file naming a database server.
# The program's folder belongs to the package, and the configuration folder to
# root: a link file decides where users sign in, and the program uses one only
# where nobody but root (or the user) could have written it. The database
# folder is the group's: SQLite needs to write both the database and, for its
# journal, the folder that holds it. SQLite resolves the links first, so the
# journal lands beside the real file.
#
# The folders follow the rules of GNUInstallDirs for configuration and for
# variable state:
#   prefix /usr or /      ->  /etc/kampelorivandra,              /var/lib/kampelorivandra
#   prefix /opt/NAME      ->  /etc/opt/NAME/kampelorivandra,     /var/opt/NAME/lib/kampelorivandra
#   any other prefix P    ->  P/etc/kampelorivandra,             P/var/lib/kampelorivandra
# They are worked out when installing, from the prefix in use then, so that
# `cmake --install --prefix P` and the Debian package (prefix /usr) agree.

# kampelo_system_folder(<prefix> <etc|var> <out-var>): sets <out-var> to the
# folder for configuration (etc) or variable state (var) of an installation
# under the absolute path <prefix>, as GNUInstallDirs places them.
function(kampelo_system_folder prefix kind out)
  string(REGEX REPLACE "/+$" "" prefix "${prefix}")
  if(prefix STREQUAL "" OR prefix STREQUAL "/usr")
    set(folder "/${kind}")
  elseif(prefix MATCHES "^/opt/(.+)$")
    set(folder "/${kind}/opt/${CMAKE_MATCH_1}")
  else()
    set(folder "${prefix}/${kind}")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# kampelo_database_folder(<prefix> <out-var>): sets <out-var> to the folder
# for the database of an installation under the absolute path <prefix>.
function(kampelo_database_folder prefix out)
  kampelo_system_folder("${prefix}" var state)
  set(${out} "${state}/lib/kampelorivandra" PARENT_SCOPE)
endfunction()

# kampelo_link_folder(<prefix> <out-var>): sets <out-var> to the folder that
# holds the installation's Kampelorivandra.mdb, the link to the database or
# the link file to a server.
function(kampelo_link_folder prefix out)
  kampelo_system_folder("${prefix}" etc config)
  set(${out} "${config}/kampelorivandra" PARENT_SCOPE)
endfunction()
