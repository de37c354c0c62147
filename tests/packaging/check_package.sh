#!/usr/bin/env bash
# Builds the Debian package from the build tree with cpack (into a temporary
# folder) and checks what a user installs with it: the control fields and the
# declared dependencies, the exact list of files with their places, modes and
# link targets, the menu entry, the AppStream data and the man pages as their
# validators and man read them, the programs themselves, and the maintainer
# scripts against the link they serve.
#
#   check_package.sh CPACK BUILD_DIR VERSION
#
# VERSION is the project's version, which the package must carry. Prints one
# line for each fault and exits 1 when there is any.
set -euo pipefail

cpack=$1
build=$2
version=$3
# shellcheck source=tests/support/checks.sh
source "$(dirname "$0")/../support/checks.sh"

id=org.kampelorivandra.Kampelorivandra
arch=$(dpkg --print-architecture)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAULT: cpack failed" >&2
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAULT: cpack made ${#debs[@]} packages, expected one" >&2
  exit 1
fi
deb=${debs[0]}
[ "$(basename "$deb")" = "kampelorivandra_${version}_${arch}.deb" ] ||
  fault "package file is named $(basename "$deb")"

# --- control fields --------------------------------------------------------
while IFS='|' read -r field expected; do
  actual=$(dpkg-deb -f "$deb" "$field")
  [ "$actual" = "$expected" ] || fault "control field $field is '$actual', expected '$expected'"
done <<EOF
Package|kampelorivandra
Version|$version
Architecture|$arch
Section|database
Priority|optional
EOF
dpkg-deb -f "$deb" Maintainer | grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' ||
  fault "Maintainer is not 'Name <address>': $(dpkg-deb -f "$deb" Maintainer)"
description=$(dpkg-deb -f "$deb" Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fault "Description has no long description"
printf '%s\n' "$description" | head -n1 | grep -Eq '^[a-z].{9,79}$' ||
  fault "Description's first line is no short synopsis: $(printf '%s\n' "$description" | head -n1)"

# Depends: the names, without versions and alternatives' bars.
depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/^ +//; s/ +$//' | sed '/^$/d')
# What the program and the tool link (found by dpkg-shlibdeps), and what they
# start or look up at run time.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 libmdb3 libxlsxwriter4 \
  xdg-utils shared-mime-info fonts-liberation fonts-inconsolata adduser; do
  grep -qx "$package" <<<"$depends" || fault "Depends lacks $package (it has: $(echo $depends))"
done
if grep -E -- '-dev$' <<<"$depends"; then fault "Depends names a development package"; fi

# --- the files, their places, modes and link targets ---------------------------
expected=$work/expected
{
  echo "-rwxr-xr-x ./usr/bin/kampelo-makedb"
  echo "lrwxrwxrwx ./usr/bin/kampelorivandra -> ../lib/kampelorivandra/Kampelorivandra"
  echo "-rwxr-xr-x ./usr/lib/kampelorivandra/Kampelorivandra"
  echo "lrwxrwxrwx ./usr/lib/kampelorivandra/Kampelorivandra.mdb -> /etc/kampelorivandra/Kampelorivandra.mdb"
  echo "-rw-r--r-- ./usr/share/applications/$id.desktop"
  echo "-rw-r--r-- ./usr/share/doc/kampelorivandra/copyright"
  for size in 16 22 24 32 48 64 128 256; do
    echo "-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  done
  echo "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/$id.svg"
  echo "-rw-r--r-- ./usr/share/man/man1/kampelo-makedb.1.gz"
  echo "-rw-r--r-- ./usr/share/man/man1/kampelorivandra.1.gz"
  echo "-rw-r--r-- ./usr/share/metainfo/$id.metainfo.xml"
} | sort >"$expected"
dpkg-deb -c "$deb" >"$work/listing"
awk '$1 !~ /^d/ { line = $1 " " $6; if ($7 == "->") line = line " -> " $8; print line }' "$work/listing" |
  sort >"$work/actual"
diff -u "$expected" "$work/actual" >"$work/diff" || fault "package contents differ (- expected, + packaged):
$(cat "$work/diff")"
awk '$2 != "root/root" { print "  " $2 " " $6 }' "$work/listing" >"$work/owners"
[ ! -s "$work/owners" ] || fault "entries not owned by root/root:
$(cat "$work/owners")"
awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $6 !~ /^\.\/usr\//) { print "  " $1 " " $6 }' "$work/listing" \
  >"$work/dirs"
[ ! -s "$work/dirs" ] || fault "folders outside ./usr or not drwxr-xr-x:
$(cat "$work/dirs")"

# --- what the unpacked files do -------------------------------------------------
root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"

[ "$(realpath -m "$root/usr/bin/kampelorivandra")" = "$root/usr/lib/kampelorivandra/Kampelorivandra" ] ||
  fault "usr/bin/kampelorivandra does not lead to the program"
for program in usr/lib/kampelorivandra/Kampelorivandra usr/bin/kampelo-makedb; do
  kind=$(file -b "$root/$program")
  case $kind in
    ELF*", stripped"*) ;;
    *) fault "$program is not a stripped ELF executable: $kind" ;;
  esac
done

makedb=$root/usr/bin/kampelo-makedb
if out=$("$makedb" --version); then
  [ "$out" = "kampelo-makedb $version" ] || fault "kampelo-makedb --version prints '$out'"
else
  fault "kampelo-makedb --version exits $?"
fi
if help=$("$makedb" --help); then
  grep -q '^usage: kampelo-makedb' <<<"$help" || fault "kampelo-makedb --help prints no usage"
else
  fault "kampelo-makedb --help exits $?"
fi

desktop=$root/usr/share/applications/$id.desktop
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
  fault "desktop-file-validate: $out"
fi
# desktop-key KEY: the value of KEY in the desktop entry.
desktop_key() { sed -n "s/^$1=//p" "$desktop"; }
for key in Exec TryExec; do
  command=$(desktop_key "$key" | cut -d' ' -f1)
  [ -n "$command" ] && [ -e "$root/usr/bin/$command" ] || fault "$key=$command is not a program in usr/bin"
done
[ "$(desktop_key Icon)" = "$id" ] || fault "Icon=$(desktop_key Icon), the icons are named $id"

metainfo=$root/usr/share/metainfo/$id.metainfo.xml
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fault "appstreamcli validate: $out"
grep -q "<id>$id</id>" "$metainfo" || fault "metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fault "metainfo launches no $id.desktop"
grep -Eq "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "$metainfo" ||
  fault "metainfo's release is not $version with a date"
for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
  [ -e "$root/usr/bin/$binary" ] || fault "metainfo provides $binary, which the package lacks"
done

for page in kampelo-makedb kampelorivandra; do
  file=$root/usr/share/man/man1/$page.1.gz
  if ! rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$file" 2>"$work/man.err"); then
    fault "man -l $page.1.gz fails: $(cat "$work/man.err")"
  fi
  [ ! -s "$work/man.err" ] || fault "man -l $page.1.gz warns: $(cat "$work/man.err")"
  grep -q "Kampelorivandra $version" <<<"$rendered" || fault "man page $page does not carry version $version"
  grep -q "^NAME" <<<"$rendered" && grep -q "^DESCRIPTION" <<<"$rendered" ||
    fault "man page $page lacks NAME or DESCRIPTION"
done
# Every option that --help names has its entry under OPTIONS of the man page.
source=$(zcat "$root/usr/share/man/man1/kampelo-makedb.1.gz" | sed 's/\\-/-/g')
for option in $(grep -Eo -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  grep -Eq "^\.(B|BI) $option( |$)" <<<"$source" || fault "the man page of kampelo-makedb lacks the option $option"
done

for size in 16 22 24 32 48 64 128 256; do
  kind=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [[ $kind == "PNG image data, $size x $size,"* ]] || fault "the ${size}x${size} icon is $kind"
done
file -b "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" | grep -q SVG || fault "the scalable icon is no SVG"

# --- maintainer scripts -------------------------------------------------------------
# The folder of links they make and purge is the one the link beside the
# program points into; the link they make there points into the database
# folder they make and purge, which lies elsewhere (the group may write it).
link_folder=$(dirname "$(readlink "$root/usr/lib/kampelorivandra/Kampelorivandra.mdb")")
for script in postinst postrm; do
  file=$work/control/$script
  if [ ! -f "$file" ]; then
    fault "the package has no $script"
    continue
  fi
  [ "$(stat -c %a "$file")" = 755 ] || fault "$script has mode $(stat -c %a "$file")"
  sh -n "$file" || fault "$script is no valid shell script"
  links=$(sed -n 's/^links="\(.*\)"$/\1/p' "$file")
  [ "$links" = "$link_folder" ] || fault "$script works on '$links', the database link points into '$link_folder'"
  folder=$(sed -n 's/^folder="\(.*\)"$/\1/p' "$file")
  [ "$folder" = /var/lib/kampelorivandra ] || fault "$script keeps the database in '$folder'"
done
grep -q 'ln -s "$folder/Kampelorivandra.mdb" "$links/Kampelorivandra.mdb"' "$work/control/postinst" ||
  fault "postinst does not link $link_folder/Kampelorivandra.mdb into the database folder"

if [ "$faults" -gt 0 ]; then
  echo "$faults fault(s) in $(basename "$deb")" >&2
  exit 1
fi
echo "$(basename "$deb"): all checks passed"
