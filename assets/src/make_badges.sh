#!/usr/bin/env bash
# Renders the taskbar overlay badges ../icons/badge_1.ico … badge_9.ico and
# badge_more.ico (a red disc with the count, "9+" for ten and more) at 16,
# 24 and 32 pixels. Needs ImageMagick and the DejaVu fonts; run it again
# only when the look changes.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../icons"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
render() {  # label name
  local sizes=()
  for s in 16 24 32; do
    local pt=$(( s * 7 / 10 ))
    [ ${#1} -gt 1 ] && pt=$(( s * 1 / 2 ))
    /usr/bin/convert -size "${s}x${s}" xc:none -fill '#E53935' -stroke white -strokewidth 1 \
      -draw "circle $(( s / 2 )),$(( s / 2 )) $(( s / 2 )),1" -stroke none -fill white \
      -font "$font" -pointsize "$pt" -gravity center -annotate +0+0 "$1" "$tmp/$2_$s.png"
    sizes+=("$tmp/$2_$s.png")
  done
  /usr/bin/convert "${sizes[@]}" "$out/$2.ico"
}
for n in 1 2 3 4 5 6 7 8 9; do render "$n" "badge_$n"; done
render "9+" badge_more
