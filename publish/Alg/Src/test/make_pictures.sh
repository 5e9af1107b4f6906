#!/usr/bin/env bash
# Makes the streams of the picture comparison in the folder given as $1: for each <name>, <name>.264 (Annex B,
# made by x264 from a moving, noisy test source) and <name>.yuv, ffmpeg's decoding of it (planar 4:2:0, one
# thread), which the decoder's pictures must equal byte for byte.
# Usage: make_pictures.sh <out-dir>
set -euo pipefail
out=$1
mkdir -p "$out"

# name | size | frames | noise | x264 options
streams=(
  "base_noblock_64x64|64x64|3|12|--profile baseline --no-deblock --ref 1"
  "base_176x144|176x144|6|10|--profile baseline --ref 2"
  "base_slices_320x240|320x240|5|20|--profile baseline --slice-max-size 600 --ref 3"
  "base_constrained_intra|128x96|6|15|--profile baseline --constrained-intra --ref 2"
  "base_qp10|96x64|3|30|--profile baseline --qp 10"
  "base_qp51|96x64|3|5|--profile baseline --qp 51"
  "base_crop_100x60|100x60|4|10|--profile baseline"
  "base_refs16|64x48|20|10|--profile baseline --ref 16 --keyint 30"
  "base_intra_refresh|160x96|8|10|--profile baseline --intra-refresh --keyint 4"
  "main_cavlc_deblock|176x144|5|10|--profile main --no-cabac --bframes 0 --weightp 0 --deblock -3:2"
  "main_cavlc_offsets|128x96|4|20|--profile main --no-cabac --bframes 0 --weightp 0 --chroma-qp-offset 4 --deblock 6:-6"
  "high_cavlc_8x8|176x144|5|20|--profile high --no-cabac --8x8dct --bframes 0 --weightp 0"
  "high_cavlc_cqm|128x96|4|20|--profile high --no-cabac --8x8dct --cqm jvt --bframes 0 --weightp 0"
)

for entry in "${streams[@]}"; do
  IFS='|' read -r name size frames noise options <<<"$entry"
  # shellcheck disable=SC2086
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25,noise=alls=$noise:allf=t" \
    -frames:v "$frames" -pix_fmt yuv420p -f yuv4mpegpipe - |
    x264 --quiet --demuxer y4m --threads 1 $options -o "$out/$name.264" - 2>/dev/null
  ffmpeg -hide_banner -loglevel error -threads 1 -i "$out/$name.264" -f rawvideo -pix_fmt yuv420p -y "$out/$name.yuv"
done
