#!/bin/sh
# Writes the seeds of tamsec_rsa_decode_fuzz with openssl: a SHA-256 DigestInfo, an RSA public key in DER and a
# DSA signature in DER (the (r, s) decoder's form).
set -e
here=$(dirname "$0")
out=$here/tamsec_rsa_decode_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
{ printf '\060\061\060\015\006\011\140\206\110\001\145\003\004\002\001\005\000\004\040'
  printf 'abc' | openssl dgst -sha256 -binary; } > "$out/digestinfo"
openssl genrsa -out "$work/rsa.pem" 1024 2>/dev/null
openssl rsa -in "$work/rsa.pem" -RSAPublicKey_out -outform DER -out "$out/public_key" 2>/dev/null
openssl dsaparam -genkey -noout -out "$work/dsa.pem" 1024 2>/dev/null
printf 'signed text' | openssl dgst -sha256 -sign "$work/dsa.pem" > "$out/dsa_signature"
