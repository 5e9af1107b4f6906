#!/bin/sh
# Writes the seeds of tamsec_cipher_decrypt_fuzz with openssl: a selector byte (cipher: 0 AES-256-CBC, 1 AES-128-ECB,
# 2 3DES-CFB, 3 AEAD), a byte for the size of the pieces, then a ciphertext under the target's fixed key and IV.
set -e
out=$(dirname "$0")/tamsec_cipher_decrypt_fuzz
mkdir -p "$out"
key=603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4
iv=000102030405060708090a0b0c0d0e0f
text="control channel frame: share started"
seed() { { printf "$1$2"; printf '%s' "$text" | openssl enc "$3" -K "$4" ${5:+-iv "$5"}; } > "$out/$6"; }
seed '\000' '\005' -aes-256-cbc $key $iv aes256cbc
seed '\001' '\020' -aes-128-ecb ${key%????????????????????????????????} '' aes128ecb
seed '\002' '\003' -des-ede3-cfb ${key%????????????????} ${iv%????????????????} des3cfb
# AEAD: the ciphertext is taken as it is, its last 16 bytes as the tag.
{ printf '\003\007'; printf '%s0123456789abcdef' "$text"; } > "$out/aead"
