#!/usr/bin/env bash
# make bench: the full write against -u, on the emulator's modelled time
# (report.txt), at the chips' own erase and program times.
#
# For each chip and image size, a cartridge that holds image A is given an
# image T by a full write and, from the same starting contents, by -u:
#   identical   T = A
#   one bank    T = A with bank 5 changed (every byte plus one)
#   every bank  T = A with every byte plus one
# Both must leave the image on the chip. Goals, each a failure when missed:
# identical at least 10 times faster than the full write, one bank at least
# 5 times faster, every bank at most 10% slower.
#
# Sizes: 512 KB and 2 MB on flash-16m (Macronix-type, 2 MB); 256 KB and
# 512 KB on flash-4m (Winbond-type), whose whole chip is 512 KB.
# Usage: tools/bench_update.sh BUILD_DIR
set -uo pipefail

build=${1:-build}
porter="$build/porter"
mkrom="$build/mkrom"
for tool in "$porter" "$mkrom"; do
    if [ ! -x "$tool" ]; then
        echo "bench: $tool is missing (run make build first)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/porter-bench-update-XXXXXX")
trap 'rm -rf "$work"' EXIT
export VEKPORT=378
unset VEKTRACE
export LC_ALL=C

BANK=16384

# Every byte plus one (0xFF becomes 0x00): each 128-byte page then needs
# bits set, so an erase, wherever the change lies.
plus_one() { tr '\000-\377' '\001-\377\000'; }

modelled_ms() {
    awk '/^modelled_time_us: / { printf "%.1f", $2 / 1000 }' "$1/report.txt" 2>/dev/null
}

violations() { sed -n 's/^violations: //p' "$1/report.txt" 2>/dev/null; }

failures=0
fail() {
    echo "  $*"
    failures=$((failures + 1))
}

# One porter run on a cartridge; its stdout in $work/out.txt. Fails the
# bench when it ends badly or breaks the protocol.
run_porter() {
    local cart=$1 ok_line=$2
    shift 2
    rm -f "$cart/report.txt"
    VEKIO="emu:$cart" "$porter" "$@" >"$work/out.txt" 2>&1
    local status=$?
    if [ "$status" -ne 0 ] || ! grep -q "$ok_line" "$work/out.txt"; then
        fail "porter $* on $(basename "$cart") failed (status $status):"
        tail -n 4 "$work/out.txt" | sed 's/^/    /'
        return 1
    fi
    if [ "$(violations "$cart")" != 0 ]; then
        fail "porter $* on $(basename "$cart"): protocol violations"
        grep '^violation' "$cart/report.txt" | sed 's/^/    /'
        return 1
    fi
}

# The chip holds image $2 from its first byte.
holds() { cmp -s -n "$(stat -c %s "$2")" "$1/rom.bin" "$2"; }

printf '%-10s %-8s %-11s %12s %12s %8s %6s  %s\n' chip image case full_ms update_ms ratio goal result
for setup in "flash-16m 512" "flash-16m 2048" "flash-4m 256" "flash-4m 512"; do
    read -r kind kb <<<"$setup"
    code=$(( kb == 256 ? 3 : kb == 512 ? 4 : 6 ))
    a="$work/a-$kind-$kb.gb"
    "$mkrom" -t 0x1b -r "$code" -n "BENCH A" "$a" || exit 1
    plus_one <"$a" >"$work/every.gb"
    cp "$a" "$work/one.gb"
    dd if="$work/every.gb" of="$work/one.gb" bs="$BANK" skip=5 seek=5 count=1 conv=notrunc status=none

    # The starting cartridge: image A written by the full write.
    base="$work/base"
    rm -rf "$base"
    mkdir -p "$base"
    printf 'cartridge = %s\n' "$kind" >"$base/cart.conf"
    run_porter "$base" 'verify cart ok' "$a" || continue

    for case in identical one every; do
        case $case in
        identical) target=$a; goal=10; label="identical" ;;
        one) target=$work/one.gb; goal=5; label="one bank" ;;
        every) target=$work/every.gb; goal=0.909; label="every bank" ;;
        esac
        rm -rf "$work/full" "$work/update"
        cp -r "$base" "$work/full"
        cp -r "$base" "$work/update"
        run_porter "$work/full" 'verify cart ok' "$target" || continue
        full=$(modelled_ms "$work/full")
        run_porter "$work/update" 'update cart ok' -u "$target" || continue
        update=$(modelled_ms "$work/update")
        result=ok
        holds "$work/full" "$target" || result=FAILED
        holds "$work/update" "$target" || result=FAILED
        [ "$result" = ok ] || fail "$kind $kb KB $label: the chip does not hold the image afterwards"
        ratio=$(awk -v f="$full" -v u="$update" 'BEGIN { printf "%.2f", f / u }')
        if awk -v r="$ratio" -v g="$goal" 'BEGIN { exit !(r < g) }'; then
            result=MISSED
            fail "$kind $kb KB $label: full write / -u = $ratio, goal $goal"
        fi
        printf '%-10s %-8s %-11s %12s %12s %8s %6s  %s\n' "$kind" "${kb}KB" "$label" "$full" "$update" \
            "$ratio" "$goal" "$result"
        closing=$(grep 'update cart ok' "$work/out.txt")
        echo "           -u: $closing"
    done
done
echo "ratio: full write time / -u time (goal: at least this; 0.909 is at most 10% slower)"

if [ "$failures" -ne 0 ]; then
    echo "bench: $failures update figure(s) failed or missed their goal" >&2
    exit 1
fi
