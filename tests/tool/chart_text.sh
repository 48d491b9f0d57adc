#!/bin/bash
# The charts' text as a browser lays it out: the tool's chart of every
# fixture in tests/data/tool (and of long intraday, daily, numbered, short
# and reversed series, the built-in sample and the response charts) is
# inlined into one page that headless Chromium loads; the page measures
# every text element as drawn, in the chart's own font, and reports any two
# that overlap, any that leaves the chart, and a row axis with fewer than
# two labels.
# usage: chart_text.sh TOOL DATA_DIR WORK_DIR
set -u
tool=$1 data=$2 work=$3
rm -rf "$work" && mkdir -p "$work/charts"
browser=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -n "$browser" ] || { echo "no chromium: install Debian's chromium" >&2; exit 1; }

chart() {  # chart NAME ARGS...: the tool's chart of ARGS, as charts/NAME.svg
  local name=$1
  shift
  "$tool" "$@" --svg "$work/charts/$name.svg" --output "$work/charts/$name.csv" 2> "$work/charts/$name.err" ||
    { echo "FAIL: $name: exit status $?: $(cat "$work/charts/$name.err")"; exit 1; }
}
# The fixtures that are tables the tool wrote have no column it would take
# by itself: their second column is charted.
for file in "$data"/*; do
  column=()
  "$tool" highpass --period 5 "$file" > /dev/null 2>&1 || column=(--column 2)
  chart "$(basename "$file")" highpass --period 5 "${column[@]}" "$file"
done
chart prices-reversed oscillator --short-period 5 --ratio 3 --reverse "$data/prices.csv"
chart sample oscillator --short-period 10 --ratio 4 --sample
awk 'BEGIN { print "<DATE>\t<TIME>\t<CLOSE>"; for (i = 0; i < 200000; i++)
  printf "2024.%02d.%02d\t%02d:%02d\t%.2f\n", 1 + int(i / 28800) % 12, 1 + int(i / 1440) % 28, int(i / 60) % 24, i % 60, 100 + (i % 97) / 10 }' \
  > "$work/intraday.tsv"
chart intraday highpass --period 20 "$work/intraday.tsv"
awk 'BEGIN { print "time,close"; for (i = 0; i < 5000; i++)
  printf "%04d-%02d-%02dT10:30:15,%d.5\n", 2000 + int(i / 336), 1 + int(i / 28) % 12, 1 + i % 28, 100 + i % 13 }' \
  > "$work/daily.csv"
chart daily highpass --period 20 "$work/daily.csv"
awk 'BEGIN { print "bar,close"; for (i = 1; i <= 123457; i++) printf "%d,%d.25\n", i, 100 + i % 17 }' > "$work/bars.csv"
chart bars highpass --period 20 "$work/bars.csv"
printf 'Date,Close\n2024-01-01,1\n' > "$work/one.csv"
chart one-row highpass --period 5 "$work/one.csv"
printf 'Date,Close\n2024-01-01 09:30,1\n2024-01-01 09:31,2\n' > "$work/two.csv"
chart two-rows highpass --period 5 "$work/two.csv"
{ printf 'Date,'; for i in $(seq 1 30); do printf 'WIDE NAME %d ' "$i"; done; printf '\n2024-01-01,1\n2024-01-02,2\n'; } > "$work/long-name.csv"
chart long-name highpass --period 5 --column 2 "$work/long-name.csv"
chart response-highpass response --period 20
chart response-oscillator response --short-period 10 --ratio 4

page=$work/charts.html
{
  echo '<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>'
  for svg in "$work"/charts/*.svg; do
    echo "<div data-name=\"$(basename "$svg")\">"
    tail -n +2 "$svg"  # without the XML declaration
    echo '</div>'
  done
  cat <<'SCRIPT'
<script>
const problems = [];
for (const div of document.querySelectorAll("div[data-name]")) {
  const name = div.dataset.name, svg = div.querySelector("svg");
  const width = svg.width.baseVal.value, height = svg.height.baseVal.value;
  // Boxes as drawn (a rotated axis title's too), in the chart's pixels.
  const origin = svg.getBoundingClientRect();
  const texts = [...svg.querySelectorAll("text")].map((t) => {
    const r = t.getBoundingClientRect();
    return { text: t.textContent, box: { x: r.x - origin.x, y: r.y - origin.y, width: r.width, height: r.height } };
  });
  for (const { text, box } of texts)
    if (box.x < 0 || box.y < 0 || box.x + box.width > width || box.y + box.height > height)
      problems.push(`${name}: '${text}' leaves the chart`);
  for (let i = 0; i < texts.length; ++i)
    for (let j = i + 1; j < texts.length; ++j) {
      const a = texts[i].box, b = texts[j].box;
      if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
        problems.push(`${name}: '${texts[i].text}' and '${texts[j].text}' overlap`);
    }
  const rowLabels = svg.querySelectorAll('text.tick[text-anchor="middle"]').length;
  if (!name.startsWith("one-row") && rowLabels < 2) problems.push(`${name}: ${rowLabels} row axis label(s)`);
}
const result = document.createElement("pre");
result.id = "result";
result.textContent = `${problems.length ? problems.join(" | ") : "no overlaps"} in ${document.querySelectorAll("svg").length} charts`;
document.body.append(result);
</script></body></html>
SCRIPT
} > "$page"

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$profile")
[ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
"$browser" "${flags[@]}" --dump-dom "file://$page" 2> /dev/null > "$work/dom.html"
result=$(grep -o '<pre id="result">[^<]*' "$work/dom.html" | sed 's/<[^>]*>//; s/&amp;/\&/g; s/&lt;/</g; s/&gt;/>/g')
echo "$result"
case $result in
  "no overlaps in "*) exit 0 ;;
  *) exit 1 ;;
esac
