#!/usr/bin/env bash
# make bench, the DAT lookup: `porter -c` on a 32 KB image with VEKDAT naming
# a generated DAT of 3,000 games (about as many as the Game Boy has), in the
# XML form and in the text form, against the same run without VEKDAT. The
# image is the DAT's last entry, so the whole DAT is read and searched (by
# porter-dat, which porter starts and waits for: its time counts in porter's,
# and the peak memory is the larger of the two). Whole-process figures from
# /usr/bin/time, best of BENCH_RUNS runs (5 by default).
#
# Bounds: reading and searching the DAT (the run with it less the run
# without) costs under 0.1 s of wall time and of CPU, and raises the peak
# memory by under 8 MB. The script exits 1 when a run fails or a bound is
# exceeded.
# Usage: tools/bench_dat.sh BUILD_DIR
set -uo pipefail

build=${1:-build}
runs=${BENCH_RUNS:-5}
games=3000
limit_s=0.1
limit_mb=8
porter="$build/porter"
mkrom="$build/mkrom"
for tool in "$porter" "$mkrom" /usr/bin/time gzip sha1sum awk; do
    if ! command -v "$tool" >/dev/null; then
        echo "bench: $tool is missing (run make build first; /usr/bin/time comes with the time package)" >&2
        exit 1
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/porter-bench-dat-XXXXXX")
trap 'rm -rf "$work"' EXIT
export VEKPORT=378 VEKIO="emu:$work/no-cartridge"
unset VEKTRACE VEKDAT

"$mkrom" -n "BENCH DAT" "$work/image.gb" || exit 1
# The image's sums from outside porter: gzip's trailer holds the CRC32.
crc=$(gzip -c "$work/image.gb" | tail -c 8 | od -An -tx4 -N4 | tr -d ' \n')
sha1=$(sha1sum "$work/image.gb" | cut -c1-40)

# Names, sizes and sums as a real DAT has them; deterministic, so every run
# reads the same bytes.
generate() {
    awk -v games="$games" -v form="$1" -v crc="$crc" -v sha1="$sha1" '
    function hex(n,   s, k) { s = ""; for (k = 0; k < n; k++) s = s sprintf("%x", int(rand() * 16)); return s }
    BEGIN {
        srand(22)
        split("Adventure Baseball Castle Dragon Empire Football Golf Hunter Island Jungle Kart Legend Mystery Ninja Quest Racing Soccer Tennis Warrior Zone", word, " ")
        split("(USA) (Europe) (Japan) (World) (USA, Europe) (Japan) (Rev 1) (Germany) (France) (En,Fr,De)", region, " ")
        if (form == "xml") {
            print "<?xml version=\"1.0\"?>"
            print "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" \"http://www.logiqx.com/Dats/datafile.dtd\">"
            print "<datafile>\n\t<header>\n\t\t<name>Bench - Game Boy</name>\n\t\t<description>Bench - Game Boy</description>"
            print "\t\t<version>20261220-000000</version>\n\t\t<author>bench</author>\n\t\t<homepage>bench</homepage>\n\t</header>"
        } else {
            print "clrmamepro (\n\tname \"Bench - Game Boy\"\n\tdescription \"Bench - Game Boy\"\n\tversion 20261220-000000\n)\n"
        }
        for (g = 1; g <= games; g++) {
            name = sprintf("%s %s %s %d %s", word[int(rand() * 20) + 1], word[int(rand() * 20) + 1], word[int(rand() * 20) + 1], g, region[int(rand() * 10) + 1])
            size = 32768 * 2 ^ int(rand() * 6)
            c = toupper(hex(8)); m = hex(32); s = hex(40); s2 = hex(64)
            if (g == games) { name = "Bench Image (World)"; size = 32768; c = toupper(crc); s = sha1 }
            if (form == "xml") {
                printf "\t<game name=\"%s\" id=\"%04d\">\n\t\t<description>%s</description>\n", name, g, name
                printf "\t\t<rom name=\"%s.gb\" size=\"%d\" crc=\"%s\" md5=\"%s\" sha1=\"%s\" sha256=\"%s\" status=\"verified\" serial=\"DMG-%04d\"/>\n\t</game>\n", name, size, c, m, s, s2, g
            } else {
                printf "game (\n\tname \"%s\"\n\tdescription \"%s\"\n\trom ( name \"%s.gb\" size %d crc %s md5 %s sha1 %s flags verified )\n)\n\n", name, name, name, size, c, m, s
            }
        }
        if (form == "xml") print "</datafile>"
    }' >"$work/bench.$1"
}
generate xml
generate txt

failures=0
base_cpu="" base_wall="" base_kb=""
printf '%-26s %9s %8s %8s %9s %10s %10s %8s\n' run dat_MB wall_s cpu_s peak_MB +wall_s +peak_MB result
# One job, run $runs times: label, DAT file ("" for none), the line the
# output must end with.
bench() {
    local label=$1 dat=$2 expect=$3
    local best_wall="" best_cpu="" peak_kb=0 result=ok wall user sys kb
    for ((run = 1; run <= runs; run++)); do
        if [ -n "$dat" ]; then
            VEKDAT=$dat /usr/bin/time -o "$work/time.txt" -f '%e %U %S %M' "$porter" -c "$work/image.gb" >"$work/out.txt" 2>"$work/err.txt"
        else
            /usr/bin/time -o "$work/time.txt" -f '%e %U %S %M' "$porter" -c "$work/image.gb" >"$work/out.txt" 2>"$work/err.txt"
        fi
        local status=$?
        if [ "$status" -ne 0 ] || [ "$(tail -n 1 "$work/out.txt")" != "$expect" ] || [ -s "$work/err.txt" ]; then
            result=FAILED
            echo "  run $run of '$label' failed (status $status):"
            tail -n 3 "$work/out.txt" "$work/err.txt" | sed 's/^/    /'
        fi
        read -r wall user sys kb <"$work/time.txt"
        local cpu
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
        if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall; fi
        if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$cpu; fi
        [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
    done
    local size_mb=0 add_wall=0 add_cpu=0 add_mb=0
    if [ -z "$dat" ]; then
        base_wall=$best_wall base_cpu=$best_cpu base_kb=$peak_kb
    else
        size_mb=$(awk -v b="$(wc -c <"$dat")" 'BEGIN { printf "%.2f", b / 1048576 }')
        add_wall=$(awk -v a="$best_wall" -v b="$base_wall" 'BEGIN { printf "%.3f", a - b }')
        add_cpu=$(awk -v a="$best_cpu" -v b="$base_cpu" 'BEGIN { printf "%.3f", a - b }')
        add_mb=$(awk -v a="$peak_kb" -v b="$base_kb" 'BEGIN { printf "%.1f", (a - b) / 1024 }')
        if awk -v w="$add_wall" -v c="$add_cpu" -v l="$limit_s" 'BEGIN { exit !(w >= l || c >= l) }'; then
            result=SLOW
            echo "  '$label': the DAT adds ${add_wall} s of wall time and ${add_cpu} s of CPU, the bound is $limit_s s"
        fi
        if awk -v m="$add_mb" -v l="$limit_mb" 'BEGIN { exit !(m >= l) }'; then
            result=BIG
            echo "  '$label': the DAT adds $add_mb MB of peak memory, the bound is $limit_mb MB"
        fi
    fi
    printf '%-26s %9s %8.2f %8.2f %9.1f %10s %10s %8s\n' "$label" "$size_mb" "$best_wall" "$best_cpu" \
        "$(awk -v k="$peak_kb" 'BEGIN { print k / 1024 }')" "$add_wall" "$add_mb" "$result"
    [ "$result" = ok ] || failures=$((failures + 1))
}

verdict='match: "Bench Image (World)" in Bench - Game Boy (20261220-000000), a good dump'
bench "-c without VEKDAT" "" "Ram size(0) = None"
bench "-c, $games-game XML DAT" "$work/bench.xml" "$verdict"
bench "-c, $games-game text DAT" "$work/bench.txt" "$verdict"

if [ "$failures" -ne 0 ]; then
    echo "bench: $failures DAT job(s) failed or exceeded their bound" >&2
    exit 1
fi
