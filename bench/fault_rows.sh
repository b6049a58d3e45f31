#!/usr/bin/env bash
# Counts, for the programs of one build, how often writers at once or a kill leave files that
# one run after the other would not, and whether hostile names and values get through:
#   bash bench/fault_rows.sh BUILD_DIR [REPEATS]      (default 20)
# Each line: what was tried, how many of the tries went wrong. Run it on two builds to
# compare them; the sanitized build (-DSTORMAP_SANITIZE=ON) also counts undefined behaviour.
set -uo pipefail
build=$(cd "${1:?usage: fault_rows.sh BUILD_DIR [REPEATS]}" && pwd)
repeats=${2:-20}
stormap="$build/src/stormap/stormap"
mapshow="$build/src/mapshow/mapshow"
import="$build/tools/import/stormap-import"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
period="052090 1200 052190 1200 OKC"

# An installation with 400 reports of 20 May 1990 around Oklahoma City.
install() {
  local d=$1
  mkdir -p "$d/data" "$d/grids" "$d/images"
  printf 'data/\ngrids/\nimages/\n' >"$d/stormap.cfg"
  printf '35,97.5\n100\n0,0\n0,0\n' >"$d/PCCARTO.DAT"
  printf 'OKLAHOMA\n4\n37,103\n37,94.6\n33.6,94.6\n33.6,103\nEND\n' >"$d/PCMAP.DAT"
  "$import" stations --output "$d/STANDARD.STN" "$work/stations.csv" >/dev/null 2>&1
  python3 - "$d/data/SVR1990" <<'EOF'
import sys
out = open(sys.argv[1], "w")
for i in range(400):
    r = [" "] * 79
    def put(col, text):
        r[col - 1:col - 1 + len(text)] = text
    put(1, "90"); put(6, "40"); put(8, "0520"); put(12, "%04d" % (1200 + i % 300 // 60 * 100 + i % 60))
    put(18, "1" if i % 2 == 0 else "6"); put(23, "%04d" % (3400 + i % 200)); put(27, "0%04d" % (9600 + i % 300))
    put(52, "  0"); put(56, "  1"); put(59, "3"); put(63, "109"); put(75, "2"); put(77, " 60")
    out.write("".join(r) + "\n")
EOF
}

csv() {  # rows hail first-number
  python3 - "$@" <<'EOF'
import sys
rows, hail, first = int(sys.argv[1]), sys.argv[2] == "hail", int(sys.argv[3])
print("om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid")
for i in range(rows):
    day = 1 + i % 28
    lat, lon = 34 + (i % 200) / 100, -99 + (i % 300) / 100
    track = "0,0,0,0" if hail else f"{lat},{lon},1,10"
    print(f"{first + i},1990,5,{day},1990-05-{day:02d},15:{10 + i % 50}:00,3,OK,40,1,{'1.75' if hail else '2'},0,0,0,0,{lat},{lon},{track}")
EOF
}

printf 'iata,name,city,state,country,lat,long\nOKC,Will Rogers,Oklahoma City,OK,USA,35.39,-97.60\n' >"$work/stations.csv"
csv 3000 torn 1 >"$work/1990_torn.csv"
csv 3000 hail 1 >"$work/1990_hail.csv"
csv 4000 torn 1 >"$work/1990_more_torn.csv"
headless=(--no-window --png "$work/map.png")
planes() { cat "$1"/images/OLD.BP0 "$1"/images/OLD.BP1 "$1"/images/OLD.BP2 "$1"/images/OLD.BP3 "$1"/images/OLD.ATT | sha256sum; }

# 1: two imports into one data directory at once, against one after the other.
install "$work/serial"; rm "$work/serial/data/SVR1990"
"$import" reports --data "$work/serial/data" "$work/1990_torn.csv" >/dev/null 2>&1
"$import" reports --data "$work/serial/data" "$work/1990_hail.csv" >/dev/null 2>&1
want=$(cat "$work/serial/data/SVR1990" "$work/serial/data/TORN1990" | sha256sum)
bad=0
for ((i = 0; i < repeats; i++)); do
  d="$work/imp$i"; install "$d"; rm "$d/data/SVR1990"
  "$import" reports --data "$d/data" "$work/1990_torn.csv" >/dev/null 2>&1 &
  "$import" reports --data "$d/data" "$work/1990_hail.csv" >/dev/null 2>&1 &
  wait
  [ "$(cat "$d/data/SVR1990" "$d/data/TORN1990" | sha256sum)" = "$want" ] || bad=$((bad + 1))
  rm -rf "$d"
done
echo "row 1  two imports into one data directory at once: $bad of $repeats pairs differ from one after the other"

# 2: two GRID= runs at once.
install "$work/g"
counted=$(cd "$work/g" && "$stormap" "${headless[@]}" -- "$period 1 GRID=G" 2>&1 | grep -o '[0-9]* reports counted into the grid')
echo "       (one GRID= run: $counted)"
want=$(sha256sum <"$work/g/grids/G.GRD")
bad=0
for ((i = 0; i < repeats; i++)); do
  rm -f "$work/g/grids/G.GRD"
  (cd "$work/g" && "$stormap" "${headless[@]}" -- "$period 1 GRID=G" >/dev/null 2>&1) &
  (cd "$work/g" && "$stormap" "${headless[@]}" -- "$period 1 GRID=G" >/dev/null 2>&1) &
  wait
  [ "$(sha256sum <"$work/g/grids/G.GRD")" = "$want" ] || bad=$((bad + 1))
done
echo "row 2  two GRID= runs at once: $bad of $repeats grids differ from one run's counts"

# 3 and 4: MAPSAVE= over an image, killed at a random moment or beside a second run.
d="$work/img"; install "$d"
(cd "$d" && "$stormap" "${headless[@]}" -- "$period 1 MAPSAVE=OLD" >/dev/null 2>&1); one=$(planes "$d")
(cd "$d" && "$stormap" "${headless[@]}" -- "$period 2 MAPSAVE=OLD" >/dev/null 2>&1); two=$(planes "$d")
start=$(date +%s%N); (cd "$d" && "$stormap" "${headless[@]}" -- "$period 1 MAPSAVE=OLD" >/dev/null 2>&1)
nanos=$(($(date +%s%N) - start))
[ "$one" != "$two" ] || echo "       (the two pictures are the same: rows 3 and 4 tell nothing)"
bad=0
for ((i = 0; i < repeats * 5; i++)); do
  (cd "$d" && "$stormap" "${headless[@]}" -- "$period 2 MAPSAVE=OLD" >/dev/null 2>&1)
  (cd "$d" && exec "$stormap" "${headless[@]}" -- "$period 1 MAPSAVE=OLD" >/dev/null 2>&1) &
  pid=$!
  sleep "$(awk -v n="$nanos" -v r="$RANDOM" 'BEGIN { printf "%.4f", n / 1e9 * r / 32768 }')"
  kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  (cd "$d" && "$mapshow" "${headless[@]}" --keys x -- SGL=OLD >/dev/null 2>&1)  # a reader
  now=$(planes "$d"); [ "$now" = "$one" ] || [ "$now" = "$two" ] || bad=$((bad + 1))
done
echo "row 3  kill -9 during MAPSAVE= over an image: $bad of $((repeats * 5)) left planes and .ATT of two pictures"
bad=0
for ((i = 0; i < repeats * 5; i++)); do
  (cd "$d" && "$stormap" "${headless[@]}" -- "$period 1 MAPSAVE=OLD" >/dev/null 2>&1) &
  (cd "$d" && "$stormap" "${headless[@]}" -- "$period 2 MAPSAVE=OLD" >/dev/null 2>&1) &
  wait
  now=$(planes "$d"); [ "$now" = "$one" ] || [ "$now" = "$two" ] || bad=$((bad + 1))
done
echo "row 4  two runs with the same MAPSAVE= at once: $bad of $((repeats * 5)) left a mixture"

# 5: kill -9 during an import over earlier yearly files; then a reader of them.
d="$work/kill"; install "$d"; rm "$d/data/SVR1990"
"$import" reports --data "$d/data" "$work/1990_torn.csv" >/dev/null 2>&1
old=$(cat "$d/data/SVR1990" "$d/data/TORN1990" | sha256sum)
cp "$d/data/SVR1990" "$work/SVR.old"; cp "$d/data/TORN1990" "$work/TORN.old"
start=$(date +%s%N); "$import" reports --data "$d/data" "$work/1990_more_torn.csv" >/dev/null 2>&1
nanos=$(($(date +%s%N) - start))
new=$(cat "$d/data/SVR1990" "$d/data/TORN1990" | sha256sum)
[ "$old" != "$new" ] || echo "       (the two imports leave the same files: row 5 tells nothing)"
bad=0
for ((i = 0; i < repeats * 2; i++)); do
  cp "$work/SVR.old" "$d/data/SVR1990"; cp "$work/TORN.old" "$d/data/TORN1990"; rm -f "$d"/data/.*.set
  "$import" reports --data "$d/data" "$work/1990_more_torn.csv" >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v n="$nanos" -v r="$RANDOM" 'BEGIN { printf "%.4f", n / 1e9 * r / 32768 }')"
  kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  (cd "$d" && "$stormap" "${headless[@]}" -- "$period 1" >/dev/null 2>&1)  # a reader
  now=$(cat "$d/data/SVR1990" "$d/data/TORN1990" 2>/dev/null | sha256sum)
  [ "$now" = "$old" ] || [ "$now" = "$new" ] || bad=$((bad + 1))
done
echo "row 5  kill -9 during an import: $bad of $((repeats * 2)) left SVR1990 and TORN1990 of two imports"

# 7: values at the ends of their ranges (undefined behaviour shows in a sanitized build).
d="$work/ub"; install "$d"
ub=0
for carto in '-90,97.5\n100\n0,0\n0,0\n' '35,97.5\n1e38\n0,0\n0,0\n'; do
  printf -- "$carto" >"$d/PCCARTO.DAT"
  n=$(cd "$d" && "$stormap" "${headless[@]}" -- "$period 1 GRID=G" 2>&1 | grep -c "runtime error")
  [ "${n:-0}" -gt 0 ] && ub=$((ub + 1))
done
printf 'om,yr,mo,dy,date,time,tz,st,stf,stn,mag,inj,fat,loss,closs,slat,slon,elat,elon,len,wid\n1,99999999999,5,20,1990-05-20,15:30:00,3,OK,40,1,2,0,0,0,0,35.5,-97.5,0,0,1,10\n' >"$work/1990_year_torn.csv"
n=$("$import" reports --data "$d/data" "$work/1990_year_torn.csv" 2>&1 | grep -c "runtime error")
[ "${n:-0}" -gt 0 ] && ub=$((ub + 1))
echo "row 7  PCCARTO.DAT -90 and 1E38 with GRID=, a CSV year 99999999999: $ub of 3 runs with undefined behaviour"

# 10: names that leave their directory.
d="$work/names/a/b/inst"; install "$d"
out=0
(cd "$d" && "$stormap" "${headless[@]}" -- "$period 1 MAPSAVE=../../x GRID=../../g" >/dev/null 2>&1)
[ -e "$work/names/a/b/X.BP0" ] && out=$((out + 1))
[ -e "$work/names/a/b/G.GRD" ] && out=$((out + 1))
(cd "$d" && "$stormap" "${headless[@]}" -- "$period 1 MAPSAVE=..\\..\\y" >/dev/null 2>&1)
[ -e "$work/names/a/b/Y.BP0" ] && out=$((out + 1))
echo "row 10 MAPSAVE=../../x, GRID=../../g, MAPSAVE=..\\..\\y: $out of 3 written outside their directory"

# 11: an attribute file whose station holds terminal commands.
d="$work/esc"; install "$d"
printf '%s\r\n\033[2J\033]0;X\a\r\n 1 \r\n' "$period 1" >"$d/images/OLD.ATT"
raw=$(cd "$d" && "$stormap" "${headless[@]}" -- "052090 1200 052190 1200 MAPLOAD=OLD" 2>/dev/null | grep -c $'\033')
echo "row 11 .ATT station of escape sequences: $raw lines of standard output hold a raw escape"

# 9: an outline file of 60 MB (6,000 features, each with 10 KB of other numbers) and one line
# of 3.6 million points, under a 256 MB address space: how each run ended, and its peak.
python3 - "$work/many.json" "$work/one.json" <<'EOF2'
import sys
values = ",".join(["0"] * 5001)
with open(sys.argv[1], "w") as f:
    f.write('{"type":"FeatureCollection","features":[')
    f.write(",".join('{"type":"Feature","properties":{"name":"F%d","values":[%s]},"geometry":{"type":"LineString","coordinates":[[-97.5,35.25],[-97.5,35.3]]}}' % (i, values) for i in range(6000)))
    f.write("]}")
points = "".join("[-97.5%d,35.2%d]," % (i % 10, i % 7) for i in range(1000))
with open(sys.argv[2], "w") as f:
    f.write('{"type":"Feature","geometry":{"type":"LineString","coordinates":[' + points * 3600 + '[-97.5,35.25]]}}')
EOF2
for f in many one; do
  end=$( (ulimit -v 262144; /usr/bin/time -f "peak %M KB" "$import" outlines --output "$work/maps-$f" --states "$work/$f.json" 2>&1 >/dev/null; echo "exit $?") |
    grep -E "^peak|^exit|out of memory|terminate|Abort" | sed 's/stormap-import: //' | tr '\n' ' ')
  echo "row 9  outline file $f.json under 256 MB: $end"
done

# 12: a yearly report file of random bytes: lines of standard error that say it holds no records.
d="$work/noise"; install "$d"
head -c 5000 /dev/urandom >"$d/data/SVR1990"
said=$(cd "$d" && "$stormap" "${headless[@]}" -- "$period 1" 2>&1 >/dev/null | grep -c "holds no report records")
echo "row 12 a yearly report file of random bytes: $said lines say it holds no report records"

# Current files: two runs at once in one installation (the one with many watches and an
# outlook area of 05/20, the other with an outlook area of 05/21 and no watch).
d="$work/current"; install "$d"
python3 - "$d/data/WW1990" <<'EOF2'
import sys
def put(w, col, text):
    w = w.ljust(col - 1 + len(text)); return w[:col - 1] + text + w[col - 1 + len(text):]
with open(sys.argv[1], "w", newline="") as f:
    for i in range(100000):
        w = ""
        for col, t in [(1, " 1"), (4, str(100 + i % 900)), (8, "90"), (11, "05"), (14, "20"), (17, "1500"), (22, "1500"),
                       (27, "2100"), (32, "12"), (36, "3530"), (41, "09730"), (47, "3536"), (52, "09720"), (57, "0"), (58, "  4"), (66, "ZZ")]:
            w = put(w, col, t)
        f.write(w + "\r\n")
EOF2
printf ' 6  AC 90 05 20      0700  remarks\r\n3500  097003600  097003600  09600\r\n 7  AC 90 05 21      0700  remarks\r\n3400  097003500  097003500  09600\r\n 6  AC 90 05 22      0700  remarks\r\n' >"$d/data/ACS1990"
bad=0
for i in $(seq "$repeats"); do
  (cd "$d" && "$stormap" "${headless[@]}" -- "$period 1 WT WS X OTLK=0700" >/dev/null 2>&1) &
  (cd "$d" && "$stormap" "${headless[@]}" -- "052190 1200 052290 1200 OKC 1 WT WS X OTLK=0700" >/dev/null 2>&1) &
  wait
  watches=$(wc -c <"$d/CURWATCH.TXT")
  risk=$(head -c 2 "$d/CUROTLK.TXT")
  { [ "$watches" -gt 0 ] && [ "$risk" = " 7" ]; } || { [ "$watches" -eq 0 ] && [ "$risk" = " 6" ]; } && bad=$((bad + 1))
done
echo "current files: two runs at once: $bad of $repeats left the CURWATCH.TXT of one and the CUROTLK.TXT of the other"
