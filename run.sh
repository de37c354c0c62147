#!/usr/bin/env bash
# Builds the program, puts a demo database beside it when there is none, and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh
[ -e build/Kampelorivandra.mdb ] || build/kampelo-makedb --demo build/Kampelorivandra.mdb
exec build/Kampelorivandra
