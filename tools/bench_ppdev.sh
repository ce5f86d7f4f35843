#!/usr/bin/env bash
# The system calls of the ppdev path, counted by the tests' fake ppdev
# device (an LD_PRELOAD stand-in for the kernel driver over an emulated
# cartridge):
#   1. write + verify of a 2 MB image on flash-16m (Macronix-type)
#   2. -ba of the 2 MB cartridge left by run 1
# For each: the port accesses on the wire (the emulator's count), the system
# calls the device answered, the one-byte EPP data reads among them (the
# status polls, and the few single reads of the header and the chip's
# answers), and the calls per port access and per image byte, in all and
# outside the one-byte reads. Exits 1 when a figure exceeds its bound.
# Usage: tools/bench_ppdev.sh BUILD_DIR
set -uo pipefail

build=${1:-build}
porter="$build/porter"
mkrom="$build/mkrom"
preload="$build/tests/libfake_ppdev.so"
for tool in "$porter" "$mkrom" "$preload"; do
    if [ ! -e "$tool" ]; then
        echo "bench: $tool is missing (run make build first)" >&2
        exit 1
    fi
done
preload=$(cd "$(dirname "$preload")" && pwd)/$(basename "$preload")

# Bounds, in system calls: -ba per image byte, and write + verify per image
# byte outside the one-byte reads. The protocol's own accesses set the
# floor: a block read latches three adapter registers (14 port accesses
# and a control write) before its run, and -ba reads every page twice.
BOUND_BA_PER_BYTE=0.2
BOUND_WV_PER_BYTE=4.0

work=$(mktemp -d "${TMPDIR:-/tmp}/porter-bench-ppdev-XXXXXX")
trap 'rm -rf "$work"' EXIT
export VEKPORT=378
unset VEKTRACE

"$mkrom" -t 0x1b -r 6 -n "BENCH 2M" "$work/2m.gb" || exit 1
mkdir -p "$work/mx"
printf 'cartridge = flash-16m\nchip_erase_ms = 100\n' >"$work/mx/cart.conf"
: >"$work/parport0"

count_value() {
    awk -v k="$2" '{ v = $NF; sub(/ [^ ]*$/, "") } $0 == k { n = v } END { print n + 0 }' "$1"
}

failed=0
printf '%-28s %10s %10s %10s %9s %9s %9s %9s %8s\n' \
    run accesses syscalls 1-byte-rd call/acc call/byte outside/b bound result
# One run: label, image bytes, bound, the quantity it bounds (all, outside),
# porter arguments.
bench() {
    local label=$1 bytes=$2 bound=$3 which=$4
    shift 4
    local out="$work/out.txt" counts="$work/counts.txt"
    rm -f "$counts"
    VEKIO="ppdev:$work/parport0" LD_PRELOAD="$preload" FAKE_PPDEV_PATH="$work/parport0" \
        FAKE_PPDEV_CART="$work/mx" FAKE_PPDEV_COUNTS="$counts" "$porter" "$@" >"$out" 2>&1
    local status=$?
    local result=ok
    grep -q -e 'verify cart ok' -e 'Backup Rom success' "$out" || result=FAILED
    [ "$status" -eq 0 ] || result=FAILED
    [ -f "$counts" ] || { echo "bench: the fake device left no counts" >&2; result=FAILED; }
    local accesses calls single
    accesses=$(sed -n 's/^accesses: //p' "$work/mx/report.txt")
    calls=$(( $(count_value "$counts" open) + $(count_value "$counts" close) +
              $(count_value "$counts" ioctl) + $(count_value "$counts" "read calls") +
              $(count_value "$counts" "write calls") ))
    single=$(count_value "$counts" "one-byte epp data reads")
    local line
    line=$(awk -v l="$label" -v a="${accesses:-0}" -v c="$calls" -v s="$single" -v n="$bytes" \
        -v bound="$bound" -v which="$which" -v r="$result" 'BEGIN {
            per_byte = c / n; outside = (c - s) / n
            measured = which == "all" ? per_byte : outside
            if (r == "ok" && measured > bound) r = "OVER"
            printf "%-28s %10d %10d %10d %9.3f %9.3f %9.3f %9s %8s\n",
                l, a, c, s, a ? c / a : 0, per_byte, outside, bound " " which, r
        }')
    echo "$line"
    case $line in *ok) ;; *) failed=1 ;; esac
}

bench "write+verify 2 MB flash-16m" 2097152 "$BOUND_WV_PER_BYTE" outside "$work/2m.gb"
bench "-ba 2 MB flash-16m" 2097152 "$BOUND_BA_PER_BYTE" all -ba "$work/full.gb"
exit "$failed"
