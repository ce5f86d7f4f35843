#!/usr/bin/env bash
# make bench: how much work the main jobs are, on the emulated cartridges.
#   1. write + verify of a 2 MB image on flash-16m (Macronix-type)
#   2. write + verify of a 512 KB image on flash-4m (Winbond-type)
#   3. -ba of the 2 MB cartridge left by run 1
# For each: port accesses, modelled hardware time and the chips' own busy
# time (from the emulator's report.txt), port accesses per image byte, and
# the process's CPU time and peak memory (the kernel's accounting of the
# child, through /usr/bin/time).
#
# The chip erase is set to 100 ms in cart.conf: at the datasheet's tens of
# seconds the erase's status poll alone would be tens of millions of port
# accesses and hide the cost of programming. Everything else is as in a run.
# Usage: tools/bench.sh BUILD_DIR
set -uo pipefail

build=${1:-build}
porter="$build/porter"
mkrom="$build/mkrom"
for tool in "$porter" "$mkrom" /usr/bin/time; do
    if [ ! -x "$tool" ]; then
        echo "bench: $tool is missing (run make build first; /usr/bin/time comes with the time package)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/porter-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export VEKPORT=378
unset VEKTRACE

"$mkrom" -t 0x1b -r 6 -n "BENCH 2M" "$work/2m.gb" || exit 1
"$mkrom" -t 0x1b -r 4 -n "BENCH 512K" "$work/512k.gb" || exit 1

new_cart() {
    mkdir -p "$1"
    printf 'cartridge = %s\nchip_erase_ms = 100\n' "$2" >"$1/cart.conf"
}
new_cart "$work/mx" flash-16m
new_cart "$work/win" flash-4m

report_value() {
    sed -n "s/^$2: //p" "$1/report.txt"
}

printf '%-28s %12s %12s %12s %9s %9s %10s %9s %8s\n' \
    run accesses modelled_ms busy_ms acc/byte cpu_s ns/access peak_MB result
# One run: label, cartridge dir, image bytes, porter arguments.
bench() {
    local label=$1 cart=$2 bytes=$3
    shift 3
    local out="$work/out.txt" times="$work/time.txt"
    VEKIO="emu:$cart" /usr/bin/time -o "$times" -f '%U %S %M' "$porter" "$@" >"$out" 2>&1
    local status=$?
    local result=ok
    grep -q -e 'verify cart ok' -e 'Backup Rom success' "$out" || result=FAILED
    [ "$status" -eq 0 ] || result=FAILED
    read -r user sys peak_kb <"$times"
    local accesses modelled busy
    accesses=$(report_value "$cart" accesses)
    modelled=$(report_value "$cart" modelled_time_us)
    busy=$(report_value "$cart" busy_time_us)
    awk -v l="$label" -v a="$accesses" -v m="$modelled" -v b="$busy" -v n="$bytes" \
        -v u="$user" -v s="$sys" -v p="$peak_kb" -v r="$result" 'BEGIN {
            cpu = u + s
            printf "%-28s %12d %12.1f %12.1f %9.2f %9.2f %10.1f %9.1f %8s\n",
                l, a, m / 1000, b / 1000, a / n, cpu, cpu * 1e9 / a, p / 1024, r
        }'
    if [ "$(report_value "$cart" violations)" != 0 ]; then
        echo "  protocol violations:"
        grep '^violation' "$cart/report.txt" | sed 's/^/    /'
    fi
}

bench "write+verify 2 MB flash-16m" "$work/mx" 2097152 "$work/2m.gb"
bench "write+verify 512 KB flash-4m" "$work/win" 524288 "$work/512k.gb"
bench "-ba 2 MB flash-16m" "$work/mx" 2097152 -ba "$work/full.gb"

# porter-photos: 30 photos and a contact sheet from a 128 KB camera save of
# noise (the hardest pictures to compress), bounded at one second of wall time.
photos="$build/porter-photos"
if [ -x "$photos" ]; then
    head -c 131072 /dev/urandom >"$work/camera.sav"
    # Slots 0-29 hold photos 1-30, in both copies of the camera's list.
    list=$(printf '\\x%02x' $(seq 0 29))
    for at in 4530 4567; do  # 0x11B2 and 0x11D7
        printf "$list" | dd of="$work/camera.sav" bs=1 seek=$at conv=notrunc status=none
    done
    /usr/bin/time -o "$work/time.txt" -f '%e %U %S %M' \
        "$photos" --sheet "$work/sheet.png" "$work/camera.sav" "$work/photos" >"$work/out.txt" 2>&1
    status=$?
    read -r wall user sys peak_kb <"$work/time.txt"
    files=$(find "$work/photos" -name 'photo-*.png' | wc -l)
    result=ok
    [ "$status" -eq 0 ] && [ "$files" -eq 30 ] && [ -f "$work/sheet.png" ] || result=FAILED
    awk -v w="$wall" 'BEGIN { exit !(w >= 1.0) }' && result=SLOW
    printf '\n%-28s %8s %8s %9s %8s\n' run wall_s cpu_s peak_MB result
    awk -v w="$wall" -v u="$user" -v s="$sys" -v p="$peak_kb" -v r="$result" \
        'BEGIN { printf "%-28s %8.2f %8.2f %9.1f %8s\n", "porter-photos 30 + sheet", w, u + s, p / 1024, r }'
    [ "$result" = ok ] || exit 1
fi
