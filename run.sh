#!/usr/bin/env bash
# Sets the machine up if needed, builds the plug-in and the tools, and
# runs the built-in example network: eight nodes, each a loaded copy of the
# plug-in, under the virtual clock, with a link failure, a node restart and
# a group-flag change. Extra arguments go to `ospf-sim run` (see --help).
set -euo pipefail
cd "$(dirname "$0")"
.ci/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$(nproc)" ospf ospf-sim ospf-mgmt ospf-node
exec ./build/simulator/ospf-sim run --example "$@"
