#!/usr/bin/env bash
# make demo: runs the program against an emulated flash cartridge in a
# temporary directory, so it needs no hardware. Usage: tools/demo.sh BUILD_DIR
set -uo pipefail

build=${1:-build}
porter="$build/porter"
mkrom="$build/mkrom"
if [ ! -x "$porter" ]; then
    echo "demo: $porter is missing; run make build first" >&2
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/porter-demo-XXXXXX")
trap 'rm -rf "$work"' EXIT
cart="$work/cart"
mkdir "$cart"
printf '# an emulated 16 Mbit flash cartridge\ncartridge = flash-16m\n' >"$cart/cart.conf"
export VEKIO="emu:$cart" VEKPORT=378
unset VEKTRACE

# Shows a command as typed, runs it, and shows its status when it is not 0.
run() {
    printf '\n$ %s\n' "$*"
    "$@"
    local status=$?
    [ "$status" -eq 0 ] || echo "(exit status $status)"
    return 0
}

echo "Emulated cartridge: $cart (VEKIO=$VEKIO)"

# The banner and the presence test finding the emulated card.
run "$porter" -i

# A ROM image with a correct header: checked offline, written into the
# flash cartridge, backed up again and compared with the original.
image="$work/demo.gb"
copy="$work/backup.gb"
if ! "$mkrom" -t 0x1b -r 2 -a 2 -n "PORTER DEMO" "$image"; then
    echo "demo: $mkrom could not make the demo image" >&2
    exit 1
fi
echo
echo "made $image with: mkrom -t 0x1b -r 2 -a 2 -n \"PORTER DEMO\""
run "$porter" -c "$image"
run "$porter" "$image"
run "$porter" -b "$copy"
printf '\n$ cmp %s %s\n' "$image" "$copy"
if cmp "$image" "$copy"; then
    echo "the backup is identical to the image written"
else
    echo "demo: the backup differs from the image written" >&2
    exit 1
fi

if [ -f "$cart/report.txt" ]; then
    echo
    echo "The emulated adapter's report of the last run ($cart/report.txt):"
    cat "$cart/report.txt"
fi
