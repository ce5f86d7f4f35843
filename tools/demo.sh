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

# One argument as a shell reads it back: as it is when it holds only
# characters no shell treats apart, else in single quotes (a quote inside
# written as '\'').
quote() {
    case $1 in
    '' | *[!A-Za-z0-9_./:=+,@%-]*)
        printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
        ;;
    *)
        printf '%s' "$1"
        ;;
    esac
}

# A command line as it pastes into a shell: each argument quoted as needed.
show() {
    local line="" arg
    for arg in "$@"; do
        line+="${line:+ }$(quote "$arg")"
    done
    printf '\n$ %s\n' "$line"
}

# Shows a command as typed, runs it, and shows its status when it is not 0.
run() {
    show "$@"
    "$@"
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "(exit status $status)"
        failures=$((failures + 1))
    fi
    return 0
}

# Compares two files byte for byte, after saying what each of them is, and
# says what it found. Usage: same WHAT FIRST-IS SECOND-IS [cmp options] FIRST SECOND
same() {
    local what=$1 first_is=$2 second_is=$3
    shift 3
    local count=$#
    local first=${*:count-1:1} second=${*:count:1}
    echo
    echo "Comparing $(basename "$first") ($first_is) with $(basename "$second") ($second_is):"
    show cmp "$@"
    if cmp "$@"; then
        echo "$what: identical"
    else
        echo "$what: DIFFERENT"
        failures=$((failures + 1))
    fi
}

echo "The demo works in $work, which it removes at the end."
echo "Emulated cartridge: $cart"
echo "(the chip's erase time is set to 100 ms in cart.conf to keep the demo short)"
echo
echo "The commands below run with the emulated cartridge on the port; to paste them"
echo "into a shell while the demo's folder is there, set the same first:"
show export "VEKIO=$VEKIO" "VEKPORT=$VEKPORT"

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
same "-b backup and the image" "the image written" "the -b backup" "$image" "$work/header.gb"
same "first $size bytes of the -ba backup and the image" "the image written" "the -ba backup of the whole chip" \
    -n "$size" "$image" "$work/full.gb"
# What the chip holds past the image: every byte 0xff, as erased.
erased_size=$((0x200000 - size))
printf '\n$ %s\n' "head -c $erased_size /dev/zero | tr '\\0' '\\377' > $(quote "$work/erased.bin")"
head -c "$erased_size" /dev/zero | tr '\0' '\377' >"$work/erased.bin"
printf '$ %s\n' "tail -c +$((size + 1)) $(quote "$work/full.gb") > $(quote "$work/rest.bin")"
tail -c +$((size + 1)) "$work/full.gb" >"$work/rest.bin"
same "rest of the -ba backup and an erased chip" "the -ba backup past the image's $size bytes" \
    "$erased_size bytes of 0xff, an erased chip" "$work/rest.bin" "$work/erased.bin"

run "$porter" -v "$image"

echo
echo "The emulated adapter's report of the last run ($cart/report.txt):"
cat "$cart/report.txt"

echo
echo "Removing the demo's folder $work."
if [ "$failures" -ne 0 ]; then
    echo
    echo "demo: $failures step(s) failed"
    exit 1
fi
