#!/usr/bin/env bash
# Makes the streams of the picture comparison in the folder given as $1: for each <name>, <name>.264 (Annex B,
# made by x264 from a moving, noisy test source), <name>.yuv, ffmpeg's decoding of it (planar 4:2:0, one
# thread), and <name>.x264.yuv, the encoder's own reconstruction (--dump-yuv, cut to the stream's crop), which
# the decoder's pictures must both equal byte for byte.
# Usage: make_pictures.sh <out-dir>
set -euo pipefail
out=$1
mkdir -p "$out"

# name | size | frames | source filters | x264 options
streams=(
  "base_noblock_64x64|64x64|3|noise=alls=12:allf=t|--profile baseline --no-deblock --ref 1"
  "base_176x144|176x144|6|noise=alls=10:allf=t|--profile baseline --ref 2"
  "base_slices_320x240|320x240|5|noise=alls=20:allf=t|--profile baseline --slice-max-size 600 --ref 3"
  "base_constrained_intra|128x96|6|noise=alls=15:allf=t|--profile baseline --constrained-intra --ref 2"
  "base_qp10|96x64|3|noise=alls=30:allf=t|--profile baseline --qp 10"
  "base_qp51|96x64|3|noise=alls=5:allf=t|--profile baseline --qp 51"
  "base_crop_100x60|100x60|4|noise=alls=10:allf=t|--profile baseline"
  "base_refs16|64x48|20|noise=alls=10:allf=t|--profile baseline --ref 16 --keyint 30"
  "base_intra_refresh|160x96|8|noise=alls=10:allf=t|--profile baseline --intra-refresh --keyint 4"
  "main_cavlc_deblock|176x144|5|noise=alls=10:allf=t|--profile main --no-cabac --bframes 0 --weightp 0 --deblock -3:2"
  "main_cavlc_offsets|128x96|4|noise=alls=20:allf=t|--profile main --no-cabac --bframes 0 --weightp 0 --chroma-qp-offset 4 --deblock 6:-6"
  "high_cavlc_8x8|176x144|5|noise=alls=20:allf=t|--profile high --no-cabac --8x8dct --bframes 0 --weightp 0"
  "base_partitions_all|176x144|6|scroll=h=0.01:v=0.02,noise=alls=10:allf=t|--profile baseline --partitions all --ref 3 --subme 7"
  "base_fast_motion|160x112|6|scroll=h=0.08:v=-0.06,noise=alls=8:allf=t|--profile baseline --ref 2 --merange 64"
  "base_slices_mbs|176x144|4|noise=alls=10:allf=t|--profile baseline --slice-max-mbs 7 --ref 2"
  "main_cavlc_1080|1920x1080|2|noise=alls=5:allf=t|--profile main --no-cabac --bframes 0 --weightp 0 --preset veryfast"
  "high_cavlc_chroma_qp|128x96|4|noise=alls=20:allf=t|--profile high --no-cabac --8x8dct --chroma-qp-offset -5 --qp 40 --bframes 0 --weightp 0"
  "high_cavlc_intra8x8|96x96|2|noise=alls=25:allf=t|--profile high --no-cabac --8x8dct --keyint 1 --bframes 0"
  "base_keyint3|96x64|7|noise=alls=15:allf=t|--profile baseline --keyint 3 --min-keyint 3 --scenecut 0 --ref 2"
  "high_cavlc_cqm|128x96|4|noise=alls=20:allf=t|--profile high --no-cabac --8x8dct --cqm jvt --bframes 0 --weightp 0"
  "main_cabac_intra|96x64|2|noise=alls=20:allf=t|--profile main --keyint 1 --bframes 0 --weightp 0"
  "main_cabac_176x144|176x144|6|noise=alls=10:allf=t|--profile main --bframes 0 --weightp 0 --ref 3"
  "high_cabac_8x8|176x144|5|noise=alls=20:allf=t|--profile high --8x8dct --bframes 0 --weightp 0 --ref 2"
  "high_cabac_no8x8|128x96|4|noise=alls=20:allf=t|--profile high --no-8x8dct --bframes 0 --weightp 0"
  "high_cabac_cqm|128x96|4|noise=alls=20:allf=t|--profile high --8x8dct --cqm jvt --bframes 0 --weightp 0"
  "high_cabac_intra8x8|96x96|2|noise=alls=25:allf=t|--profile high --8x8dct --keyint 1 --bframes 0"
  "main_cabac_slices|176x144|5|noise=alls=20:allf=t|--profile main --slice-max-size 500 --bframes 0 --weightp 0 --ref 2"
  "main_cabac_qp1|96x64|3|noise=alls=30:allf=t|--profile main --qp 1 --bframes 0 --weightp 0"
  "main_cabac_qp51|96x64|3|noise=alls=5:allf=t|--profile main --qp 51 --bframes 0 --weightp 0"
  "high_cabac_partitions|176x144|6|scroll=h=0.01:v=0.02,noise=alls=10:allf=t|--profile high --8x8dct --partitions all --ref 3 --subme 7 --bframes 0 --weightp 0"
  "high_cabac_fast_motion|160x112|6|scroll=h=0.08:v=-0.06,noise=alls=8:allf=t|--profile high --ref 2 --merange 64 --bframes 0 --weightp 0"
  "high_cabac_chroma_qp|128x96|4|noise=alls=20:allf=t|--profile high --8x8dct --chroma-qp-offset -5 --qp 40 --bframes 0 --weightp 0"
  "main_cabac_constrained_intra|128x96|6|noise=alls=15:allf=t|--profile main --constrained-intra --bframes 0 --weightp 0 --ref 2"
  "main_cabac_deblock|176x144|5|noise=alls=10:allf=t|--profile main --bframes 0 --weightp 0 --deblock -3:2 --chroma-qp-offset 4"
  "main_cabac_crop_left_top|96x64|3|noise=alls=10:allf=t|--profile main --bframes 0 --weightp 0 --crop-rect 4,6,2,2"
)

# Streams x264 writes with cabac_init_idc 1 or 2 (an option only its library takes, so through ffmpeg's
# libx264); name | size | frames | source filters | x264 parameters.
idc_streams=(
  "main_cabac_idc1|176x144|6|noise=alls=15:allf=t|cabac-idc=1:ref=3"
  "main_cabac_idc2|176x144|6|noise=alls=15:allf=t|cabac-idc=2:ref=3"
  "high_cabac_idc1_8x8|176x144|6|noise=alls=20:allf=t|cabac-idc=1:ref=2:8x8dct=1"
  "high_cabac_idc2_8x8|176x144|6|noise=alls=20:allf=t|cabac-idc=2:ref=2:8x8dct=1"
)

for entry in "${idc_streams[@]}"; do
  IFS='|' read -r name size frames filters params <<<"$entry"
  profile=main
  [[ $params == *8x8dct=1* ]] && profile=high
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25,$filters" -frames:v "$frames" \
    -pix_fmt yuv420p -c:v libx264 -threads 1 -profile:v "$profile" -bf 0 \
    -x264-params "$params:weightp=0:dump-yuv=$out/$name.x264.yuv" -f h264 -y "$out/$name.264"
  ffmpeg -hide_banner -loglevel error -threads 1 -i "$out/$name.264" -f rawvideo -pix_fmt yuv420p -y "$out/$name.yuv"
done

for entry in "${streams[@]}"; do
  IFS='|' read -r name size frames filters options <<<"$entry"
  # shellcheck disable=SC2086
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25,$filters" \
    -frames:v "$frames" -pix_fmt yuv420p -f yuv4mpegpipe - |
    x264 --quiet --demuxer y4m --threads 1 $options --dump-yuv "$out/$name.x264.yuv" -o "$out/$name.264" - 2>/dev/null
  # The reconstruction covers the whole coded source; a --crop-rect l,t,r,b stream shows only its inside.
  if [[ $options =~ --crop-rect\ ([0-9]+),([0-9]+),([0-9]+),([0-9]+) ]]; then
    l=${BASH_REMATCH[1]} t=${BASH_REMATCH[2]} r=${BASH_REMATCH[3]} b=${BASH_REMATCH[4]}
    sw=${size%x*} sh=${size#*x}
    ffmpeg -hide_banner -loglevel error -f rawvideo -pix_fmt yuv420p -s "$size" -i "$out/$name.x264.yuv" \
      -vf "crop=$((sw - l - r)):$((sh - t - b)):$l:$t" -f rawvideo -pix_fmt yuv420p -y "$out/$name.x264.crop.yuv"
    mv "$out/$name.x264.crop.yuv" "$out/$name.x264.yuv"
  fi
  # -flags unaligned: the left and top crop exactly as the stream gives it, not rounded for alignment.
  ffmpeg -hide_banner -loglevel error -threads 1 -flags unaligned -i "$out/$name.264" -f rawvideo -pix_fmt yuv420p -y "$out/$name.yuv"
done
