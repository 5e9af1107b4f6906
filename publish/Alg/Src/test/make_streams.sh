#!/usr/bin/env bash
# Makes the short H.264 test streams in the folder given as $1: for each <name>, <name>.264 (Annex B) and
# <name>.probe: ffprobe -show_streams of it, followed by the first value of each parameter-set field as
# ffmpeg's trace_headers filter reads it (prefixed "sps." / "pps."). Streams come from the x264 program and
# ffmpeg's libx264; ffmpeg/ffprobe only judge what they contain.
# Usage: make_streams.sh <out-dir> [name ...]   (no names: all)
set -euo pipefail
out=$1
shift
mkdir -p "$out"

# name | size | frames | encoder | options
streams=(
  "base_32x32|32x32|2|x264|--profile baseline --ref 1"
  "base_176x144|176x144|3|x264|--profile baseline --ref 2"
  "base_crop_100x60|100x60|2|x264|--profile baseline"
  "main_320x240_cabac_ref3|320x240|3|ffmpeg|-profile:v main -refs 3 -bf 0 -x264-params weightp=0"
  "main_cavlc_352x288|352x288|2|ffmpeg|-profile:v main -coder 0 -bf 0 -x264-params weightp=0"
  "high_64x64_cqm|64x64|2|x264|--profile high --cqm jvt --8x8dct --weightp 0 --bframes 0"
  "high_1920x1088|1920x1088|1|x264|--profile high --preset veryfast --weightp 0 --bframes 0"
  "high_crop_1920x1080|1920x1080|1|x264|--profile high --preset veryfast --weightp 0 --bframes 0"
  "high_hrd_ref16|128x96|2|x264|--profile high --ref 16 --nal-hrd vbr --vbv-maxrate 500 --vbv-bufsize 1000 --weightp 0 --bframes 0"
  "high_ffmpeg_8x8|240x136|2|ffmpeg|-profile:v high -bf 0 -x264-params 8x8dct=1:weightp=0"
  "bad_bframes|64x64|4|x264|--bframes 2 --b-adapt 0 --weightp 0 --no-weightb"
  "bad_weightb|64x64|4|x264|--bframes 2 --b-adapt 0 --weightp 0"
  "bad_weightp|64x64|2|x264|--weightp 2 --bframes 0"
  "bad_tff|64x64|2|x264|--tff --bframes 0 --weightp 0"
  "bad_i422|64x64|1|x264|--output-csp i422 --bframes 0"
  "bad_depth10|64x64|1|x264|--output-depth 10 --bframes 0"
  "bad_2048x1152|2048x1152|1|x264|--preset ultrafast --bframes 0"
)

want() {
  local n=$1
  shift
  [ $# -eq 0 ] && return 0
  for w in "$@"; do [ "$w" = "$n" ] && return 0; done
  return 1
}

for entry in "${streams[@]}"; do
  IFS='|' read -r name size frames encoder options <<<"$entry"
  want "$name" "$@" || continue
  file="$out/$name.264"
  src=(-hide_banner -loglevel error -f lavfi -i "testsrc=size=$size:rate=25")
  if [ "$encoder" = x264 ]; then
    # shellcheck disable=SC2086
    ffmpeg "${src[@]}" -frames:v "$frames" -pix_fmt yuv420p -f yuv4mpegpipe - |
      x264 --quiet --demuxer y4m $options -o "$file" - 2>/dev/null
  else
    # shellcheck disable=SC2086
    ffmpeg "${src[@]}" -frames:v "$frames" -pix_fmt yuv420p -c:v libx264 $options -f h264 -y "$file"
  fi
  ffprobe -v error -show_streams "$file" >"$out/$name.probe"
  ffmpeg -hide_banner -loglevel trace -i "$file" -c copy -bsf:v trace_headers -f null - 2>&1 |
    awk '/\[trace_headers/ {
           if ($0 ~ /Sequence Parameter Set/) { unit = "sps" } else if ($0 ~ /Picture Parameter Set/) { unit = "pps" }
           else if ($0 ~ /Slice Header|Supplemental|Access Unit/) { unit = "" }
           if (unit != "" && $(NF-1) == "=" && NF >= 6) {
             key = unit "." $(NF-3)
             if (!(key in seen)) { seen[key] = 1; print key "=" $NF }
           }
         }' >>"$out/$name.probe"
done
