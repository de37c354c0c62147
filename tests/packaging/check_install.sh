#!/usr/bin/env bash
# Installs the build tree with `cmake --install` under a temporary prefix and
# checks the installation a user meets: the program in a folder of its own
# with a link in bin, the database link beside the program pointing into the
# prefix's configuration folder and on from there into its database folder, a
# database already beside the program and a link file in the configuration
# folder kept on installing again, a database made in the database folder
# (set-group-ID, as the package and the README make it) writable by the group,
# and the installed program, started through its link from another folder,
# opening the database the links lead to.
#
#   check_install.sh CMAKE BUILD_DIR
#
# Prints one line for each fault and exits 1 when there is any.
set -euo pipefail

cmake=$1
build=$2
umask 022
# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

work=$(mktemp -d)
program_pid=""
# cleanup: stops the program this script started, if it still runs, and
# removes the temporary folder.
cleanup() {
  stop_program "$program_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# install PREFIX: installs the build tree under PREFIX; the log goes to the
# file install.log in the temporary folder.
install() {
  if ! "$cmake" --install "$build" --prefix "$1" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "FAULT: cmake --install --prefix $1 failed" >&2
    exit 1
  fi
}

prefix=$work/prefix
folder=$prefix/var/lib/kampelorivandra
links=$prefix/etc/kampelorivandra
program=$prefix/lib/kampelorivandra/Kampelorivandra
link=$prefix/lib/kampelorivandra/Kampelorivandra.mdb

# --- a first installation ---------------------------------------------------------
install "$prefix"
[ -x "$program" ] && [ ! -L "$program" ] || fault "the program is not in lib/kampelorivandra"
[ -x "$prefix/bin/kampelo-makedb" ] || fault "kampelo-makedb is not in bin"
[ "$(readlink "$prefix/bin/kampelorivandra")" = "../lib/kampelorivandra/Kampelorivandra" ] ||
  fault "bin/kampelorivandra is not a relative link to the program: $(readlink "$prefix/bin/kampelorivandra")"
[ -L "$link" ] && [ "$(readlink "$link")" = "$links/Kampelorivandra.mdb" ] ||
  fault "Kampelorivandra.mdb beside the program does not link to $links/Kampelorivandra.mdb"
[ -L "$links/Kampelorivandra.mdb" ] && [ "$(readlink "$links/Kampelorivandra.mdb")" = "$folder/Kampelorivandra.mdb" ] ||
  fault "$links/Kampelorivandra.mdb does not link to $folder/Kampelorivandra.mdb"
[ "$(stat -c %a "$links")" = 755 ] || fault "$links has mode $(stat -c %a "$links"), not 755"
grep -qx "$link" "$build/install_manifest.txt" || fault "install_manifest.txt does not list $link"
[ ! -e "$folder" ] || fault "cmake --install made the database folder, which is the administrator's to make"

# --- installing again: the links stay, a real database beside the program too, ----
# --- and a link file in the configuration folder -------------------------------------
install "$prefix"
[ "$(readlink "$link")" = "$links/Kampelorivandra.mdb" ] || fault "installing again broke the database link"
rm "$links/Kampelorivandra.mdb"
echo "a link file" >"$links/Kampelorivandra.mdb"
install "$prefix"
[ "$(cat "$links/Kampelorivandra.mdb")" = "a link file" ] ||
  fault "installing again replaced $links/Kampelorivandra.mdb"
rm "$links/Kampelorivandra.mdb"
ln -s "$folder/Kampelorivandra.mdb" "$links/Kampelorivandra.mdb"
rm "$link"
"$prefix/bin/kampelo-makedb" "$link"
before=$(sha256sum <"$link")
install "$prefix"
[ ! -L "$link" ] && [ "$(sha256sum <"$link")" = "$before" ] ||
  fault "installing again replaced the database beside the program"
grep -q "Kept (a database, not a link): $link" "$work/install.log" || fault "installing again did not say it kept the database"
rm "$link"
install "$prefix"

# --- the database folder as the administrator makes it; the database in it ----------
command install -d -m 2775 "$folder" # the command, not the function above
"$prefix/bin/kampelo-makedb" --demo "$folder/Kampelorivandra.mdb"
[ "$(stat -c %A "$folder/Kampelorivandra.mdb")" = "-rw-rw-r--" ] ||
  fault "a database made in the database folder is not writable by the group: $(stat -c %A "$folder/Kampelorivandra.mdb")"

# --- the installed program finds its database through the links ---------------------
mkdir -p "$work/elsewhere"
# A database in the current folder that the program must not take.
"$prefix/bin/kampelo-makedb" "$work/elsewhere/Kampelorivandra.mdb"
(cd "$work/elsewhere" && exec env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
  PATH="$prefix/bin:$PATH" kampelorivandra >"$work/program.log" 2>&1) &
program_pid=$!
opened=""
# The program keeps its database open while it runs; wait for it to open one.
for _ in $(seq 1 300); do
  kill -0 "$program_pid" 2>/dev/null || break
  # The program may end between the two looks; then it has no fd folder.
  opened=$(find "/proc/$program_pid/fd" -lname '*Kampelorivandra.mdb' -printf '%l\n' 2>/dev/null | head -n1) ||
    opened=""
  [ -z "$opened" ] || break
  sleep 0.1
done
if [ -z "$opened" ]; then
  fault "the installed program opened no Kampelorivandra.mdb (it said: $(cat "$work/program.log"))"
elif [ "$opened" != "$(realpath "$folder/Kampelorivandra.mdb")" ]; then
  fault "the installed program opened $opened, expected $folder/Kampelorivandra.mdb"
fi

if [ "$faults" -gt 0 ]; then
  echo "$faults fault(s) in the installation" >&2
  exit 1
fi
echo "cmake --install: all checks passed"
