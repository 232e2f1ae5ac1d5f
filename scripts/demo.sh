#!/usr/bin/env bash
# The main job: starts the reader simulator with its demo card on a
# pseudo-terminal and reads the member card through tagport with tagctl,
# printing the card number and password that the desk program hands to its
# web page.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target tagsim tagctl

bin=build/default/tools
run=$(mktemp -d)
trap 'kill "$sim_pid" 2>/dev/null || true; rm -rf "$run"' EXIT

"$bin/tagsim/tagsim" --demo-card --link "$run/reader" >"$run/tagsim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [[ -e $run/reader ]] && break; sleep 0.05; done

TAGPORT_COM1="$run/reader" "$bin/tagctl/tagctl" member
