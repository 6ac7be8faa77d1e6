#!/usr/bin/env bash
# The main job: builds the native library with trc and the Windows DLL with
# trc.exe, records a short real terminal session with `trc record`, lists,
# splits and exports it (asciicast, text transcript, HTML page and a
# screenshot of it), records through the DLL under Wine as a host program
# does, and says where everything went.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
for preset in native windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --target trlog trc record_demo
done

out=$(pwd)/build/demo
rm -rf "$out"
mkdir -p "$out/session" "$out/windows"
trc=build/native/tools/trc/trc

echo "== trc record: a shell session that prints in colour, on a 100x30"
echo "   terminal that is made 90x24 while it runs"
# script(1) gives trc record a terminal of its own, whose size and resize
# trc stores beside the session; nothing is typed.
session='
  printf "\033[1;32mgreen\033[0m, \033[1;34mblue\033[0m and \033[1;31mred\033[0m: 中文 é\n"
  ls --color=always -l /etc/debian_version /usr/share
  sleep 1.5
  printf "\033[?1049h\033[2J\033[H a full-screen program \033[?1049l"
  printf "%s\n" "seconds: $(date +%S)"'
LANG=C.UTF-8 script -qec "stty cols 100 rows 30
  (sleep 1; stty cols 90 rows 24 </dev/tty) &
  '$trc' record --dir '$out/session' --tag 1 -- sh -c '$session' </dev/null
  wait" \
  /dev/null </dev/null >/dev/null
recording=$out/session/GR000000.trc

echo
echo "== trc list"
"$trc" list "$recording" || true
echo
echo "== trc split --mode tag, then --mode stream"
"$trc" split "$recording" --mode tag
"$trc" split "$recording" --mode stream
echo
echo "== trc export --format asciicast"
"$trc" export "$recording" --format asciicast --output "$out/session.cast"
head -c 300 "$out/session.cast"; echo " ..."
echo
echo "== trc screen: the screen at the end of the session"
"$trc" screen "$recording"
echo "== trc export --format text: what scrolled off, then the last screen"
"$trc" export "$recording" --format text --output "$out/session.txt"
head -n 5 "$out/session.txt"; echo "..."
echo
echo "== trc export --format html, and a screenshot of it in Chromium"
"$trc" export "$recording" --format html --output "$out/session.html"
NODE_PATH=build/native/web/node_modules \
  node web/screenshot.js "$out/session.html" "$out/session.png" 0.5

echo
echo "== trlog.dll under Wine: a host program records and splits"
scripts/wine-run build/windows/record_demo.exe \
  "Z:$(printf %s "$out/windows" | tr / '\\')"
echo "-- trc.exe list of what it recorded (scrambled):"
scripts/wine-run build/windows/tools/trc/trc.exe list \
  "Z:$(printf %s "$out/windows/GR001000.trc" | tr / '\\')" || true

echo
echo "== where everything went"
(cd "$out" && find . -type f | sort | while read -r f; do
   printf '  build/demo/%-40s %6d bytes\n' "${f#./}" "$(wc -c < "$f")"; done)
echo "Play the session again with: $trc play $recording"
echo "Open the page in a browser:    $out/session.html"
