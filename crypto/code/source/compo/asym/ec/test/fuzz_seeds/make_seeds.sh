#!/bin/sh
# Writes the seeds of tamsec_ec_point_fuzz with openssl: a P-256 public point, uncompressed and compressed, and an
# ECDSA signature in DER (the (r, s) decoder's form).
set -e
here=$(dirname "$0")
out=$here/tamsec_ec_point_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
openssl ecparam -name prime256v1 -genkey -noout -out "$work/key.pem"
# The point is the last 65 (or 33) bytes of the public key's DER.
openssl ec -in "$work/key.pem" -pubout -outform DER -out "$work/pub.der" 2>/dev/null
tail -c 65 "$work/pub.der" > "$out/uncompressed"
openssl ec -in "$work/key.pem" -pubout -outform DER -conv_form compressed -out "$work/pubc.der" 2>/dev/null
tail -c 33 "$work/pubc.der" > "$out/compressed"
printf 'signed text' | openssl dgst -sha256 -sign "$work/key.pem" > "$out/signature"
