#!/usr/bin/env bash
# The run's shared servers: they come up and answer, a publish check reaches only the check its application names,
# a server that dies is reported by stop (not waited for), and the keeper leaves nothing running.
set -u
cd "$(dirname "$0")/../.."
folder=$(mktemp -d)
trap 'python3 tests/support/test-servers stop "$folder" >/dev/null 2>&1; rm -rf "$folder"' EXIT
fail() {
    echo "$1"
    exit 1
}
value() { sed -n "s/^$1=//p" "$folder/servers.txt"; }

# Not under timeout: the keeper ends with the process that started it (its own waits are bounded).
python3 tests/support/test-servers start "$folder" || fail "start failed"
[ "$(stat -c %a "$folder/servers.txt")" = 600 ] || fail "servers.txt is not private"
janus=$(value janus_url)
port=$(value rtmp_port)
curl -sf --noproxy '*' -m 5 -d '{"janus":"info","transaction":"t"}' "$janus" | grep -q server_info ||
    fail "Janus does not answer at $janus"
timeout 5 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" || fail "nginx takes no connections on $port"

# nginx's publish check for t1 goes to the check t1 names, and to no other; an application without one is refused.
relay=$(sed -n 's/.*on_publish \(http[^;]*\);.*/\1/p' "$folder/nginx/nginx.conf" | head -1)
check=$(mktemp -d)
python3 -m http.server --bind 127.0.0.1 0 --directory "$check" >"$check/log" 2>&1 &
server=$!
for _ in $(seq 50); do
    checkport=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$check/log" | head -1)
    [ -n "$checkport" ] && break
    sleep 0.1
done
[ -n "$checkport" ] || fail "no check server"
echo "http://127.0.0.1:$checkport/ok" >"$folder/slots/t1.check"
status() { curl -s --noproxy '*' -m 10 -o /dev/null -w '%{http_code}' -d "call=publish&app=$1&name=live_1&key=k" "$relay"; }
# http.server answers a POST with 501: the relay passes on a refusal as 403.
[ "$(status t1)" = 403 ] || fail "a refused check was not passed on"
grep -q 'POST /ok' "$check/log" || fail "the check of t1 was not asked"
[ "$(status t2)" = 403 ] || fail "an application without a check was let publish"
[ "$(status live)" = 403 ] || fail "the plain application was let publish through the relay"
kill "$server"
rm -rf "$check"

# nginx dies: stop reports it and fails, and nothing of the run is left.
nginx=$(pgrep -f -- "-p $folder/nginx " || true)
[ -n "$nginx" ] || fail "no nginx process"
kill -9 $nginx
for _ in $(seq 30); do
    [ -s "$folder/died" ] && break
    sleep 0.2
done
out=$(timeout 30 python3 tests/support/test-servers stop "$folder" 2>&1)
[ $? = 1 ] || fail "stop did not fail after nginx died"
grep -q nginx <<<"$out" || fail "stop did not name nginx: $out"
if pgrep -f -- "$folder" >/dev/null; then fail "processes of the run are left: $(pgrep -af -- "$folder")"; fi
echo ok
