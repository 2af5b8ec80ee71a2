#!/usr/bin/env bash
# Sets the machine up if needed, builds the plug-in and ospf-node, and runs
# one node from examples/node.yaml with two neighbours under the virtual
# clock. Extra arguments go to ospf-node (see ospf-node --help).
set -euo pipefail
cd "$(dirname "$0")"
.ci/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build -j"$(nproc)" ospf-node
exec ./build/tools/ospf-node -c examples/node.yaml --peer beta#1 --peer gamma#1:client "$@"
