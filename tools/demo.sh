#!/usr/bin/env bash
# make demo: the program's main job on an emulated Macronix-type (16 Mbit)
# flash cartridge in a temporary directory, so it needs no hardware. A ROM
# image made with mkrom is written with `porter FILE`, backed up with -ba and
# -b, compared byte for byte with cmp, and verified with -v.
# Usage: tools/demo.sh BUILD_DIR
set -uo pipefail

build=${1:-build}
porter="$build/porter"
mkrom="$build/mkrom"
for tool in "$porter" "$mkrom"; do
    if [ ! -x "$tool" ]; then
        echo "demo: $tool is missing; run make build first" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/porter-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
cart="$work/cart"
mkdir "$cart"
# The emulated chip would take its datasheet's chip erase time, tens of
# seconds of status polling; 100 ms keeps the demo short and changes nothing
# else about the run.
cat >"$cart/cart.conf" <<'CONF'
# an emulated 16 Mbit flash cartridge, new and erased
cartridge = flash-16m
chip_erase_ms = 100
CONF
export VEKIO="emu:$cart" VEKPORT=378
unset VEKTRACE

failures=0

# Shows a command as typed, runs it, and shows its status when it is not 0.
run() {
    printf '\n$ %s\n' "$*"
    "$@"
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "(exit status $status)"
        failures=$((failures + 1))
    fi
    return 0
}

# Compares two files byte for byte and says what it found.
same() {
    local what=$1
    shift
    printf '\n$ cmp %s\n' "$*"
    if cmp "$@"; then
        echo "$what: identical"
    else
        echo "$what: DIFFERENT"
        failures=$((failures + 1))
    fi
}

echo "Emulated cartridge: $cart (VEKIO=$VEKIO)"
echo "(the chip's erase time is set to 100 ms in cart.conf to keep the demo short)"

# The banner, the presence test and the chip's identification codes.
run "$porter" -i

# A 512 KB MBC5 image with 32 KB of battery RAM and a correct header.
image="$work/demo.gb"
run "$mkrom" -t 0x1b -r 4 -a 3 -n "PORTER DEMO" "$image"
run "$porter" -c "$image"

# The main job: erase, program bank by bank ("w" and "v" per bank), then a
# second verify pass over the whole image.
run "$porter" "$image"

# The whole chip, then as many banks as the header declares.
run "$porter" -ba "$work/full.gb"
run "$porter" -b "$work/header.gb"

size=$(wc -c <"$image")
same "-b backup and the image" "$image" "$work/header.gb"
same "first $size bytes of the -ba backup and the image" -n "$size" "$image" "$work/full.gb"
head -c $((0x200000 - size)) /dev/zero | tr '\0' '\377' >"$work/erased.bin"
tail -c +$((size + 1)) "$work/full.gb" >"$work/rest.bin"
same "rest of the -ba backup and an erased chip" "$work/rest.bin" "$work/erased.bin"

run "$porter" -v "$image"

echo
echo "The emulated adapter's report of the last run ($cart/report.txt):"
cat "$cart/report.txt"

if [ "$failures" -ne 0 ]; then
    echo
    echo "demo: $failures step(s) failed"
    exit 1
fi
