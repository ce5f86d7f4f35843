#!/usr/bin/env bash
# Fixed end-to-end scenarios on emulated cartridges, for comparing two builds
# of the program byte for byte: every command on both flash chips and on
# ordinary cartridges, faults named in cart.conf, the port trace, report.txt,
# the files left behind and the exit status. Each scenario's record goes to
# OUT/NAME.txt; the traces are recorded as a line count and a digest, since a
# whole image write is millions of lines.
#
# Usage: tools/scenarios.sh BUILD_DIR OUT_DIR
#   then: diff -r OUT_BEFORE OUT_AFTER
set -uo pipefail

build=$(cd "${1:?build dir}" && pwd)
out=${2:?output dir}
mkdir -p "$out"
out=$(cd "$out" && pwd)
porter="$build/porter"
mkrom="$build/mkrom"

work=$(mktemp -d "${TMPDIR:-/tmp}/porter-scen-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Test images, made once; mkrom is deterministic.
img="$work/img"
mkdir "$img"
"$mkrom" -t 0 -r 0 "$img/rom32.gb" >/dev/null
"$mkrom" -t 0x19 -r 1 "$img/flash64.gb" >/dev/null
"$mkrom" -t 0x19 -r 4 "$img/flash512.gb" >/dev/null
"$mkrom" -t 0x19 -r 6 "$img/flash2m.gb" >/dev/null
"$mkrom" -t 0x19 -r 0 -s 49152 "$img/odd48.gb" >/dev/null
"$mkrom" -t 3 -r 5 -a 3 "$img/mbc1_1m.gb" >/dev/null
"$mkrom" -t 3 -r 2 -a 3 "$img/mbc1_128k.gb" >/dev/null
"$mkrom" -t 6 -r 1 "$img/mbc2.gb" >/dev/null
"$mkrom" -t 0x13 -r 2 -a 3 "$img/mbc3.gb" >/dev/null
"$mkrom" -t 0x1B -r 3 -a 4 "$img/mbc5.gb" >/dev/null
"$mkrom" -t 0xFC -r 5 -a 4 "$img/camera.gb" >/dev/null
"$mkrom" --bad-logo "$img/badlogo.gb" >/dev/null
"$mkrom" --bad-complement "$img/badcompl.gb" >/dev/null
"$mkrom" --bad-checksum "$img/badsum.gb" >/dev/null
"$mkrom" -t 0x77 -r 0x33 -a 9 "$img/oddcodes.gb" >/dev/null
head -c 8192 /dev/zero | tr '\0' '\132' >"$img/ram8k.sav"
head -c 131072 /dev/zero | tr '\0' '\245' >"$img/ram128k.sav"
head -c 32768 /dev/zero | tr '\0' '\037' >"$img/ram32k.sav"

# Sets up a fresh scenario: a cartridge folder with CONF lines and,
# optionally, a rom.bin copied from image ROM.
# new NAME CONF [ROM]
new() {
    name=$1
    dir="$work/s/$name"
    rm -rf "$dir"
    mkdir -p "$dir/cart" "$dir/files"
    printf '%b\n' "$2" >"$dir/cart/cart.conf"
    if [ $# -ge 3 ] && [ -n "$3" ]; then
        cp "$img/$3" "$dir/cart/rom.bin"
    fi
    rec="$out/$name.txt"
    : >"$rec"
    step=0
}

# Runs porter with ARGS in the scenario's files folder and records its
# output, status, trace and report.
run() {
    step=$((step + 1))
    local trace="$dir/trace.$step"
    (
        cd "$dir/files" &&
            VEKIO="emu:$dir/cart" VEKPORT=${PORT:-378} VEKTRACE="$trace" \
                "$porter" "$@" >"$dir/stdout" 2>"$dir/stderr"
    )
    local status=$?
    {
        echo "=== step $step: porter $*"
        echo "--- status $status"
        echo "--- stdout"
        sed "s#$work#W#g; s#$build#B#g" "$dir/stdout" | cat -A
        echo "--- stderr"
        sed "s#$work#W#g; s#$build#B#g" "$dir/stderr"
        echo "--- trace"
        if [ -f "$trace" ]; then
            echo "lines $(wc -l <"$trace") sha $(sha256sum <"$trace" | cut -c1-32)"
            head -n 40 "$trace"
            rm -f "$trace"
        else
            echo "(none)"
        fi
        echo "--- report"
        if [ -f "$dir/cart/report.txt" ]; then
            sed "s#$work#W#g" "$dir/cart/report.txt"
        fi
    } >>"$rec"
}

# Records every file left in the scenario's folders.
files() {
    {
        echo "=== files"
        (cd "$dir" && find cart files -type f ! -name report.txt | LC_ALL=C sort |
            while read -r f; do echo "$f $(wc -c <"$f") $(sha256sum <"$f" | cut -c1-32)"; done)
    } >>"$rec"
}

F100='chip_erase_ms = 100'

# ---- Macronix-type flash cartridge ----
new mx_write_backup_verify "cartridge = flash-16m\n$F100"
cp "$img/flash64.gb" "$dir/files/in.gb"
run in.gb; run -ba all.gb; run -b part.gb; run -v in.gb; files

new mx_id "cartridge = flash-16m"
run -i; files

new mx_erase_default "cartridge = flash-16m"
run -e; files

new mx_write_2m "cartridge = flash-16m\n$F100"
cp "$img/flash2m.gb" "$dir/files/in.gb"
run in.gb; files

new mx_write_too_big_odd "cartridge = flash-16m\n$F100"
cp "$img/odd48.gb" "$dir/files/odd.gb"
run odd.gb; run missing.gb; files

new mx_status_program "cartridge = flash-16m\n$F100\nstatus_fail = program"
cp "$img/flash64.gb" "$dir/files/in.gb"
run in.gb; files

new mx_status_erase "cartridge = flash-16m\n$F100\nstatus_fail = erase"
run -e; files

new mx_never_ready "cartridge = flash-16m\n$F100\nstatus_never_ready = yes"
run -e; files

new mx_bad_units "cartridge = flash-16m\n$F100\nbad_program_units = 2\nbad_unit_bank = 1\nbad_unit_index = 5\nbad_unit_tries = 2"
cp "$img/flash64.gb" "$dir/files/in.gb"
run in.gb; files

new mx_bad_unit_forever "cartridge = flash-16m\n$F100\nbad_program_units = 1\nbad_unit_bank = 2\nbad_unit_tries = 0"
cp "$img/flash64.gb" "$dir/files/in.gb"
run in.gb; files

new mx_boot_locked "cartridge = flash-16m\n$F100\nboot_block_locked = yes" flash2m.gb
run -e; files

new mx_status_byte "cartridge = flash-16m\n$F100\nstatus_byte = 0x40\nstatus_byte_reads = 3\nstatus_byte_during = erase"
run -e; files

new mx_sram "cartridge = flash-16m"
cp "$img/ram128k.sav" "$dir/files/r.sav"; cp "$img/ram8k.sav" "$dir/files/b.sav"
run -lsa r.sav; run -bsa all.sav; run -ls3 b.sav; run -bs3 b3.sav; run -bs15 b15.sav; files

new mx_selftest "cartridge = flash-16m"
run -ts; run -tsf; run -ta; files

new mx_camera_refused "cartridge = flash-16m"
run -bsc cam.sav; run -lsc cam.sav; files

new mx_flaky_backup "cartridge = flash-16m\nflaky_read_bank = 1\nflaky_read_offset = 0x123" flash2m.gb
run -b out.gb; run -v ../cart/rom.bin; files

new mx_update "cartridge = flash-16m\n$F100\nsector_erase_ms = 10" flash2m.gb
cp "$img/flash2m.gb" "$dir/files/same.gb"; cp "$img/flash64.gb" "$dir/files/other.gb"
run -u same.gb; run -u other.gb; run -u missing.gb; files

# ---- Winbond-type flash cartridge ----
new win_write_backup_verify "cartridge = flash-4m"
cp "$img/flash64.gb" "$dir/files/in.gb"
run in.gb; run -ba all.gb; run -b part.gb; run -v in.gb; files

new win_write_512k "cartridge = flash-4m"
cp "$img/flash512.gb" "$dir/files/in.gb"
run in.gb; run in2m.gb; files

new win_too_big "cartridge = flash-4m"
cp "$img/flash2m.gb" "$dir/files/in.gb"
run in.gb; files

new win_id_erase "cartridge = flash-4m" flash512.gb
run -i; run -e; files

new win_toggle_stuck "cartridge = flash-4m\ntoggle_stuck = 1"
cp "$img/flash64.gb" "$dir/files/in.gb"
run in.gb; files

new win_bad_units "cartridge = flash-4m\nbad_program_units = 1\nbad_unit_bank = 0\nbad_unit_index = 7\nbad_unit_tries = 15"
cp "$img/flash64.gb" "$dir/files/in.gb"
run in.gb; files

new win_bad_unit_forever "cartridge = flash-4m\nbad_program_units = 1\nbad_unit_bank = 1\nbad_unit_tries = 0"
cp "$img/flash64.gb" "$dir/files/in.gb"
run in.gb; files

new win_boot_locked "cartridge = flash-4m\nboot_block_locked = yes" flash512.gb
run -e; files

new win_sram_selftest "cartridge = flash-4m"
cp "$img/ram32k.sav" "$dir/files/r.sav"; cp "$img/ram8k.sav" "$dir/files/b.sav"
run -lsa r.sav; run -bsa all.sav; run -ls2 b.sav; run -bs2 b2.sav; run -bs9 b9.sav; run -ts; run -tsf; run -ta; files

new win_update "cartridge = flash-4m" flash512.gb
cp "$img/flash64.gb" "$dir/files/other.gb"
run -u other.gb; run -u other.gb; files

# ---- ordinary cartridges ----
new rom_backup_verify "cartridge = rom" rom32.gb
cp "$img/rom32.gb" "$dir/files/in.gb"
run -b b.gb; run -ba ba.gb; run -v in.gb; run -v ../cart/rom.bin; files

new rom_flash_commands "cartridge = rom" rom32.gb
cp "$img/rom32.gb" "$dir/files/in.gb"
run in.gb; run -e; run -i; run -ts; run -u in.gb; files

new mbc1_large "cartridge = mbc1" mbc1_1m.gb
run -b b.gb; run -v ../cart/rom.bin; run -bsa r.sav; files

new mbc1_small_flaky "cartridge = mbc1\nflaky_read_bank = 2\nflaky_read_offset = 0x10" mbc1_128k.gb
run -b b.gb; files

new mbc2_sram "cartridge = mbc2" mbc2.gb
cp "$img/ram8k.sav" "$dir/files/b.sav"
run -bsa r.sav; run -ls0 b.sav; run -bs0 back.sav; run -b rom.gb; files

new mbc3_sram "cartridge = mbc3" mbc3.gb
cp "$img/ram32k.sav" "$dir/files/r.sav"
run -lsa r.sav; run -bs1 b1.sav; run -bsa all.sav; files

new mbc5_backup "cartridge = mbc5\nram_bank_ignored = yes" mbc5.gb
run -b b.gb; run -bsa r.sav; files

new camera "cartridge = camera" camera.gb
cp "$img/ram128k.sav" "$dir/files/c.sav"
run -lsc c.sav; run -bsc back.sav; run -b rom.gb; files

new empty_slot "cartridge = none"
run -b b.gb; run -i; files

new adapter_absent "cartridge = rom\nadapter = absent" rom32.gb
run -b b.gb; files

new adapter_echo_high "cartridge = rom\nadapter = echo-high-only" rom32.gb
run -b b.gb; files

new other_port "cartridge = flash-4m"
PORT=278 run -i; PORT=zz run -i; files

new bad_conf "cartridge = mbc9"
run -b b.gb; files

# ---- the offline header check and the command line ----
new check_headers "cartridge = none"
for f in rom32 flash2m mbc1_1m camera badlogo badcompl badsum oddcodes odd48; do
    cp "$img/$f.gb" "$dir/files/$f.gb"
    run -c "$f.gb"
done
run -c missing.gb; files

new usage "cartridge = none"
run; run -t; run -e1; run a.gb b.gb; run -; run -ls; run -lsq x; run --help; run --version; files

echo "scenarios written to $out: $(ls "$out" | wc -l)"
