#!/usr/bin/env bash
# Builds the program and its database tool (nothing else, with only the
# packages that building and running need), puts a demo database beside the
# program when there is none, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh --run Kampelorivandra kampelo-makedb
[ -e build/Kampelorivandra.mdb ] || build/kampelo-makedb --demo build/Kampelorivandra.mdb
exec build/Kampelorivandra
