#!/usr/bin/env bash
# with-xvfb.sh SCREEN COMMAND...: runs COMMAND on a virtual display of its own. The server picks its display
# number itself (-displayfd) and takes it only once it can, so two runs started at once (other tests, other
# build trees on the same machine) never share one, as xvfb-run -a's guess from the lock files can.
set -euo pipefail
screen=$1
shift
ready=$(mktemp "${TMPDIR:-/tmp}/quorvane-xvfb.XXXXXX")
# shellcheck disable=SC2086
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$ready" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$ready"' EXIT
deadline=$((SECONDS + 60))
until [ -s "$ready" ] && grep -q '^[0-9][0-9]*$' "$ready"; do
    kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    [ $SECONDS -lt $deadline ] || { echo "Xvfb did not answer within a minute" >&2; exit 1; }
    sleep 0.05
done
status=0
DISPLAY=:$(head -n1 "$ready") "$@" || status=$?
exit $status
