#!/usr/bin/env bash
# Builds Korvel and starts it against the local demo site. Installs the packages it needs first.
# The demo run has its own folder (build/demo-run) with a copy of the program's files and its own
# tarvon.xdv, whose site addresses are pointed at the demo site on every start.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the program, the demo site and the resources: the tests are built by ./test.sh.
cmake --build "$BUILD_DIR" -j "$(nproc)" --target korvel korvel-demo-site korvel_resources

BIN_DIR=$(cd "$BUILD_DIR/bin" && pwd)
RUN_DIR=$(cd "$BUILD_DIR" && pwd)/demo-run
mkdir -p "$RUN_DIR"

# A demo run already open: its program file is busy and its demo site holds the port, so this one
# starts nothing.
running_pid() {
    local exe
    for exe in /proc/[0-9]*/exe; do
        case "$(readlink "$exe" 2>/dev/null)" in
            "$RUN_DIR/korvel" | "$RUN_DIR/korvel (deleted)")
                exe=${exe#/proc/}
                echo "${exe%/exe}"
                return 0
                ;;
        esac
    done
    return 1
}
if pid=$(running_pid); then
    echo "run.sh: Korvel is already running from $RUN_DIR (process $pid); switch to its window," \
        "or close it and run ./run.sh again"
    exit 0
fi

# The demo site on a fixed port of 127.0.0.1, so custom links stored in one demo run still load in
# the next; when that port is taken, on a free one. It prints its address as its first line.
DEMO_PORT=${KORVEL_DEMO_PORT:-28451}
SITE_OUT=$(mktemp)
SITE_PID=
cleanup() {
    if [ -n "$SITE_PID" ]; then
        kill "$SITE_PID" 2>/dev/null || true
        wait "$SITE_PID" 2>/dev/null || true
    fi
    rm -f "$SITE_OUT"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts the demo site on the given port and sets BASE to its address (empty when it did not start).
start_site() {
    : >"$SITE_OUT"
    "$BIN_DIR/korvel-demo-site" --port "$1" >"$SITE_OUT" 2>/dev/null &
    SITE_PID=$!
    BASE=
    for _ in $(seq 1 100); do
        BASE=$(head -n 1 "$SITE_OUT" 2>/dev/null || true)
        [ -n "$BASE" ] && return 0
        kill -0 "$SITE_PID" 2>/dev/null || break
        sleep 0.1
    done
    wait "$SITE_PID" 2>/dev/null || true
    SITE_PID=
    BASE=
}

start_site "$DEMO_PORT"
if [ -z "$BASE" ]; then
    echo "run.sh: port $DEMO_PORT is taken; the demo site uses a free port instead" \
        "(links stored in earlier demo runs point at port $DEMO_PORT and will not load)"
    start_site 0
fi
if [ -z "$BASE" ]; then
    echo "run.sh: the demo site did not start" >&2
    exit 1
fi
echo "Demo site: $BASE (account demo / demo123)"

# A fresh copy of the program and its files; the demo run's own configuration survives between runs.
for f in "$BIN_DIR"/*; do
    name=$(basename "$f")
    case "$name" in
        tarvon.xdv|demo|korvel-demo-site) ;;
        *) cp -a "$f" "$RUN_DIR/" ;;
    esac
done
if [ ! -f "$RUN_DIR/tarvon.xdv" ]; then
    cp resources/demo/tarvon.xdv "$RUN_DIR/tarvon.xdv"
fi
# The list address is the demo site's category lists: "%1" becomes the chosen category's code.
VERSION=$("$BIN_DIR/korvel" --version | cut -d' ' -f2)
sed -i -e "s#^loginurl=.*#loginurl=$BASE/login#" -e "s#^allgoodsurl=.*#allgoodsurl=$BASE/cat/%1#" \
    -e "s#^title=.*#title=Korvel自动试用软件V$VERSION (演示站点)#" "$RUN_DIR/tarvon.xdv"

cd "$RUN_DIR"
status=0
./korvel || status=$?
exit "$status"
