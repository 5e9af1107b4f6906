#!/bin/sh
# Writes the seeds of cpypt_decrypt_fuzz with openssl: the cipher index byte (0 AES-256-CBC, 1 3DES-CBC,
# 2 AES-128-CBC), then a ciphertext under the target's fixed key and IV.
set -e
out=$(dirname "$0")/cpypt_decrypt_fuzz
mkdir -p "$out"
key=0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20
iv=09080706050403020100010203040506
text='<root><command>share</command></root>'
seed() { { printf "$1"; printf '%s' "$text" | openssl enc "$2" -K "$3" -iv "$4"; } > "$out/$5"; }
seed '\000' -aes-256-cbc $key $iv aes256cbc
seed '\001' -des-ede3-cbc ${key%????????????????} ${iv%????????????????} des3cbc
seed '\002' -aes-128-cbc ${key%????????????????????????????????} $iv aes128cbc
