#!/usr/bin/env bash
# make bench: how much work the main jobs are, on the emulated cartridges.
#   1. write + verify of a 2 MB image on flash-16m (Macronix-type)
#   2. write + verify of a 512 KB image on flash-4m (Winbond-type)
#   3. -ba of the 2 MB cartridge left by run 1
# For each: port accesses, modelled hardware time and the chips' own busy
# time (from the emulator's report.txt), port accesses per image byte, and
# the process's CPU time and peak memory (the kernel's accounting of the
# child, through /usr/bin/time). Each job runs BENCH_RUNS times (3 by
# default) and the best CPU time counts, as other work on the machine only
# ever adds time.
#
# Bounds: the 2 MB write + verify must cost at most 25 ns of CPU per emulated
# port access, and porter's peak memory in it (the highest of the runs) must
# stay under 8 MB: the program that may hold raw-port rights links only the C
# and C++ runtimes and holds one 64 KB buffer. The script exits 1 when a run
# fails (non-zero status, no success line, a protocol violation) or a bound
# is exceeded.
#
# The chip erase is set to 100 ms in cart.conf: at the datasheet's tens of
# seconds the erase's status poll alone would be tens of millions of port
# accesses and hide the cost of programming. Everything else is as in a run.
# Usage: tools/bench.sh BUILD_DIR
set -uo pipefail

build=${1:-build}
runs=${BENCH_RUNS:-3}
# CPU per emulated port access allowed for the 2 MB write + verify, in ns.
write_verify_limit_ns=25
# Peak memory allowed for the 2 MB write + verify, in MB.
write_verify_peak_mb=8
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
    sed -n "s/^$2: //p" "$1/report.txt" 2>/dev/null
}

printf '%-28s %12s %12s %12s %9s %9s %10s %9s %8s\n' \
    run accesses modelled_ms busy_ms acc/byte cpu_s ns/access peak_MB result
failures=0
# One job, run $runs times: label, cartridge dir, image bytes, the bound in
# ns of CPU per access (0: none), the bound on peak memory in MB (0: none),
# porter arguments.
bench() {
    local label=$1 cart=$2 bytes=$3 limit=$4 peak_limit=$5
    shift 5
    local out="$work/out.txt" times="$work/time.txt"
    local result=ok best="" user sys kb peak_kb=0 accesses="" modelled busy
    for ((run = 1; run <= runs; run++)); do
        rm -f "$cart/report.txt"
        VEKIO="emu:$cart" /usr/bin/time -o "$times" -f '%U %S %M' "$porter" "$@" >"$out" 2>&1
        local status=$?
        if [ "$status" -ne 0 ] || ! grep -q -e 'verify cart ok' -e 'Backup Rom success' "$out"; then
            result=FAILED
            echo "  run $run of '$label' failed (status $status):"
            tail -n 5 "$out" | sed 's/^/    /'
        fi
        if [ ! -f "$cart/report.txt" ]; then
            result=FAILED
            echo "  run $run of '$label': the emulator wrote no report.txt"
        elif [ "$(report_value "$cart" violations)" != 0 ]; then
            result=FAILED
            echo "  run $run of '$label': protocol violations:"
            grep '^violation' "$cart/report.txt" | sed 's/^/    /'
        fi
        read -r user sys kb <"$times"
        [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
        local cpu
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
        if [ -z "$best" ] || awk -v c="$cpu" -v b="$best" 'BEGIN { exit !(c < b) }'; then
            best=$cpu
        fi
        accesses=$(report_value "$cart" accesses)
        modelled=$(report_value "$cart" modelled_time_us)
        busy=$(report_value "$cart" busy_time_us)
    done
    local per_access
    per_access=$(awk -v c="$best" -v a="$accesses" 'BEGIN { printf "%.1f", (a > 0) ? (c * 1e9 / a) : 0 }')
    if [ "$limit" != 0 ] && awk -v p="$per_access" -v l="$limit" 'BEGIN { exit !(p > l) }'; then
        result=SLOW
    fi
    if [ "$peak_limit" != 0 ] && awk -v p="$peak_kb" -v l="$peak_limit" 'BEGIN { exit !(p >= l * 1024) }'; then
        result=BIG
        echo "  '$label': peak memory $(awk -v p="$peak_kb" 'BEGIN { printf "%.1f", p / 1024 }') MB, the bound is $peak_limit MB"
    fi
    awk -v l="$label" -v a="$accesses" -v m="$modelled" -v b="$busy" -v n="$bytes" \
        -v c="$best" -v x="$per_access" -v p="$peak_kb" -v r="$result" 'BEGIN {
            printf "%-28s %12d %12.1f %12.1f %9.2f %9.2f %10.1f %9.1f %8s\n",
                l, a, m / 1000, b / 1000, a / n, c, x, p / 1024, r
        }'
    if [ "$result" = SLOW ]; then
        echo "  best of $runs runs: $per_access ns of CPU per access, above the bound of $limit ns"
    fi
    [ "$result" = ok ] || failures=$((failures + 1))
}

bench "write+verify 2 MB flash-16m" "$work/mx" 2097152 "$write_verify_limit_ns" "$write_verify_peak_mb" "$work/2m.gb"
bench "write+verify 512 KB flash-4m" "$work/win" 524288 0 0 "$work/512k.gb"
bench "-ba 2 MB flash-16m" "$work/mx" 2097152 0 0 -ba "$work/full.gb"

# porter-photos: 30 photos and a contact sheet from a 128 KB camera save of
# noise (the hardest pictures to compress), bounded at one second of wall time;
# then 30 pictures put into a save.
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
    [ "$result" = ok ] || failures=$((failures + 1))

    # 30 pictures added to a save the camera keeps, all slots free: the
    # photos above enlarged four times (512 x 448 pixels of noise) as the
    # pictures, bounded at one second of wall time.
    "$photos" --scale 4 "$work/camera.sav" "$work/pictures" >/dev/null 2>&1 || failures=$((failures + 1))
    head -c 131072 /dev/zero >"$work/blank.sav"
    put() {  # offset (decimal), bytes as printf escapes
        printf "$2" | dd of="$work/blank.sav" bs=1 seek="$1" conv=notrunc status=none
    }
    # Check bytes of zeros: 2F 15; of 30 free slots (FF): 11 15.
    put 4306 'Magic\x2f\x15'         # the album data, 0x1000: "Magic" at 0x10D2
    put 12234 'Magic\x2f\x15'        # the owner block, 0x2FB8: "Magic" at 0x2FCA
    free=$(printf '\\xff%.0s' $(seq 30))
    for at in 4530 4567; do          # the list at 0x11B2 and its copy at 0x11D7
        put "$at" "${free}Magic\\x11\\x15"
    done
    adds=()
    for picture in "$work"/pictures/photo-*.png; do adds+=(--add "$picture"); done
    /usr/bin/time -o "$work/time.txt" -f '%e %U %S %M' \
        "$photos" "${adds[@]}" --output "$work/added.sav" "$work/blank.sav" >"$work/out.txt" 2>&1
    status=$?
    read -r wall user sys peak_kb <"$work/time.txt"
    result=ok
    [ "$status" -eq 0 ] && grep -q '^30 photos added' "$work/out.txt" || result=FAILED
    [ "$result" = ok ] || sed 's/^/    /' "$work/out.txt"
    awk -v w="$wall" 'BEGIN { exit !(w >= 1.0) }' && result=SLOW
    awk -v w="$wall" -v u="$user" -v s="$sys" -v p="$peak_kb" -v r="$result" \
        'BEGIN { printf "%-28s %8.2f %8.2f %9.1f %8s\n", "porter-photos 30 added", w, u + s, p / 1024, r }'
    [ "$result" = ok ] || failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "bench: $failures job(s) failed or exceeded their bound" >&2
    exit 1
fi
