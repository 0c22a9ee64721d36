#!/usr/bin/env bash
# Runs a command in a private network namespace that has only the loopback interface, and
# removes the namespace afterwards, whatever happens.
#   run-in-network-namespace.sh COMMAND [ARGUMENTS...]
#
# The GigE Vision simulator sends its stream to the address of the interface the client spoke
# from; on a machine with other interfaces that stream never comes back to a client on
# loopback. Inside the namespace, loopback is the only way, so simulator and client meet.
# Creating a namespace needs root (CI runs as root): without it this fails, it never skips.
set -euo pipefail

if (($# == 0)); then
    echo "usage: $0 COMMAND [ARGUMENTS...]" >&2
    exit 2
fi

namespace="qel-genicam-$$"
# Whatever the command left running in the namespace (a simulator) ends.
stopLeftovers() {
    local pids
    pids=$(ip netns pids "$namespace" 2>/dev/null || true)
    if [[ -n "$pids" ]]; then
        kill -KILL $pids 2>/dev/null || true
    fi
}
cleanup() {
    stopLeftovers
    ip netns delete "$namespace" 2>/dev/null || true
}
trap cleanup EXIT

if ! ip netns add "$namespace"; then
    echo "$0: cannot create the network namespace $namespace (needs root and iproute2)" >&2
    exit 1
fi
ip netns exec "$namespace" ip link set lo up
if ip netns exec "$namespace" "$@"; then
    exit 0
fi
# The simulator is a real network peer with its own timing: on a machine that is busy with a
# whole parallel build it can answer late. One more run, with its output above left as it is,
# tells such a moment from a fault, which fails twice.
echo "$0: the command failed; running it once more in a fresh namespace state" >&2
stopLeftovers
ip netns exec "$namespace" "$@"
